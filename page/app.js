// The board script: state, saving, scoring, roster panel, import, backup,
// projection and the stage. One module; sections in the order the page is built.
import { createScoreAudio } from './sounds.js';

// ==== helpers ====
function byId(id) {
  return document.getElementById(id);
}

// Text is set only when given, and always as text: names never become markup.
function node(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = String(text);
  return element;
}

function button(text, onClick, className) {
  const element = node('button', className, text);
  element.type = 'button';
  element.addEventListener('click', onClick);
  return element;
}

function fillClassOptions(select) {
  select.replaceChildren(...state.classes.map((klass) => {
    const option = node('option', '', klass.name);
    option.value = klass.id;
    return option;
  }));
}

// A host rejection carries the host's own text as its message.
function errorText(error) {
  return error != null && typeof error.message === 'string' ? error.message : String(error);
}

function notice(message, undo = false) {
  clearTimeout(noticeTimer);
  byId('toast-text').textContent = message;
  byId('toast').hidden = false;
  byId('undo').hidden = !undo;
  noticeTimer = setTimeout(() => {
    noticeTimer = null;
    byId('toast').hidden = true;
  }, 7000);
}

// Hides the strip at once; a pending hide timer just finds it hidden.
function hideNotice() {
  byId('toast').hidden = true;
}

function setStorageStatus(text) {
  byId('storage-status').textContent = text;
}

// Redraws everything from the state; handlers that change state end here.
function render() {
  const theme = themes[mode];
  const body = document.body;
  body.dataset.mode = mode;

  const classSelect = byId('class-select');
  fillClassOptions(classSelect);
  classSelect.value = state.activeClassId;

  const exportButton = byId('export-ranking');
  exportButton.hidden = view !== 'rank';
  exportButton.textContent = desktop ? '导出 Excel' : '导出 CSV';
  byId('storage-status').hidden = !desktop;

  const muteButton = byId('mute');
  muteButton.textContent = muted ? '开启声音' : '静音';
  muteButton.setAttribute('aria-pressed', String(muted));

  const moreModes = byId('more-modes');
  moreModes.querySelector('summary').textContent =
    theme.cue ? `${theme.icon} ${theme.title} ▾` : '更多模式 ▾';
  if (projecting) moreModes.open = false;

  body.dataset.view = view;
  body.classList.toggle('projecting', projecting);
  document.querySelector('.modes').inert = projecting;
  byId('project').lastElementChild.textContent = projecting ? '退出投屏' : '一键投屏';

  const ranked = view === 'rank';
  byId('title').textContent = ranked ? '成长排行榜' : theme.title;
  byId('subtitle').textContent = ranked ? '按积分从高到低排列，同分并列。' : theme.subtitle;

  for (const modeButton of document.querySelectorAll('.modes button')) {
    modeButton.setAttribute('aria-pressed', String(modeButton.dataset.mode === mode));
  }
  for (const viewButton of document.querySelectorAll('button[data-view]')) {
    viewButton.setAttribute('aria-pressed', String(viewButton.dataset.view === view));
  }

  renderSelectionPanel(theme);
  for (const control of byId('score-form').querySelectorAll('button, input')) {
    control.disabled = selected.size === 0;
  }

  renderStage();
  renderRoster();
}

function renderSelectionPanel(theme) {
  const single = selected.size === 1
    ? activeClass().members.find((member) => selected.has(member.id))
    : undefined;
  byId('selection-icon').textContent = theme.icon;
  byId('selection-title').textContent = single ? single.name
    : selected.size ? `已选 ${selected.size} 人` : '选择成员';
  byId('selection-detail').textContent = single ? memberProgress(single, theme)
    : selected.size ? '加分将应用于每位选中的成员' : '点击场景或勾选名单，开始加分';
}

// "7 分 · 距升级 3 分", or the top stage's name once no milestone is left.
function memberProgress(member, theme) {
  const next = nextMilestone(level(member.score));
  const rest = next === undefined ? theme.stages[2] : `距升级 ${next - member.score} 分`;
  return `${member.score} 分 · ${rest}`;
}
// ==== end helpers ====

// ==== catalogue ====
// The nine themes in mode-bar order. A `cue` marks the six further themes.
const themes = Object.freeze({
  farm: theme('小小农场', '点击白菜，浇水加 1 分。', '🌱', '浇水', ['芽苗', '舒叶', '包心白菜']),
  balloon: theme('气球派对', '点击气球，打气加 1 分。', '🎈', '打气', ['小气球', '条纹气球', '星光气球']),
  sky: theme('闪耀星空', '点击或轻扫星星，擦亮加 1 分。', '✦', '擦亮', ['微光', '星芒', '光环星']),
  garden: theme('阳光花园', '点击花苞，让阳光催开下一片花瓣。', '🌼', '照亮', ['花苞', '半开', '盛放'], '☀'),
  race: theme('追风赛道', '点击赛车喷射氮气，超过其他选手会显示超车。', '🏎', '加速', ['起跑', '竞速', '极速'], '≫'),
  town: theme('积木小城', '点击地块，让吊车添一块积木。', '🏠', '建造', ['地基', '小屋', '多层建筑'], '▰'),
  ocean: theme('珊瑚海湾', '点击小鱼或贝壳，小鱼会追着泡泡游一圈。', '🐠', '吹泡泡', ['幼鱼', '珊瑚鱼', '斑纹大鱼'], '◌'),
  rocket: theme('火箭发射场', '点击火箭点火，从发射台飞向近地轨道。', '🚀', '点火', ['发射台', '云层', '近地轨道'], '✧'),
  music: theme('星光音乐盒', '点击琴键奏响音符，积分越高，和声越丰富。', '♫', '演奏', ['单音', '双音', '和弦'], '♫'),
});

function theme(title, subtitle, icon, action, stages, cue) {
  const record = { title, subtitle, icon, action, stages: Object.freeze(stages) };
  if (cue !== undefined) record.cue = cue;
  return Object.freeze(record);
}

// Own keys only: "toString" or "constructor" are no themes.
function isThemeKey(key) {
  return typeof key === 'string' && Object.hasOwn(themes, key);
}
// ==== end catalogue ====

// ==== state ====
// The board's data and the page-only state beside it. Everything below is
// module-level so every section reads the same values; handlers change it in
// place and then call render().
const STORAGE_KEY = 'quilvane-v1';
const pageSize = 50;          // members per stage page (the stage and pick() both page by it)

let state = null;            // { classes, activeClassId, mode, muted } from normalizeRoster
let mode = 'farm';           // live theme key
let muted = false;           // live mute flag
let view = 'scene';          // 'scene' | 'rank'
let page = 0;                // zero-based stage page
let selected = new Set();    // selected member ids
let recent = null;           // undo record: Map(member id -> score before the last award) or null
let effects = new Map();     // award effects: Map(member id -> { amount, upgrade, passed? })
let effectsTimer = null;
let noticeTimer = null;
let projecting = false;
let workspacePosition = null; // { page, view, scroll, entered? } made on every projection entry
let fullscreenSession = null; // the current projection's position record (its identity is the token)
let pointerStart = null;
let completedSwipe = null;
let desktop = null;           // the bridge object in desktop mode, else null
let desktopRevision = 0;
let pendingSave = Promise.resolve(true);
let audio = null;             // the sound output from createScoreAudio()

const sampleNames = [['林小满', 28], ['周可可', 18], ['陈一诺', 23], ['许小禾', 9],
  ['苏晴', 13], ['江星野', 6], ['陆悠悠', 3], ['顾小舟', 11]];

function sampleRoster() {
  return {
    members: sampleNames.map(([name, score], index) => ({ id: `demo-${index}`, name, score, demo: true })),
  };
}

function hasText(value) {
  return typeof value === 'string' && value.trim() !== '';
}

function isObject(value) {
  return value !== null && typeof value === 'object';
}

function validMember(member) {
  return isObject(member) && hasText(member.id) && hasText(member.name)
    && Number.isSafeInteger(member.score) && member.score >= 0;
}

function validClass(klass) {
  if (!isObject(klass) || !hasText(klass.id) || !hasText(klass.name)) return false;
  if (!Array.isArray(klass.members) || !klass.members.every(validMember)) return false;
  return allDistinct(klass.members, 'id') && allDistinct(klass.members, 'name');
}

function allDistinct(records, field) {
  return new Set(records.map((record) => record[field])).size === records.length;
}

// Every roster document that enters the page (stored data, backups) passes here.
// The class and member records are kept as they are, further fields included.
function normalizeRoster(value) {
  if (!isObject(value)) throw new Error('备份格式无效');
  const classes = value.classes ?? [{ id: 'default', name: '默认班级', members: value.members }];
  if (!Array.isArray(classes) || classes.length === 0) throw new Error('缺少班级');
  if (!classes.every(validClass)) throw new Error('班级或成员数据无效');
  if (!allDistinct(classes, 'id') || !allDistinct(classes, 'name')) throw new Error('包含重复班级');
  return {
    classes,
    activeClassId: classes.some((klass) => klass.id === value.activeClassId)
      ? value.activeClassId : classes[0].id,
    mode: isThemeKey(value.mode) ? value.mode : 'farm',
    muted: Boolean(value.muted),
  };
}

// A stored document refused here stops a desktop start (the bootstrap shows
// why); local storage that cannot be used is passed over in silence.
function load() {
  const stored = desktop?.snapshot?.state;
  if (stored != null) return normalizeRoster(stored);
  try {
    const parsed = JSON.parse(localStorage.getItem(STORAGE_KEY));
    if (parsed) return normalizeRoster(parsed);
  } catch {
    // unusable browser storage: fall through to the sample roster
  }
  return normalizeRoster(sampleRoster());
}

function activeClass() {
  return state.classes.find((klass) => klass.id === state.activeClassId);
}

function savedDocument() {
  return { classes: state.classes, activeClassId: state.activeClassId, mode, muted };
}

// Desktop: writes go to the host strictly one after another, each with the
// revision the previous successful write returned; only the newest write may
// set the status line. Browser: local storage, false when it refuses.
function save() {
  const saved = savedDocument();
  if (!desktop) {
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(saved));
      return true;
    } catch {
      return false;
    }
  }
  const copy = structuredClone(saved);
  setStorageStatus('正在写入 SQLite…');
  const write = pendingSave
    .then(() => desktop.save(copy, desktopRevision))
    .then(
      (revision) => {
        desktopRevision = revision;
        if (pendingSave === write) setStorageStatus('已保存到 SQLite');
        return true;
      },
      (error) => {
        if (pendingSave === write) setStorageStatus('保存失败：' + errorText(error));
        return false;
      },
    );
  pendingSave = write;
  return true;
}

// Resets everything that belongs to the class shown.
function selectClass(classId) {
  state.activeClassId = classId;
  selected = new Set();
  recent = null;
  hideNotice();
  page = 0;
  byId('search').value = '';
  clearEffects();
}

function chooseTheme(event) {
  if (projecting) return;
  const modeButton = event.currentTarget;
  mode = modeButton.dataset.mode;
  const moreModes = byId('more-modes');
  moreModes.open = false;
  if (moreModes.contains(modeButton)) moreModes.querySelector('summary').focus();
  clearEffects();
  if (!save()) notice('浏览器未保存当前模式');
  render();
}

function toggleMute() {
  muted = !muted;
  audio.setMuted(muted);
  if (!save()) notice('浏览器未保存声音设置');
  render();
}

function changeClass(event) {
  selectClass(event.currentTarget.value);
  if (!save()) notice('未保存班级选择。');
  render();
}

function chooseView(event) {
  view = event.currentTarget.dataset.view;
  page = 0;
  clearEffects();
  render();
}

function attachStateHandlers() {
  for (const modeButton of document.querySelectorAll('.modes button[data-mode]')) {
    modeButton.addEventListener('click', chooseTheme);
  }
  byId('mute').addEventListener('click', toggleMute);
  byId('class-select').addEventListener('change', changeClass);
  for (const viewButton of document.querySelectorAll('button[data-view]')) {
    viewButton.addEventListener('click', chooseView);
  }
}
// ==== end state ====

// ==== scoring ====
const milestones = [10, 25];

function level(score) {
  return milestones.filter((milestone) => score >= milestone).length;
}

// The milestone a level still has to reach; undefined at the top level.
function nextMilestone(tier) {
  return milestones[tier];
}

// Highest score first, equal scores in class order sharing a place (30, 20, 20, 10 -> 1, 2, 2, 4).
function ranking() {
  return rankEntries(activeClass().members);
}

function rankEntries(members) {
  const sorted = [...members].sort((a, b) => b.score - a.score);
  let place = 0;
  return sorted.map((member, index) => {
    if (index === 0 || member.score !== sorted[index - 1].score) place = index + 1;
    return { ...member, rank: place };
  });
}

// Race overtakes: for each awarded member (id -> score before in `before`), how
// many other members it has passed. `members` carries the scores after the award.
// A member tied with the target before the award counts as passed.
function overtakes(members, before) {
  const passed = new Map();
  for (const target of members) {
    if (!before.has(target.id)) continue;
    const from = before.get(target.id);
    let count = 0;
    for (const other of members) {
      if (other === target) continue;
      const otherBefore = before.has(other.id) ? before.get(other.id) : other.score;
      if (from <= otherBefore && target.score > other.score) count += 1;
    }
    passed.set(target.id, count);
  }
  return passed;
}

function validAmount(amount) {
  return Number.isInteger(amount) && amount >= 1 && amount <= 9999;
}

function addPoints(amount, ids = selected) {
  if (!validAmount(amount)) return;
  const wanted = ids instanceof Set ? ids : new Set(ids);
  const klass = activeClass();
  const targets = klass.members.filter((member) => wanted.has(member.id));
  if (targets.length === 0) return;

  recent = new Map(targets.map((member) => [member.id, member.score]));
  effects = new Map();
  for (const member of targets) {
    const before = level(member.score);
    member.score += amount;
    effects.set(member.id, { amount, upgrade: level(member.score) > before });
  }
  if (mode === 'race') {
    for (const [id, passed] of overtakes(klass.members, recent)) effects.get(id).passed = passed;
  }

  const first = targets[0];
  playScoreSound(klass.members.indexOf(first), level(first.score));
  const saved = save();
  render();
  const subject = targets.length === 1 ? first.name : `${targets.length} 人各`;
  const change = targets.length === 1 ? `（${recent.get(first.id)} → ${first.score}）` : '';
  notice(`给 ${subject} +${amount} 分${change}${saved ? '' : ' · 浏览器未保存'}`, true);

  clearTimeout(effectsTimer);
  effectsTimer = setTimeout(() => {
    effectsTimer = null;
    clearEffects();
  }, 2000);
}

// The award never waits for its sound, and a failing sound never stops it.
function playScoreSound(memberIndex, tier) {
  try {
    Promise.resolve(audio.play(mode, { memberIndex, tier })).catch(() => {});
  } catch {
    // audio unavailable: the award stands
  }
}

function undoAward() {
  if (!recent) return;
  for (const member of activeClass().members) {
    if (recent.has(member.id)) member.score = recent.get(member.id);
  }
  recent = null;
  clearEffects();
  const saved = save();
  render();
  notice(saved ? '已撤销本次加分' : '已撤销本次加分 · 浏览器未保存');
}

function attachScoringHandlers() {
  byId('undo').addEventListener('click', undoAward);
}
// ==== end scoring ====

// ==== roster ====
function searchText() {
  return byId('search').value.trim().toLocaleLowerCase();
}

function filteredMembers() {
  const text = searchText();
  const members = activeClass().members;
  if (!text) return members.slice();
  return members.filter((member) => member.name.toLocaleLowerCase().includes(text));
}

function onlySamples(klass) {
  return klass.members.length > 0 && klass.members.every((member) => member.demo === true);
}

// The first code point, so a character outside the BMP is kept whole.
function avatarText(name) {
  return String.fromCodePoint(name.codePointAt(0));
}

function renderRoster() {
  const list = byId('roster-list');
  const scroll = list.scrollTop;
  const klass = activeClass();
  const visible = filteredMembers();

  const chosenVisible = visible.filter((member) => selected.has(member.id)).length;
  const selectAll = byId('select-all');
  selectAll.disabled = visible.length === 0;
  selectAll.checked = visible.length > 0 && chosenVisible === visible.length;
  selectAll.indeterminate = chosenVisible > 0 && chosenVisible < visible.length;

  byId('selection-label').textContent = selected.size ? `已选 ${selected.size} 人` : '全选';
  byId('roster-count').textContent =
    `${onlySamples(klass) ? '示例名单 · ' : ''}${klass.members.length} 人`;

  if (visible.length === 0) {
    list.replaceChildren(node('p', 'empty-list', '没有匹配的成员'));
  } else {
    const shown = new Set(visible);
    const rows = [];
    klass.members.forEach((member, index) => {
      if (shown.has(member)) rows.push(rosterRow(member, index));
    });
    list.replaceChildren(...rows);
  }
  list.scrollTop = scroll;
}

// Row events are handled once on the list (see attachRosterHandlers).
function rosterRow(member, index) {
  const chosen = selected.has(member.id);
  const row = node('div', chosen ? 'roster-row chosen' : 'roster-row');
  const box = node('input');
  box.type = 'checkbox';
  box.checked = chosen;
  box.setAttribute('aria-label', '勾选' + member.name);
  box.dataset.member = member.id;

  const locate = node('button', 'locate');
  locate.type = 'button';
  const avatar = node('span', 'avatar', avatarText(member.name));
  avatar.style.setProperty('--avatar', String(index % 6));
  locate.append(avatar, node('span', 'member-name', member.name));

  row.append(box, locate, node('b', 'score', member.score));
  return row;
}

function memberCheckbox(memberId) {
  return byId('roster-list').querySelector(`input[data-member="${CSS.escape(memberId)}"]`);
}

// Selects one member alone and shows the stage page that holds it.
function pick(memberId, focusStage = false) {
  selected = new Set([memberId]);
  const order = view === 'rank' ? ranking() : activeClass().members;
  const position = order.findIndex((member) => member.id === memberId);
  page = Math.floor(Math.max(position, 0) / pageSize);
  render();
  if (focusStage) {
    byId('stage-content')
      .querySelector(`[data-scene-member="${CSS.escape(memberId)}"]`)
      ?.focus({ preventScroll: true });
  }
}

function toggleMember(event) {
  const box = event.target;
  if (!box.matches('input[type=checkbox][data-member]')) return;
  const memberId = box.dataset.member;
  if (box.checked) selected.add(memberId);
  else selected.delete(memberId);
  render();
  memberCheckbox(memberId)?.focus();
}

function locateMember(event) {
  const locate = event.target.closest('.locate');
  if (!locate) return;
  pick(locate.closest('.roster-row').querySelector('input[data-member]').dataset.member);
}

// Members hidden by the search keep their state.
function selectVisible(event) {
  const add = event.currentTarget.checked;
  for (const member of filteredMembers()) {
    if (add) selected.add(member.id);
    else selected.delete(member.id);
  }
  render();
}

function submitCustomAmount(event) {
  event.preventDefault();
  const field = byId('custom');
  addPoints(field.valueAsNumber);
  field.value = '';
}

function attachRosterHandlers() {
  const list = byId('roster-list');
  list.addEventListener('change', toggleMember);
  list.addEventListener('click', locateMember);
  byId('search').addEventListener('input', renderRoster);
  byId('select-all').addEventListener('change', selectVisible);
  byId('clear-selection').addEventListener('click', () => {
    selected = new Set();
    render();
  });
  for (const quick of byId('score-form').querySelectorAll('button[data-points]')) {
    quick.addEventListener('click', () => addPoints(Number(quick.dataset.points)));
  }
  byId('score-form').addEventListener('submit', submitCustomAmount);
}
// ==== end roster ====

// ==== import ====
// One name per line (LF or CRLF), trimmed, blank lines dropped, order kept.
function importNames(text) {
  return text.split(/\r?\n/).map((line) => line.trim()).filter((line) => line !== '');
}

// What an import would do, from the dialog's inputs; pure so it can be checked directly.
//   chosenId '' means a new class named newName.
function importPlan({ classes, chosenId, names, newName, replaceChecked }) {
  const creating = chosenId === '';
  const chosen = creating ? null : classes.find((klass) => klass.id === chosenId) ?? null;
  const className = newName.trim();
  const targetName = creating ? className : chosen?.name ?? '';
  const taken = creating && classes.some((klass) => klass.name === className);
  const samplesOnly = chosen !== null && onlySamples(chosen);
  const replacing = samplesOnly && replaceChecked;

  const met = new Set(replacing || !chosen ? [] : chosen.members.map((member) => member.name));
  const duplicates = [];
  for (const name of names) {
    if (met.has(name)) {
      if (!duplicates.includes(name)) duplicates.push(name);
    } else {
      met.add(name);
    }
  }

  let hint;
  if (taken) hint = '已经有这个班级，请从列表选择。';
  else if (!targetName) hint = '请输入新班级名称。';
  else if (duplicates.length) hint = '请区分同名成员：' + duplicates.join('、');
  else {
    hint = `准备向「${targetName}」加入 ${names.length} 位成员`
      + (replacing ? '，并替换示例名单。' : '，保留现有成员和积分。');
  }
  const ready = names.length > 0 && targetName !== '' && !taken && duplicates.length === 0;
  return { names, chosen, creating, newName: className, samplesOnly, replacing, hint, ready };
}

function previewImport() {
  const plan = importPlan({
    classes: state.classes,
    chosenId: byId('import-class').value,
    names: importNames(byId('names').value),
    newName: byId('new-class').value,
    replaceChecked: byId('replace-demo').checked,
  });
  byId('new-class-field').hidden = !plan.creating;
  byId('replace-option').hidden = !plan.samplesOnly;
  const preview = [node('p', '', plan.hint)];
  if (plan.names.length) preview.push(node('p', 'preview-names', plan.names.join('、')));
  byId('preview').replaceChildren(...preview);
  byId('confirm-import').disabled = !plan.ready;
  return plan;
}

function openImport() {
  byId('names').value = '';
  byId('new-class').value = '';
  byId('replace-demo').checked = false;
  const classList = byId('import-class');
  fillClassOptions(classList);
  const creating = node('option', '', '＋ 新建班级');
  creating.value = '';
  classList.append(creating);
  classList.value = state.activeClassId;
  previewImport();
  byId('import-dialog').showModal();
  byId('names').focus();
}

function changeImportClass() {
  byId('replace-demo').checked = false;
  previewImport();
  if (byId('import-class').value === '') byId('new-class').focus();
}

function submitImport(event) {
  event.preventDefault();
  const plan = previewImport();
  if (!plan.ready) return;

  let target = plan.chosen;
  if (!target) {
    target = { id: crypto.randomUUID(), name: plan.newName, members: [] };
    state.classes.push(target);
  }
  selectClass(target.id);
  if (plan.replacing) target.members.length = 0;
  const added = plan.names.map((name) => ({ id: crypto.randomUUID(), name, score: 0 }));
  for (const member of added) target.members.push(member);

  const saved = save();
  byId('search').value = '';
  view = 'scene';
  byId('import-dialog').close();
  pick(added[0].id);
  notice(`已加入 ${added.length} 位成员${saved ? '' : ' · 浏览器未保存'}`);
}

function attachImportHandlers() {
  const dialog = byId('import-dialog');
  byId('import').addEventListener('click', openImport);
  byId('import-class').addEventListener('change', changeImportClass);
  byId('names').addEventListener('input', previewImport);
  byId('new-class').addEventListener('input', previewImport);
  byId('replace-demo').addEventListener('change', previewImport);
  byId('import-form').addEventListener('submit', submitImport);
  byId('close-import').addEventListener('click', () => dialog.close());
  byId('cancel-import').addEventListener('click', () => dialog.close());
}
// ==== end import ====

// ==== backup ====
// Backup, restore and ranking export. attachBackupHandlers() wires the
// controls "backup", "restore", "backup-file" and "export-ranking".
const BACKUP_FILE_NAME = 'Quilvane-名单备份.json';
const RESTORE_UNREADABLE = '无法读取名单备份，请选择Quilvane导出的 JSON 文件。';
const SAVE_FAILED_BEFORE_EXPORT = '请先处理数据库保存错误';

function attachBackupHandlers() {
  byId('backup').addEventListener('click', backupRoster);
  byId('restore').addEventListener('click', () => byId('backup-file').click());
  byId('backup-file').addEventListener('change', restoreFromChooser);
  byId('export-ranking').addEventListener('click', exportActiveRanking);
}

// The ranking as CSV text: BOM, header, one CRLF-separated row per entry and no
// line break after the last row. Names are always quoted; a name that a
// spreadsheet would read as a formula gets an apostrophe in front.
function rankingCsv(entries) {
  const rows = entries.map((entry) => `${entry.rank},${csvName(entry.name)},${entry.score}`);
  return '\uFEFF名次,姓名,积分\r\n' + rows.join('\r\n');
}

function csvName(name) {
  const guard = /^\s*[=+@-]/.test(name) ? "'" : '';
  return `"${guard}${name.replaceAll('"', '""')}"`;
}

function downloadFile(text, type, fileName) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = node('a', '');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken the blob by then; revoking at once can cancel it.
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// The backup holds what the page shows, also when the last save to the store failed.
async function backupRoster() {
  const backup = savedDocument();
  if (!desktop) {
    downloadFile(JSON.stringify(backup, null, 2), 'application/json', BACKUP_FILE_NAME);
    return;
  }
  try {
    const path = await desktop.exportBackup(backup);
    if (path) notice('已导出名单和积分备份');
  } catch (error) {
    notice('导出备份失败：' + errorText(error));
  }
}

async function readBackup(file) {
  try {
    return normalizeRoster(JSON.parse(await file.text()));
  } catch {
    return null;
  }
}

// Replaces the whole board with a backup, or leaves it exactly as it was.
async function restoreFromChooser(event) {
  const chooser = event.target;
  const file = chooser.files[0];
  chooser.value = ''; // so that choosing the same file again fires again
  if (!file) return;

  const restored = await readBackup(file);
  if (!restored) {
    notice(RESTORE_UNREADABLE);
    return;
  }
  const classCount = restored.classes.length;
  const memberCount = restored.classes.reduce((sum, klass) => sum + klass.members.length, 0);
  if (!window.confirm(`导入 ${classCount} 个班级、${memberCount} 位成员，并替换当前班级和积分？`)) return;

  const kept = { state, mode, muted };
  state = restored;
  mode = restored.mode;
  muted = restored.muted;

  let saved = save();
  if (desktop) {
    // Nothing may change the board while the store decides on this write.
    document.body.inert = true;
    try {
      saved = await pendingSave;
    } finally {
      document.body.inert = false;
    }
  }

  if (!saved) {
    ({ state, mode, muted } = kept);
    notice('导入失败，已恢复原名单。');
    return;
  }
  audio.setMuted(muted);
  selected = new Set();
  recent = null;
  page = 0;
  clearEffects();
  byId('search').value = '';
  render();
  notice(`已导入 ${classCount} 个班级、${memberCount} 位成员及积分`);
}

async function exportActiveRanking(event) {
  const klass = activeClass();
  if (!desktop) {
    downloadFile(rankingCsv(ranking()), 'text/csv;charset=utf-8', `${klass.name}-排行榜.csv`);
    return;
  }
  const control = event.currentTarget;
  control.disabled = true;
  try {
    // The host exports the stored roster, so the page's last changes must be stored first.
    if (!(await pendingSave)) throw new Error(SAVE_FAILED_BEFORE_EXPORT);
    const path = await desktop.exportRanking(klass.id);
    if (path) notice('已导出完整排行榜');
  } catch (error) {
    notice('导出失败：' + errorText(error));
  } finally {
    control.disabled = false;
  }
}
// ==== end backup ====

// ==== projection ====
// The layout switches at once and never fails; native fullscreen follows and
// may be refused or end on its own. Completions are reconciled by two tests:
// a refusal speaks only for the session that is still current (identity of the
// position record), and a late success is undone when projection has ended.
function toggleProjection() {
  if (projecting) leaveProjection();
  else enterProjection();
}

function enterProjection() {
  const position = { page, view, scroll: byId('roster-list').scrollTop };
  workspacePosition = position;
  fullscreenSession = position;
  projecting = true;
  clearEffects();
  hideNotice();
  render();
  // Still inside the click: the fullscreen request needs the user gesture.
  enterNativeFullscreen(position);
}

async function enterNativeFullscreen(session) {
  try {
    if (desktop) await desktop.fullscreen(true);
    else await document.documentElement.requestFullscreen();
  } catch {
    if (fullscreenSession === session) notice('浏览器未允许自动全屏，已进入投屏布局。');
    return;
  }
  if (!projecting) endNativeFullscreen();
}

async function endNativeFullscreen() {
  try {
    if (desktop) await desktop.fullscreen(false);
    else if (document.fullscreenElement === document.documentElement) await document.exitFullscreen();
  } catch {
    notice('已恢复操作台，浏览器未结束全屏。');
  }
}

function leaveProjection() {
  fullscreenSession = null;
  restoreWorkspace();
  endNativeFullscreen();
}

function restoreWorkspace() {
  if (!projecting) return;
  projecting = false;
  page = workspacePosition.page;
  view = workspacePosition.view;
  render();
  // The list is displayed again only after the redraw, so its scroll can be set now.
  byId('roster-list').scrollTop = workspacePosition.scroll;
  byId('project').focus();
}

// The window left fullscreen (desktop); after the page's own request this finds
// the workspace already back and does nothing.
function hostLeftFullscreen() {
  fullscreenSession = null;
  restoreWorkspace();
}

// Browser mode: a leave counts only once this session has been seen fullscreen.
function fullscreenChanged() {
  if (document.fullscreenElement === document.documentElement) {
    if (fullscreenSession) fullscreenSession.entered = true;
  } else if (fullscreenSession?.entered) {
    fullscreenSession = null;
    restoreWorkspace();
  }
}

function projectionKey(event) {
  if (!projecting) return;
  if (event.key === 'Escape') {
    leaveProjection();
    return;
  }
  const target = event.target;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return;
  if (event.key === 'ArrowLeft') changePage(-1);
  else if (event.key === 'ArrowRight') changePage(1);
}

function attachProjectionHandlers() {
  byId('project').addEventListener('click', toggleProjection);
  document.addEventListener('keydown', projectionKey);
  document.addEventListener('fullscreenchange', fullscreenChanged);
  if (desktop) desktop.onFullscreenExit(hostLeftFullscreen);
}
// ==== end projection ====

// ==== stage ====
// The stage: scene and leaderboard views, pagination, figures and effects.
// It may read: state, activeClass(), mode, view, page, selected, effects,
// projecting, themes, level(), ranking(), desktop; and write page (paging),
// pointerStart, completedSwipe, effects (clearEffects only).
// `effects` is a Map keyed by member id -> { amount, upgrade, passed? }.
// render() calls renderStage() at its step 15; addPoints() and selectInStage()
// come from the scoring/roster sections; pageSize (50) is declared in the state
// section, and scoreCharacter() may call pick()/addPoints().
function renderStage() {}
function clearEffects() { effects = new Map(); }
function changePage() {}
function fillConfetti() {}
function attachStageHandlers() {}
// ==== end stage ====

// ==== start ====
// Runs once, when the module is first evaluated. In desktop mode the bootstrap
// has stored the host's snapshot on the bridge object before importing this.
function start() {
  desktop = globalThis.quilvaneDesktop ?? null;
  desktopRevision = desktop?.snapshot?.revision ?? 0;
  state = load();
  mode = state.mode;
  muted = state.muted;
  audio = createScoreAudio();
  audio.setMuted(muted);

  attachStateHandlers();
  attachScoringHandlers();
  attachRosterHandlers();
  attachImportHandlers();
  attachBackupHandlers();
  attachProjectionHandlers();
  attachStageHandlers();
  fillConfetti();
  render();

  if (desktop) {
    // An empty store receives the board we started from, so it holds a document.
    if (desktop.snapshot?.state == null) save();
    else setStorageStatus('已连接 SQLite');
  }
}

start();

export {
  themes, isThemeKey, level, nextMilestone, ranking, rankEntries, overtakes, addPoints,
  normalizeRoster, savedDocument, activeClass, importNames, importPlan, filteredMembers,
  rankingCsv, pageSize,
};
// Live views of the module state for tests and tools.
export function boardState() {
  return { state, mode, muted, view, page, selected: [...selected], projecting, desktopRevision,
    effects: Object.fromEntries(effects), recent: recent && Object.fromEntries(recent) };
}
// ==== end start ====
