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

// Member elements (stage plots, leaderboard rows, roster rows) are drawn from
// the state on every redraw, but an element whose member shows exactly the
// same data as when it was drawn is kept instead of drawn again: one award
// then costs one new plot, not the whole class. The result is the same
// document a rebuild from scratch gives, and the animations of kept elements
// run on undisturbed. A look is { base, effect, chosen, score }: the award
// effect is kept apart so that clearing effects in place can say the element
// has none left; the selection (and a roster row's score) so that an element
// can be brought up to date in place (`patch`, which may decline) instead of
// being drawn again.
const drawnLooks = new WeakMap(); // element -> { id, base, effect, chosen, score }

function drawMembers(container, entries, { look: lookOf, draw, patch }) {
  const drawn = new Map();
  for (let child = container.firstElementChild; child; child = child.nextElementSibling) {
    const look = drawnLooks.get(child);
    if (look) drawn.set(look.id, child);
  }
  const wanted = entries.map((entry) => {
    const look = lookOf(entry);
    const old = drawn.get(entry.id);
    const oldLook = old && drawnLooks.get(old);
    if (oldLook && oldLook.base === look.base && oldLook.effect === look.effect) {
      if (oldLook.chosen === look.chosen && oldLook.score === look.score) return old;
      if (patch(old, look, oldLook)) {
        Object.assign(oldLook, look);
        return old;
      }
    }
    const element = draw(entry);
    drawnLooks.set(element, { id: entry.id, ...look });
    // Into the old element's place, which is usually where it belongs.
    if (old) old.replaceWith(element);
    return element;
  });
  placeChildren(container, wanted);
}

// Leaves exactly `wanted` in the container, in that order. After an award the
// children already are; otherwise it moves as few elements as it can.
function placeChildren(container, wanted) {
  let cursor = container.firstElementChild;
  let index = 0;
  while (index < wanted.length && cursor === wanted[index]) {
    cursor = cursor.nextElementSibling;
    index += 1;
  }
  if (index === wanted.length && cursor === null) return;
  const keep = new Set(wanted);
  for (let child = cursor; child;) {
    const next = child.nextElementSibling;
    if (!keep.has(child)) child.remove();
    child = next;
  }
  cursor = index === 0 ? container.firstElementChild : wanted[index - 1].nextElementSibling;
  for (const element of wanted.slice(index)) {
    if (element === cursor) cursor = cursor.nextElementSibling;
    else container.insertBefore(element, cursor);
  }
}

// Marks the drawn elements under `root` as showing no award effect.
function forgetDrawnEffects(root) {
  for (const child of root.children) {
    const look = drawnLooks.get(child);
    if (look) look.effect = '';
  }
}

// A host rejection carries the host's own text as its message.
function errorText(error) {
  return error != null && typeof error.message === 'string' ? error.message : String(error);
}

function notice(message, undo = false) {
  clearTimeout(noticeTimer);
  byId('toast-text').textContent = message;
  assign(byId('toast'), 'hidden', false);
  assign(byId('undo'), 'hidden', !undo);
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
  setText(byId('storage-status'), text);
}

// Fixed texts are set only when they change: replacing a text node with an
// equal one still costs a layout of its box on every redraw.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// Writes an element property only when it changes: even a write of the same
// `hidden` or `inert` value makes the browser style the element again.
function assign(element, property, value) {
  if (element[property] !== value) element[property] = value;
}

function classOptionsMatch(select) {
  const { options } = select;
  return options.length === state.classes.length && state.classes.every((klass, index) =>
    options[index].value === klass.id && options[index].textContent === klass.name);
}

// Redraws everything from the state; handlers that change state end here.
function render() {
  const theme = themes[mode];
  const body = document.body;
  body.dataset.mode = mode;

  // The class options are rebuilt whenever the classes differ from them.
  const classSelect = byId('class-select');
  if (!classOptionsMatch(classSelect)) fillClassOptions(classSelect);
  assign(classSelect, 'value', state.activeClassId);

  const exportButton = byId('export-ranking');
  assign(exportButton, 'hidden', view !== 'rank');
  setText(exportButton, desktop ? '导出 Excel' : '导出 CSV');
  assign(byId('storage-status'), 'hidden', !desktop);

  const muteButton = byId('mute');
  setText(muteButton, muted ? '开启声音' : '静音');
  muteButton.setAttribute('aria-pressed', String(muted));

  const moreModes = byId('more-modes');
  setText(moreModes.querySelector('summary'), theme.cue ? `${theme.icon} ${theme.title} ▾` : '更多模式 ▾');
  if (projecting) assign(moreModes, 'open', false);

  body.dataset.view = view;
  body.classList.toggle('projecting', projecting);
  assign(document.querySelector('.modes'), 'inert', projecting);
  setText(byId('project').lastElementChild, projecting ? '退出投屏' : '一键投屏');

  const ranked = view === 'rank';
  setText(byId('title'), ranked ? '成长排行榜' : theme.title);
  setText(byId('subtitle'), ranked ? '按积分从高到低排列，同分并列。' : theme.subtitle);

  for (const modeButton of document.querySelectorAll('.modes button')) {
    modeButton.setAttribute('aria-pressed', String(modeButton.dataset.mode === mode));
  }
  for (const viewButton of document.querySelectorAll('button[data-view]')) {
    viewButton.setAttribute('aria-pressed', String(viewButton.dataset.view === view));
  }

  renderSelectionPanel(theme);
  for (const control of byId('score-form').querySelectorAll('button, input')) {
    assign(control, 'disabled', selected.size === 0);
  }

  renderStage();
  renderRoster();
}

function renderSelectionPanel(theme) {
  const single = selected.size === 1
    ? activeClass().members.find((member) => selected.has(member.id))
    : undefined;
  setText(byId('selection-icon'), theme.icon);
  setText(byId('selection-title'), single ? single.name
    : selected.size ? `已选 ${selected.size} 人` : '选择成员');
  setText(byId('selection-detail'), single ? memberProgress(single, theme)
    : selected.size ? '加分将应用于每位选中的成员' : '点击场景或勾选名单，开始加分');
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
  // The last award's effects end here, taken off in place like the timer does.
  clearEffects();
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

// The list keeps its scroll offset across redraws: rows are swapped in place
// with no layout in between. Reading and writing scrollTop here instead would
// force a layout of the whole page in the middle of every redraw.
function renderRoster() {
  const list = byId('roster-list');
  const klass = activeClass();
  const visible = filteredMembers();

  const chosenVisible = visible.filter((member) => selected.has(member.id)).length;
  const selectAll = byId('select-all');
  selectAll.disabled = visible.length === 0;
  selectAll.checked = visible.length > 0 && chosenVisible === visible.length;
  selectAll.indeterminate = chosenVisible > 0 && chosenVisible < visible.length;

  setText(byId('selection-label'), selected.size ? `已选 ${selected.size} 人` : '全选');
  setText(byId('roster-count'), `${onlySamples(klass) ? '示例名单 · ' : ''}${klass.members.length} 人`);

  if (visible.length === 0) {
    list.replaceChildren(node('p', 'empty-list', '没有匹配的成员'));
    return;
  }
  // The avatar colour follows the member's place in the class, not in the search result.
  const place = new Map(klass.members.map((member, index) => [member, index]));
  const rows = visible.map((member) => ({ id: member.id, member, index: place.get(member) }));
  drawMembers(list, rows, {
    look: rosterRowLook,
    draw: ({ member, index }) => rosterRow(member, index),
    patch: patchRosterRow,
  });
}

function rosterRowLook({ member, index }) {
  return { base: `${index % 6} ${member.name}`, effect: '', chosen: selected.has(member.id), score: member.score };
}

function patchRosterRow(row, look, old) {
  if (look.score !== old.score) row.querySelector('.score').textContent = String(look.score);
  if (look.chosen !== old.chosen) {
    row.classList.toggle('chosen', look.chosen);
    row.querySelector('input').checked = look.chosen;
  }
  return true;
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
// The stage: scene and leaderboard views, pagination, figures and award
// effects. Every stage redraw draws the content from the state, keeping the
// members whose plot or row would come out the same (drawMembers); the style
// sheet animates what it inserts, so nothing here runs per frame.
const compactAbove = 12;      // a stage page with more members is drawn compact
const confettiCount = 64;

// Numbers the style sheet reads. They are written out unrounded.
function plotHue(memberIndex) {
  return (memberIndex * 43) % 360;
}

function plotLift(score) {
  return Math.min(score, 35) * 0.62;
}

function plotImpact(amount) {
  return Math.min(1.45, 1.15 + amount * 0.035);
}

// The farm's cabbage keeps growing ever more slowly; the other themes stop at 35 points.
function scaleFactor(themeKey, score) {
  return themeKey === 'farm' ? 0.78 + (0.6 * score) / (score + 55) : Math.min(score, 35) / 100 + 0.82;
}

function raceDistance(score) {
  return (46 * score) / (score + 20);
}

function gardenBloom(score) {
  return Math.min(1, score / 26);
}

function rocketAltitude(score) {
  return Math.min(20, score * 0.55);
}

// "默认班级 · 8 位成员", or the visible range once the class spans pages.
function countLine(className, memberCount, pageIndex, visibleCount) {
  const first = pageIndex * pageSize;
  const count = memberCount > pageSize
    ? `${first + 1}–${first + visibleCount} / ${memberCount} 位成员`
    : `${memberCount} 位成员`;
  return `${className} · ${count}`;
}

function renderStage() {
  const klass = activeClass();
  const ranked = ranking();
  const entryById = new Map(ranked.map((entry) => [entry.id, entry]));
  const order = view === 'rank' ? ranked : klass.members.map((member) => entryById.get(member.id));
  const total = Math.max(1, Math.ceil(order.length / pageSize));
  page = Math.min(page, total - 1);
  const visible = order.slice(page * pageSize, (page + 1) * pageSize);

  const content = byId('stage-content');
  if (visible.length === 0) {
    content.replaceChildren(node('p', 'empty-stage', '录入成员，开启Quilvane。'));
  } else {
    const ranked = view === 'rank';
    let container = content.firstElementChild;
    if (!container?.matches(ranked ? 'ol.leaderboard' : 'div.scene-grid')) {
      container = ranked ? node('ol', 'leaderboard') : node('div', 'scene-grid');
      content.replaceChildren(container);
    }
    container.classList.toggle('compact', visible.length > compactAbove);
    if (ranked) {
      drawMembers(container, visible, { look: leaderboardRowLook, draw: leaderboardRow, patch: patchRankRow });
    } else {
      const hueIndex = new Map(klass.members.map((member, index) => [member.id, index]));
      drawMembers(container, visible, {
        look: (entry) => plotLook(entry, hueIndex.get(entry.id)),
        draw: (entry) => sceneMember(entry, hueIndex.get(entry.id)),
        patch: patchPlot,
      });
    }
  }
  renderPagination(total);
  setText(byId('stage-count'), countLine(klass.name, order.length, page, visible.length));
}

function renderPagination(total) {
  const pagination = byId('pagination');
  const shown = `${page + 1} / ${total}`;
  if (drawnLooks.get(pagination)?.base === shown) return;
  drawnLooks.set(pagination, { base: shown });
  pagination.replaceChildren();
  if (total <= 1) return;
  const previous = button('‹', () => changePage(-1));
  previous.setAttribute('aria-label', '上一页');
  previous.disabled = page === 0;
  const next = button('›', () => changePage(1));
  next.setAttribute('aria-label', '下一页');
  next.disabled = page === total - 1;
  pagination.append(previous, node('span', '', `${page + 1} / ${total}`), next);
}

// Turns one page and redraws the stage alone; the roster and action bar stay.
function changePage(direction) {
  const last = Math.ceil(activeClass().members.length / pageSize) - 1;
  page = Math.max(0, Math.min(last, page + direction));
  renderStage();
}

// memberIndex: the member's place in the class list, which fixes its colour
// across pages, views and rankings.
function sceneMember(entry, memberIndex = activeClass().members.findIndex((m) => m.id === entry.id)) {
  const effect = effects.get(entry.id);
  const plot = node('div', 'plot');
  if (effect) plot.style.setProperty('--impact', String(plotImpact(effect.amount)));
  plot.style.setProperty('--hue', String(plotHue(memberIndex)));
  plot.style.setProperty('--lift', `${plotLift(entry.score)}px`);
  plot.classList.toggle('active', selected.has(entry.id));
  if (effect) plot.classList.add('scored');
  if (effect?.upgrade) plot.classList.add('upgraded');

  const figureButton = button('', (event) => {
    // A completed sky swipe has already awarded; its trailing pointer click must not.
    if (mode === 'sky' && completedSwipe && event.detail > 0) return;
    scoreCharacter(entry.id);
  }, 'character');
  figureButton.dataset.sceneMember = entry.id;
  figureButton.setAttribute('aria-label',
    `${entry.name}，${entry.score} 分，点击${themes[mode].action}加 1 分`);
  figureButton.append(makeFigure(entry, effect), nameplate(entry));
  plot.append(figureButton);

  if (effect) {
    if (mode !== 'balloon') plot.append(makeScoreGesture());
    if (mode !== 'farm') plot.append(particles());
    plot.append(node('span', 'float-points', `+${effect.amount}`));
    const badge = effect.passed > 0 ? `超车 ${effect.passed} 人`
      : effect.upgrade ? themes[mode].stages[level(entry.score)] : null;
    if (badge !== null) plot.append(node('span', 'level-up', badge));
  }
  return plot;
}

// What a plot shows: everything sceneMember reads for this member. In every
// look the name comes last, after fields that hold no space, so two looks are
// equal only when every field is.
function plotLook(entry, memberIndex) {
  const medal = entry.rank <= 3 && entry.score > 0 ? entry.rank : 0;
  return {
    base: `${mode} ${memberIndex} ${entry.score} ${medal} ${entry.name}`,
    effect: effectLook(entry.id),
    chosen: selected.has(entry.id),
  };
}

function leaderboardRowLook(entry) {
  return {
    base: `${entry.rank} ${entry.score} ${entry.name}`,
    effect: effectLook(entry.id),
    chosen: selected.has(entry.id),
  };
}

// Plots and leaderboard rows only change their selection mark in place, and
// only while they show no award effect (one that does is drawn again, as the
// effect's overlays depend on more than the mark).
function patchPlot(plot, look) {
  if (look.effect !== '') return false;
  plot.classList.toggle('active', look.chosen);
  return true;
}

function patchRankRow(row, look) {
  if (look.effect !== '') return false;
  row.classList.toggle('active', look.chosen);
  row.querySelector('.rank-name').setAttribute('aria-pressed', String(look.chosen));
  return true;
}

function effectLook(memberId) {
  const effect = effects.get(memberId);
  return effect ? `${effect.amount} ${effect.upgrade} ${effect.passed ?? 0}` : '';
}

// Shared places: everybody tied at place 1 wears the crown; nobody at 0 points.
function nameplate(entry) {
  const plate = node('span', 'nameplate');
  if (entry.rank <= 3 && entry.score > 0) {
    plate.append(node('span', `medal medal-${entry.rank}`, entry.rank === 1 ? '♛' : '◆'));
  }
  plate.append(node('span', 'plate-name', entry.name), node('b', '', entry.score));
  return plate;
}

function particles() {
  const burst = node('div', 'particles');
  burst.setAttribute('aria-hidden', 'true');
  for (let index = 0; index < 9; index += 1) {
    const particle = node('i', '', '✦');
    particle.style.setProperty('--angle', `${index * 40}deg`);
    particle.style.setProperty('--distance', `${52 + (index % 3) * 24}px`);
    burst.append(particle);
  }
  return burst;
}

function leaderboardRow(entry) {
  const effect = effects.get(entry.id);
  const row = node('li', 'rank-row');
  row.classList.toggle('active', selected.has(entry.id));
  const name = button(entry.name, () => selectInStage(entry.id), 'rank-name');
  name.dataset.sceneMember = entry.id;
  name.setAttribute('aria-pressed', String(selected.has(entry.id)));
  const score = node('b', 'rank-score', `${entry.score} 分`);
  if (effect) score.append(node('span', 'rank-gain', `+${effect.amount}`));
  row.append(node('span', `place place-${entry.rank}`, entry.rank), name, score);
  return row;
}

function focusStageMember(memberId) {
  byId('stage-content')
    .querySelector(`[data-scene-member="${CSS.escape(memberId)}"]`)
    ?.focus({ preventScroll: true });
}

// A figure click: outside projection the member becomes the selection first.
function scoreCharacter(memberId) {
  if (!projecting) selected = new Set([memberId]);
  addPoints(1, [memberId]);
  focusStageMember(memberId);
}

// A leaderboard name: toggles the member while projecting, else locates it.
function selectInStage(memberId) {
  if (!projecting) {
    pick(memberId, true);
    return;
  }
  if (selected.has(memberId)) selected.delete(memberId);
  else selected.add(memberId);
  render();
  focusStageMember(memberId);
}

// Takes the effects off the drawn stage without a redraw. Balloon pumps go
// first: they also carry the class score-gesture, and each leaves a string.
function clearEffects() {
  effects = new Map();
  const stage = byId('stage-content');
  for (const pump of stage.querySelectorAll('.gesture-balloon')) {
    pump.replaceWith(node('i', 'balloon-string'));
  }
  for (const overlay of stage.querySelectorAll(
    '.particles, .float-points, .level-up, .score-gesture, .rank-gain')) {
    overlay.remove();
  }
  // The numbers only the award animation reads go too, so a cleared element
  // is what a redraw without the effect would draw, and can be kept.
  for (const object of stage.querySelectorAll('.scored .object-race')) {
    object.style.setProperty('--previous-distance', object.style.getPropertyValue('--distance'));
  }
  for (const element of stage.querySelectorAll('[style*="--impact"], [style*="--pre-inflate-scale"]')) {
    element.style.removeProperty('--impact');
    element.style.removeProperty('--pre-inflate-scale');
    if (element.style.length === 0) element.removeAttribute('style');
  }
  for (const element of stage.querySelectorAll('.scored, .upgraded')) {
    element.classList.remove('scored', 'upgraded');
  }
  const container = stage.firstElementChild;
  if (container) forgetDrawnEffects(container);
}

function makeFigure(member, effect) {
  const tier = level(member.score);
  const growth = scaleFactor(mode, member.score);
  const figure = node('span', `figure tier-${tier}`);
  figure.style.setProperty('--growth', String(growth));
  const sprite = node('span', 'sprite');
  if (mode === 'farm') {
    for (let index = 0; index < 7; index += 1) sprite.append(node('i', `leaf leaf-${index}`));
  } else if (mode === 'balloon') {
    sprite.append(node('i', 'balloon-body'));
    if (effect) {
      const before = scaleFactor(mode, member.score - effect.amount);
      sprite.style.setProperty('--pre-inflate-scale', String(before / growth));
      sprite.append(makeScoreGesture());
    } else {
      sprite.append(node('i', 'balloon-string'));
    }
  } else if (mode === 'sky') {
    sprite.append(node('i', 'star-shape'), node('i', 'star-aura'));
  } else {
    sprite.classList.add('theme-sprite');
    sprite.append(makeThemeObject(member, effect));
  }
  figure.append(sprite);
  return figure;
}

function parts(...classNames) {
  return classNames.map((className) => node('i', className));
}

function makeScoreGesture() {
  const gesture = node('span', `score-gesture gesture-${mode}`);
  gesture.setAttribute('aria-hidden', 'true');
  if (mode === 'farm') {
    const can = node('i', 'watering-can');
    can.append(...parts('can-spout', 'can-body'));
    gesture.append(can, node('i', 'leaf-splash'));
    for (let index = 0; index < 8; index += 1) {
      const drop = node('i', 'water-drop');
      drop.style.setProperty('--stream', String(index % 4));
      drop.style.setProperty('--delay', `${Math.floor(index / 4) * 130}ms`);
      gesture.append(drop);
    }
  } else if (mode === 'balloon') {
    const pump = node('i', 'air-pump');
    pump.append(node('i', 'pump-handle'));
    gesture.append(node('i', 'pump-hose'), pump);
  } else if (mode === 'sky') {
    gesture.append(...parts('polish-trail', 'polish-cloth'), node('i', 'polish-flash', '✦'));
  } else if (mode === 'town') {
    gesture.append(...parts('crane', 'crane-block'));
  } else {
    const { cue } = themes[mode];
    gesture.append(node('i', 'theme-cue', cue));
    if (mode === 'ocean' || mode === 'music') gesture.append(node('i', 'theme-cue cue-echo', cue));
  }
  return gesture;
}

function makeThemeObject(member, effect) {
  const object = node('span', `theme-object object-${mode}`);
  object.setAttribute('aria-hidden', 'true');
  const { score } = member;
  if (mode === 'garden') {
    const head = node('i', 'flower-head');
    for (let index = 0; index < 8; index += 1) {
      const petal = node('i', 'petal');
      petal.style.setProperty('--petal-angle', `${index * 45}deg`);
      head.append(petal);
    }
    object.style.setProperty('--bloom', String(gardenBloom(score)));
    object.append(node('i', 'flower-stem'), head, node('i', 'butterfly', 'ʚɞ'));
  } else if (mode === 'race') {
    object.style.setProperty('--distance', `${raceDistance(score)}px`);
    object.style.setProperty('--previous-distance', `${raceDistance(score - (effect?.amount ?? 0))}px`);
    const car = node('i', 'race-car');
    car.append(...parts('car-canopy', 'wheel wheel-back', 'wheel wheel-front', 'nitro'));
    object.append(node('i', 'race-track'), car);
  } else if (mode === 'town') {
    object.append(...parts('town-base', 'town-floor', 'town-upper', 'town-roof'));
  } else if (mode === 'ocean') {
    object.append(node('i', 'coral'), node('i', 'shell', '◕'), node('i', 'fish'));
  } else if (mode === 'rocket') {
    object.style.setProperty('--altitude', `${rocketAltitude(score)}px`);
    object.append(...parts('launch-pad', 'rocket-body', 'rocket-flame', 'rocket-cloud'));
  } else if (mode === 'music') {
    object.append(...parts('music-lid', 'music-case'));
    for (let index = 0; index < 5; index += 1) {
      const key = node('i', 'music-key');
      key.style.setProperty('--key-index', String(index));
      object.append(key);
    }
  }
  return object;
}

// The decorative dots over the scene background, made once at start.
function fillConfetti() {
  const dots = [];
  for (let index = 0; index < confettiCount; index += 1) {
    const dot = node('i');
    dot.style.setProperty('--x', `${(index * 31.73) % 100}%`);
    dot.style.setProperty('--y', `${(index * 17.59) % 100}%`);
    dot.style.setProperty('--size', `${2 + (index % 5)}px`);
    dot.style.setProperty('--angle', `${index * 39}deg`);
    dot.style.setProperty('--delay', `${-(index % 9)}s`);
    dots.push(dot);
  }
  byId('confetti').replaceChildren(...dots);
}

// The sky swipe: a press on a star, released at least 24 px away, awards once.
const swipeDistance = 24;

function attachStageHandlers() {
  const content = byId('stage-content');
  content.addEventListener('pointerdown', startSwipe);
  content.addEventListener('pointerup', endSwipe);
  content.addEventListener('pointercancel', () => { pointerStart = null; });
}

function startSwipe(event) {
  completedSwipe = false;
  if (mode !== 'sky' || event.button !== 0) return;
  const figure = event.target.closest('.character');
  if (!figure) return;
  pointerStart = {
    pointerId: event.pointerId,
    memberId: figure.dataset.sceneMember,
    x: event.clientX,
    y: event.clientY,
  };
  // The release then reaches the star even when the pointer has left it.
  figure.setPointerCapture(event.pointerId);
}

function endSwipe(event) {
  if (pointerStart === null || pointerStart.pointerId !== event.pointerId) return;
  const swipe = pointerStart;
  pointerStart = null;
  completedSwipe = mode === 'sky'
    && Math.hypot(event.clientX - swipe.x, event.clientY - swipe.y) >= swipeDistance;
  if (completedSwipe) scoreCharacter(swipe.memberId);
}

export {
  renderStage, clearEffects, changePage, plotHue, plotLift, plotImpact, scaleFactor,
  raceDistance, gardenBloom, rocketAltitude, countLine,
};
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
    desktop.flush = () => pendingSave;
    // An empty store receives the board we started from, so it holds a document.
    if (desktop.snapshot?.state == null) save();
    else setStorageStatus('已连接 SQLite');
  }
}

start();

export {
  themes, isThemeKey, level, nextMilestone, ranking, rankEntries, overtakes, addPoints,
  normalizeRoster, savedDocument, activeClass, importNames, importPlan, filteredMembers,
  rankingCsv, pageSize, render,
};
// Live views of the module state for tests and tools.
export function boardState() {
  return { state, mode, muted, view, page, selected: [...selected], projecting, desktopRevision,
    effects: Object.fromEntries(effects), recent: recent && Object.fromEntries(recent) };
}
// ==== end start ====
