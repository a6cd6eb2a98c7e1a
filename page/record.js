// The class record: one entry per member for every change of a score (award,
// undo, revoke) and every pick, kept beside the roster, never inside it. The
// rules are pure functions over entries; the record book indexes entries per
// class so that an award adds to running totals instead of rescanning the
// record; the views at the end are built from explicit inputs and callbacks.

import { node, button } from './elements.js';

// ==== entries ====
export const recordKinds = Object.freeze({ award: '加分', undo: '撤销', revoke: '撤回', pick: '点名' });
export const defaultReasons = Object.freeze(['积极发言', '认真完成作业', '帮助同学', '遵守纪律']);
export const recordCap = 20000;     // entries the browser keeps
export const reasonMaxLength = 100;
export const reasonLimit = 12;
export const newestShown = 50;      // entries listed in the record view
export const chartDays = 30;
export const memberShown = 100;     // entries listed in a member's dialog
export const totalsShown = 60;      // member rows drawn before "show all"
const seriesPoints = 400;           // points drawn in a member's score line at most

function pad(number, width = 2) {
  return String(number).padStart(width, '0');
}

// Local wall-clock time with its offset, so the text says when it was for the
// teacher who wrote it: 2026-12-21T14:05:00+08:00.
export function localIsoTime(date) {
  const east = -date.getTimezoneOffset();
  const sign = east >= 0 ? '+' : '-';
  const offset = Math.abs(east);
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`
    + `T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`
    + `${sign}${pad(Math.floor(offset / 60))}:${pad(offset % 60)}`;
}

// One entry for one member: `amount` is the change actually made to its score.
export function makeEntry({ klass, member, amount, kind, reason = '', revokes, date = new Date(), id }) {
  const entry = {
    id: id ?? crypto.randomUUID(),
    time: localIsoTime(date),
    classId: klass.id,
    className: klass.name,
    memberId: member.id,
    memberName: member.name,
    amount,
    kind,
    reason,
  };
  if (kind === 'revoke') entry.revokes = revokes;
  return entry;
}

// A revoke takes back what the award gave, but never more than the member
// has left: the revoke entry then holds the smaller change actually made.
export function revokeChange(entryAmount, currentScore) {
  return -Math.min(entryAmount, Math.max(0, currentScore)) || 0;
}

const isoTime = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/;

function hasText(value) {
  return typeof value === 'string' && value.trim() !== '';
}

export function validEntry(row) {
  return row !== null && typeof row === 'object' && !Array.isArray(row)
    && hasText(row.id) && typeof row.time === 'string' && isoTime.test(row.time)
    && Number.isFinite(Date.parse(row.time))
    && hasText(row.classId) && typeof row.className === 'string'
    && hasText(row.memberId) && typeof row.memberName === 'string'
    && Number.isSafeInteger(row.amount) && Object.hasOwn(recordKinds, row.kind)
    && typeof row.reason === 'string'
    && (row.kind !== 'revoke' || hasText(row.revokes));
}

// Rows that do not decode are dropped and counted, never fatal.
export function decodeEntries(rows) {
  if (!Array.isArray(rows)) return { entries: [], skipped: rows == null ? 0 : 1 };
  const entries = rows.filter(validEntry);
  return { entries, skipped: rows.length - entries.length };
}

// The newest `cap` entries of a list kept oldest first.
export function newestEntries(entries, cap = recordCap) {
  return entries.length > cap ? entries.slice(entries.length - cap) : entries;
}
// ==== end entries ====

// ==== browser storage ====
// The browser keeps the newest entries under a key of their own, compactly:
// every distinct (class id, class name, member id, member name) and every
// reason is written once in a table, and each row refers to them by position,
// so 20 000 entries stay well inside the browser's storage quota. The tables
// only grow while the page lives, so a row's text, once made, stays right and
// is kept for the next write.
//   { "who": [[classId, className, memberId, memberName], ...],
//     "reasons": ["", "积极发言", ...],
//     "rows": [[id, time, who, amount, kind, reason, revokes?], ...] }   oldest first
export const recordStorageKey = 'quilvane-record-v1';
export const preferenceStorageKey = 'quilvane-preferences-v1';

export function createRecordCodec() {
  let who = [];
  let reasons = [''];
  let whoIndex = new Map();
  let reasonIndex = new Map([['', 0]]);
  const rowText = new WeakMap();

  function position(table, index, value, key) {
    let at = index.get(key);
    if (at === undefined) {
      at = table.length;
      table.push(value);
      index.set(key, at);
    }
    return at;
  }

  function row(entry) {
    let text = rowText.get(entry);
    if (text === undefined) {
      const names = [entry.classId, entry.className, entry.memberId, entry.memberName];
      const cells = [entry.id, entry.time, position(who, whoIndex, names, JSON.stringify(names)), entry.amount,
        entry.kind, position(reasons, reasonIndex, entry.reason, entry.reason)];
      if (entry.kind === 'revoke') cells.push(entry.revokes);
      text = JSON.stringify(cells);
      rowText.set(entry, text);
    }
    return text;
  }

  function decodeRow(cells) {
    if (!Array.isArray(cells)) return null;
    const [id, time, whoAt, amount, kind, reasonAt, revokes] = cells;
    const names = Number.isInteger(whoAt) ? who[whoAt] : undefined;
    const reason = Number.isInteger(reasonAt) ? reasons[reasonAt] : undefined;
    if (!Array.isArray(names) || names.length !== 4) return null;
    const entry = { id, time, classId: names[0], className: names[1], memberId: names[2], memberName: names[3], amount, kind, reason };
    if (kind === 'revoke') entry.revokes = revokes;
    return validEntry(entry) ? entry : null;
  }

  return {
    encode(entries) {
      const rows = entries.map(row).join(',');
      return `{"who":${JSON.stringify(who)},"reasons":${JSON.stringify(reasons)},"rows":[${rows}]}`;
    },
    // Rows that do not decode are dropped and counted; text that is no record
    // at all counts as one. The stored tables become this codec's.
    decode(text) {
      if (text == null) return { entries: [], skipped: 0 };
      let stored;
      try {
        stored = JSON.parse(text);
      } catch {
        return { entries: [], skipped: 1 };
      }
      if (stored === null || typeof stored !== 'object' || !Array.isArray(stored.rows)
        || !Array.isArray(stored.who) || !Array.isArray(stored.reasons) || stored.reasons[0] !== '') {
        return { entries: [], skipped: 1 };
      }
      who = stored.who;
      reasons = stored.reasons;
      whoIndex = new Map(who.map((names, at) => [JSON.stringify(names), at]));
      reasonIndex = new Map(reasons.map((reason, at) => [reason, at]));
      const entries = [];
      for (const cells of stored.rows) {
        const entry = decodeRow(cells);
        if (entry) entries.push(entry);
      }
      return { entries, skipped: stored.rows.length - entries.length };
    },
    // An entry whose reason changed is written anew.
    forget(entry) {
      rowText.delete(entry);
    },
  };
}

// The record and the preferences in the browser's local storage. `storage`
// gives the storage (it may throw when the browser has none); writes give
// false when the browser refuses them.
export function browserRecordStorage(storage = () => localStorage) {
  const codec = createRecordCodec();
  const preferences = () => {
    try {
      const stored = JSON.parse(storage().getItem(preferenceStorageKey));
      return stored !== null && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
    } catch {
      return {};
    }
  };
  return {
    load() {
      let text = null;
      try {
        text = storage().getItem(recordStorageKey);
      } catch {
        // no storage: an empty record
      }
      return codec.decode(text);
    },
    write(entries) {
      try {
        storage().setItem(recordStorageKey, codec.encode(newestEntries(entries)));
        return true;
      } catch {
        return false;
      }
    },
    forget(entries) {
      for (const entry of entries) codec.forget(entry);
    },
    loadPreference(key) {
      return Object.hasOwn(preferences(), key) ? preferences()[key] : null;
    },
    savePreference(key, value) {
      try {
        storage().setItem(preferenceStorageKey, JSON.stringify({ ...preferences(), [key]: value }));
        return true;
      } catch {
        return false;
      }
    },
  };
}
// ==== end browser storage ====

// ==== calendar ====
// Days, weeks and months are those of the user's time zone; weeks start on Monday.
const weekdays = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];

// 12月21日 周一 14:05
export function formatTime(ms) {
  const date = new Date(ms);
  return `${date.getMonth() + 1}月${date.getDate()}日 ${weekdays[date.getDay()]} `
    + `${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

// A local calendar day as one number, 20261221.
export function dayKey(ms) {
  const date = new Date(ms);
  return date.getFullYear() * 10000 + (date.getMonth() + 1) * 100 + date.getDate();
}

export function periodStarts(nowMs) {
  const now = new Date(nowMs);
  const year = now.getFullYear();
  const month = now.getMonth();
  const day = now.getDate();
  const sinceMonday = (now.getDay() + 6) % 7;
  return {
    today: new Date(year, month, day).getTime(),
    week: new Date(year, month, day - sinceMonday).getTime(),
    month: new Date(year, month, 1).getTime(),
  };
}

// The last `count` local days, oldest first, ending today.
export function lastDays(nowMs, count = chartDays) {
  const now = new Date(nowMs);
  return Array.from({ length: count }, (_, index) => {
    const date = new Date(now.getFullYear(), now.getMonth(), now.getDate() - (count - 1 - index));
    return { key: dayKey(date.getTime()), date };
  });
}
// ==== end calendar ====

// ==== record book ====
// All entries the page holds, oldest first, with one index per class:
// running all-time totals per member, net points per day, entries per member
// and the awards already revoked. Adding keeps every index current, so the
// views read them without a scan of the whole record.
function emptyClassRecord() {
  return {
    entries: [], times: [], members: new Map(), days: new Map(), byId: new Map(),
    revoked: new Set(),   // awards taken back by a revoke that stands
    undone: new Set(),    // awards and revokes taken back by the undo button
  };
}

// An undo takes back the member's newest change, so it undoes the member's entry
// just before it when that one is an award or revoke of the opposite amount; an
// undone revoke gives its award back, which may then be revoked again.
function noteUndo(record, previous, undo) {
  if (!previous || (previous.kind !== 'award' && previous.kind !== 'revoke') || previous.amount !== -undo.amount) return;
  record.undone.add(previous.id);
  if (previous.kind === 'revoke') record.revoked.delete(previous.revokes);
}

export function createRecordBook(entries = []) {
  const all = [];
  const classes = new Map();
  let cap = Infinity;

  function classRecord(classId) {
    let record = classes.get(classId);
    if (!record) {
      record = emptyClassRecord();
      classes.set(classId, record);
    }
    return record;
  }

  function index(entry) {
    const record = classRecord(entry.classId);
    const at = Date.parse(entry.time);
    record.entries.push(entry);
    record.times.push(at);
    record.byId.set(entry.id, entry);
    let member = record.members.get(entry.memberId);
    if (!member) {
      member = { name: entry.memberName, total: 0, entries: [] };
      record.members.set(entry.memberId, member);
    }
    member.name = entry.memberName;
    member.total += entry.amount;
    if (entry.kind === 'undo') noteUndo(record, member.entries.at(-1), entry);
    member.entries.push(entry);
    const day = dayKey(at);
    record.days.set(day, (record.days.get(day) ?? 0) + entry.amount);
    if (entry.kind === 'revoke') record.revoked.add(entry.revokes);
  }

  // The oldest entry leaves every index it is in.
  function dropOldest() {
    const entry = all.shift();
    const record = classes.get(entry.classId);
    record.entries.shift();
    const at = record.times.shift();
    record.byId.delete(entry.id);
    const member = record.members.get(entry.memberId);
    member.total -= entry.amount;
    member.entries.shift();
    if (member.entries.length === 0) record.members.delete(entry.memberId);
    const day = dayKey(at);
    const left = record.days.get(day) - entry.amount;
    if (left === 0) record.days.delete(day);
    else record.days.set(day, left);
    if (entry.kind === 'revoke') record.revoked.delete(entry.revokes);
    record.undone.delete(entry.id);
  }

  function add(entry) {
    all.push(entry);
    index(entry);
    while (all.length > cap) dropOldest();
  }

  const book = {
    get entries() { return all; },
    add,
    addAll(list) { for (const entry of list) add(entry); },
    // Only the newest `limit` entries stay (the browser's storage bound).
    limit(limitCount) {
      cap = limitCount;
      while (all.length > cap) dropOldest();
    },
    has(classId) { return classes.has(classId); },
    replaceAll(list) {
      all.length = 0;
      classes.clear();
      book.addAll(list);
    },
    // A class's entries as the host holds them, in place of what the page had.
    replaceClass(classId, list) {
      const kept = all.filter((entry) => entry.classId !== classId);
      all.length = 0;
      classes.clear();
      for (const entry of kept) { all.push(entry); index(entry); }
      classRecord(classId);
      for (const entry of list) add(entry);
    },
    classRecord: (classId) => classes.get(classId) ?? emptyClassRecord(),
    entry(classId, entryId) { return classes.get(classId)?.byId.get(entryId); },
    setReason(classId, entryIds, reason) {
      const record = classes.get(classId);
      const changed = [];
      for (const id of entryIds) {
        const entry = record?.byId.get(id);
        if (entry) {
          entry.reason = reason;
          changed.push(entry);
        }
      }
      return changed;
    },
  };
  book.addAll(entries);
  return book;
}

// First index in ascending `times` at or after `from`. Entries arrive in time
// order, so the class's times are sorted but for clock changes, which only
// move an entry across a period edge it was written beside.
function firstAtOrAfter(times, from) {
  let low = 0;
  let high = times.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (times[middle] < from) low = middle + 1;
    else high = middle;
  }
  return low;
}

// Per member: net points today, this week, this month and in the whole record,
// and how many picks the class had today.
export function periodTotals(record, nowMs) {
  const starts = periodStarts(nowMs);
  const totals = new Map();
  for (const [memberId, member] of record.members) {
    totals.set(memberId, { name: member.name, today: 0, week: 0, month: 0, all: member.total });
  }
  const from = Math.min(starts.week, starts.month);
  let picksToday = 0;
  for (let i = firstAtOrAfter(record.times, from); i < record.entries.length; i += 1) {
    const at = record.times[i];
    const entry = record.entries[i];
    const total = totals.get(entry.memberId);
    if (at >= starts.month) total.month += entry.amount;
    if (at >= starts.week) total.week += entry.amount;
    if (at >= starts.today) {
      total.today += entry.amount;
      if (entry.kind === 'pick') picksToday += 1;
    }
  }
  return { totals, picksToday };
}

// The class's net points on each of the last `count` days, oldest first.
export function dayBuckets(record, nowMs, count = chartDays) {
  return lastDays(nowMs, count).map(({ key, date }) => ({ key, date, total: record.days.get(key) ?? 0 }));
}

// The newest `count` entries, newest first.
export function newestFirst(list, count) {
  const out = [];
  for (let i = list.length - 1; i >= 0 && out.length < count; i -= 1) out.push(list[i]);
  return out;
}

// The member's score after each of its entries, from the score it has now
// backwards: so the line is right even when the record starts later than
// the member's first points. At most `limit` points, evenly spread, the
// first and the last always among them.
export function scoreSeries(entries, currentScore, limit = seriesPoints) {
  if (entries.length === 0) return [];
  let score = currentScore;
  const points = new Array(entries.length + 1);
  for (let i = entries.length - 1; i >= 0; i -= 1) {
    points[i + 1] = { at: Date.parse(entries[i].time), score };
    score -= entries[i].amount;
  }
  points[0] = { at: points[1].at, score: Math.max(0, score) };
  if (points.length <= limit) return points;
  const step = (points.length - 1) / (limit - 1);
  return Array.from({ length: limit }, (_, i) => points[Math.round(i * step)]);
}

// The row for each member of the class in class order, then members who have
// left the roster, under the names their entries carry.
export function totalsRows(members, totals) {
  const empty = { today: 0, week: 0, month: 0, all: 0 };
  const rows = members.map((member) => ({ id: member.id, name: member.name, current: true, ...empty, ...withoutName(totals.get(member.id)) }));
  const listed = new Set(members.map((member) => member.id));
  for (const [id, total] of totals) {
    if (!listed.has(id)) rows.push({ id, current: false, ...total });
  }
  return rows;
}

function withoutName(total) {
  if (!total) return {};
  const { today, week, month, all } = total;
  return { today, week, month, all };
}

export function sortTotals(rows, period) {
  if (!period) return rows;
  return [...rows].sort((a, b) => b[period] - a[period]);
}

export function signed(amount) {
  return amount > 0 ? `+${amount}` : amount < 0 ? `−${-amount}` : '0';
}
// ==== end record book ====

// ==== reasons ====
// The teacher's reason list: trimmed, no blanks, no repeats, at most
// `reasonLimit` reasons of at most `reasonMaxLength` characters.
export function normalizeReasons(value) {
  if (!Array.isArray(value)) return [...defaultReasons];
  const out = [];
  for (const item of value) {
    if (typeof item !== 'string') continue;
    const reason = item.trim();
    if (reason === '' || [...reason].length > reasonMaxLength || out.includes(reason)) continue;
    out.push(reason);
    if (out.length === reasonLimit) break;
  }
  return out;
}

// Why a reason cannot be added, or '' when it can.
export function reasonProblem(reasons, text) {
  const reason = text.trim();
  if (reason === '') return '请输入原因';
  if ([...reason].length > reasonMaxLength) return `原因最多 ${reasonMaxLength} 个字`;
  if (reasons.includes(reason)) return '已有这个原因';
  if (reasons.length >= reasonLimit) return `最多 ${reasonLimit} 个原因`;
  return '';
}
// ==== end reasons ====

// ==== export ====
// Names and reasons a spreadsheet would read as a formula get an apostrophe,
// as in the ranking's CSV.
function csvText(text) {
  const guard = /^\s*[=+@-]/.test(text) ? "'" : '';
  return `"${guard}${text.replaceAll('"', '""')}"`;
}

// 2026-12-21 14:05 in the time's own offset, as the teacher wrote it (and
// as the desktop workbook writes it).
export function exportTime(time) {
  return time.slice(0, 10) + ' ' + time.slice(11, 16);
}

// Newest first, like the workbook's sheet; `entries` are oldest first.
export function recordCsv(entries) {
  const rows = newestFirst(entries, entries.length).map((entry) => [
    exportTime(entry.time), csvText(entry.className), csvText(entry.memberName), entry.amount,
    recordKinds[entry.kind], csvText(entry.reason),
  ].join(','));
  return '\uFEFF时间,班级,姓名,变化,类型,原因\r\n' + rows.join('\r\n');
}

export function recordFileName(className) {
  return `${className}-课堂记录.csv`;
}
// ==== end export ====

// ==== views ====
const svgSpace = 'http://www.w3.org/2000/svg';

function svg(tag, attributes = {}) {
  const element = document.createElementNS(svgSpace, tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
  return element;
}

const periodNames = [['today', '今天'], ['week', '本周'], ['month', '本月'], ['all', '全部']];

// The record view of one class.
//   klass: the class (its members in class order, with scores)
//   record: book.classRecord(klass.id); nowMs: the time the view is drawn for
//   sortBy: '' (class order) or a period key; exportLabel: the export button's text
//   on: { openMember(memberId), sort(period), exportRecord(), editReasons() }
export function recordView({ klass, record, nowMs, sortBy = '', exportLabel = '导出记录', on }) {
  const view = node('div', 'record-view');
  const { totals, picksToday } = periodTotals(record, nowMs);
  const rows = sortTotals(totalsRows(klass.members, totals), sortBy);

  const head = node('div', 'record-head');
  const classTotals = periodNames.map(([key, label]) => {
    let sum = 0;
    for (const row of rows) sum += row[key];
    const pill = node('span', 'record-sum');
    pill.append(node('small', '', label), node('b', '', signed(sum)));
    return pill;
  });
  const picks = node('span', 'record-sum record-picks');
  picks.append(node('small', '', '今日点名'), node('b', '', `${picksToday} 次`));
  const tools = node('span', 'record-tools');
  tools.append(button('原因列表', () => on.editReasons(), 'record-reasons'),
    button(exportLabel, (event) => on.exportRecord(event), 'record-export'));
  head.append(...classTotals, picks, tools);

  view.append(head, totalsTable(rows, sortBy, on), dayChart(dayBuckets(record, nowMs)),
    newestList(newestFirst(record.entries, newestShown)));
  return view;
}

function totalsTable(rows, sortBy, on) {
  const box = node('section', 'record-totals');
  box.setAttribute('aria-label', '成员积分变化');
  const table = node('table', 'totals-table');
  const headRow = node('tr');
  headRow.append(node('th', '', '成员'));
  for (const [key, label] of periodNames) {
    const cell = node('th');
    const sort = button(label, () => on.sort(sortBy === key ? '' : key, key), 'totals-sort');
    sort.dataset.period = key;
    sort.setAttribute('aria-pressed', String(sortBy === key));
    cell.append(sort);
    headRow.append(cell);
  }
  const thead = node('thead');
  thead.append(headRow);
  const tbody = node('tbody');
  const drawRows = (list) => tbody.append(...list.map((row) => totalsRow(row, on)));
  drawRows(rows.slice(0, totalsShown));
  table.append(thead, tbody);
  box.append(table);
  if (rows.length > totalsShown) {
    const more = button(`显示全部 ${rows.length} 位成员`, () => {
      more.remove();
      drawRows(rows.slice(totalsShown));
    }, 'totals-more');
    box.append(more);
  }
  if (rows.length === 0) box.append(node('p', 'record-empty', '还没有成员'));
  return box;
}

function totalsRow(row, on) {
  const line = node('tr', row.current ? '' : 'former');
  const nameCell = node('th');
  nameCell.scope = 'row';
  const name = button(row.name, () => on.openMember(row.id), 'totals-name');
  name.dataset.recordMember = row.id;
  name.setAttribute('aria-label', `${row.name}的记录`);
  nameCell.append(name);
  line.append(nameCell);
  for (const [key] of periodNames) {
    line.append(node('td', row[key] > 0 ? 'gain' : row[key] < 0 ? 'loss' : '', signed(row[key])));
  }
  return line;
}

// CSS bars: the style sheet sizes each by its --share of the tallest day.
function dayChart(days) {
  const box = node('section', 'record-chart');
  box.setAttribute('aria-label', '近 30 天每日积分');
  box.append(node('h3', '', '近 30 天'));
  const bars = node('div', 'day-bars');
  const top = Math.max(1, ...days.map((day) => Math.abs(day.total)));
  for (const [index, day] of days.entries()) {
    const column = node('div', day.total < 0 ? 'day loss' : 'day');
    column.style.setProperty('--share', String(Math.abs(day.total) / top));
    column.title = `${day.date.getMonth() + 1}月${day.date.getDate()}日 ${weekdays[day.date.getDay()]}：${signed(day.total)} 分`;
    column.append(node('span', 'day-value', day.total === 0 ? '' : signed(day.total)), node('i', 'day-bar'));
    // Every fifth day, counted back from today, which is always labelled.
    const label = (days.length - 1 - index) % 5 === 0 ? `${day.date.getMonth() + 1}/${day.date.getDate()}` : '';
    column.append(node('span', 'day-label', label));
    if (day.date.getDay() === 1) column.classList.add('monday');
    bars.append(column);
  }
  box.append(bars);
  return box;
}

// revocable: 撤回 is offered; revoked: '已撤回' or '已撤销' when it was taken back.
function entryLine(entry, { revocable, revoked = '', onRevoke } = {}) {
  const line = node('li', `record-entry kind-${entry.kind}`);
  line.append(
    node('time', 'entry-time', formatTime(Date.parse(entry.time))),
    node('span', 'entry-name', entry.memberName),
    node('b', entry.amount < 0 ? 'entry-amount loss' : 'entry-amount', entry.kind === 'pick' ? '点名' : signed(entry.amount)),
    node('span', 'entry-kind', recordKinds[entry.kind]),
    node('span', 'entry-reason', entry.reason),
  );
  line.querySelector('time').dateTime = entry.time;
  if (onRevoke) {
    if (revoked) line.append(node('span', 'entry-revoked', revoked));
    else if (revocable) {
      const revoke = button('撤回', () => onRevoke(entry), 'entry-revoke');
      revoke.setAttribute('aria-label', `撤回 ${formatTime(Date.parse(entry.time))} ${signed(entry.amount)} 分`);
      line.append(revoke);
    } else line.append(node('span', 'entry-revoked'));
  }
  return line;
}

function newestList(entries) {
  const box = node('section', 'record-newest');
  box.setAttribute('aria-label', '最新记录');
  box.append(node('h3', '', '最新记录'));
  if (entries.length === 0) {
    box.append(node('p', 'record-empty', '还没有记录，加分后会出现在这里。'));
    return box;
  }
  const list = node('ol', 'record-entries');
  list.append(...entries.map((entry) => entryLine(entry)));
  box.append(list);
  return box;
}

// The score line as SVG: time across, score up, drawn into a fixed box that
// the style sheet stretches; the stroke keeps its width.
export function scoreChart(points) {
  const width = 600;
  const height = 160;
  const chart = svg('svg', { viewBox: `0 0 ${width} ${height}`, preserveAspectRatio: 'none', class: 'score-line', role: 'img' });
  if (points.length === 0) return chart;
  const first = points[0].at;
  const span = Math.max(1, points[points.length - 1].at - first);
  // A record that starts later than the member's points may not add up; the
  // line then stays on the axis instead of leaving the box.
  const top = Math.max(1, ...points.map((point) => point.score));
  const x = (point) => (points.length === 1 ? width : ((point.at - first) / span) * width).toFixed(1);
  const y = (point) => (height - 4 - (Math.max(0, point.score) / top) * (height - 8)).toFixed(1);
  // Steps: a score holds until its next change.
  const coords = [];
  for (const [i, point] of points.entries()) {
    if (i > 0) coords.push(`${x(point)},${y(points[i - 1])}`);
    coords.push(`${x(point)},${y(point)}`);
  }
  chart.append(svg('polyline', { points: coords.join(' '), fill: 'none', 'vector-effect': 'non-scaling-stroke' }));
  chart.setAttribute('aria-label', `积分从 ${points[0].score} 到 ${points[points.length - 1].score}`);
  return chart;
}

// The member's dialog content.
//   member: { id, name, score } (score: the current one, or the recorded sum for a member who left)
//   record: the class record; revocable: whether 撤回 is offered (not for a member who left)
//   on: { revoke(entry), close() }
export function memberHistory({ member, record, revocable = true, on }) {
  const entries = record.members.get(member.id)?.entries ?? [];
  const content = node('div', 'member-history');
  const head = node('header');
  const title = node('h2', '', member.name);
  title.id = 'member-history-title';
  head.append(title, node('span', 'history-score', `${member.score} 分`),
    button('×', () => on.close(), 'history-close'));
  head.lastElementChild.setAttribute('aria-label', '关闭');
  content.append(head);

  const points = scoreSeries(entries, member.score);
  const chartBox = node('figure', 'history-chart');
  if (points.length) {
    chartBox.append(scoreChart(points));
    const caption = node('figcaption');
    caption.append(node('span', '', formatTime(points[0].at)), node('span', '', `最高 ${Math.max(...points.map((p) => p.score))} 分`),
      node('span', '', formatTime(points[points.length - 1].at)));
    chartBox.append(caption);
  } else {
    chartBox.append(node('p', 'record-empty', '还没有记录'));
  }
  content.append(chartBox);

  if (entries.length) {
    const shown = newestFirst(entries, memberShown);
    const list = node('ol', 'record-entries history-entries');
    list.append(...shown.map((entry) => {
      const taken = record.undone.has(entry.id) ? '已撤销' : record.revoked.has(entry.id) ? '已撤回' : '';
      return entryLine(entry, {
        revocable: revocable && entryRevocable(record, entry),
        revoked: taken,
        onRevoke: on.revoke,
      });
    }));
    content.append(list);
    if (entries.length > shown.length) {
      content.append(node('p', 'history-more', `共 ${entries.length} 条，显示最近 ${shown.length} 条`));
    }
  }
  return content;
}

// An award can be taken back once, unless the undo button already did.
export function entryRevocable(record, entry) {
  return entry.kind === 'award' && entry.amount > 0 && !record.revoked.has(entry.id) && !record.undone.has(entry.id);
}

// Shows a dialog of the page's own (made once, kept in the body) with new content.
export function showDialog(id, content, { label } = {}) {
  let dialog = document.getElementById(id);
  if (!dialog) {
    dialog = node('dialog', 'record-dialog');
    dialog.id = id;
    document.body.append(dialog);
  }
  if (label) dialog.setAttribute('aria-labelledby', label);
  dialog.replaceChildren(content);
  if (!dialog.open) dialog.showModal();
  return dialog;
}

// The reason chips under an award's notice: one tap chooses a reason for the
// award just made (the caller decides what a tap on the chosen one does).
//   reasons: the list; chosen: the award's reason; on: { choose(reason), edit() }
export function reasonChips({ reasons, chosen = '', on }) {
  const chips = node('div', 'reason-chips');
  chips.setAttribute('role', 'group');
  chips.setAttribute('aria-label', '加分原因');
  for (const reason of reasons) {
    const chip = button(reason, () => on.choose(reason), 'reason-chip');
    chip.setAttribute('aria-pressed', String(reason === chosen));
    chips.append(chip);
  }
  const edit = button('✎', () => on.edit(), 'reason-edit');
  edit.setAttribute('aria-label', '编辑原因列表');
  chips.append(edit);
  return chips;
}

// The reasons editor: add and remove; every change is handed on at once.
//   reasons: the current list; on: { change(list), close() }
export function reasonsEditor({ reasons, on }) {
  let list = [...reasons];
  const content = node('form', 'reasons-editor');
  const head = node('header');
  const title = node('h2', '', '加分原因');
  title.id = 'reasons-title';
  head.append(title, button('×', () => on.close(), 'history-close'));
  head.lastElementChild.setAttribute('aria-label', '关闭');
  const items = node('ul', 'reason-items');
  const field = node('input');
  field.type = 'text';
  field.maxLength = reasonMaxLength;
  field.placeholder = '新的原因';
  field.setAttribute('aria-label', '新的原因');
  const add = node('button', 'reason-add', '添加');
  add.type = 'submit';
  const hint = node('p', 'reason-hint');
  hint.setAttribute('aria-live', 'polite');
  const row = node('div', 'reason-new');
  row.append(field, add);

  function draw() {
    items.replaceChildren(...list.map((reason) => {
      const item = node('li');
      const remove = button('删除', () => {
        list = list.filter((other) => other !== reason);
        on.change(list);
        draw();
        field.focus();
      }, 'reason-remove');
      remove.setAttribute('aria-label', `删除 ${reason}`);
      item.append(node('span', '', reason), remove);
      return item;
    }));
    const full = list.length >= reasonLimit;
    field.disabled = full;
    add.disabled = full;
    hint.textContent = full ? `最多 ${reasonLimit} 个原因` : `${list.length} / ${reasonLimit} 个，每个最多 ${reasonMaxLength} 字`;
  }

  content.addEventListener('submit', (event) => {
    event.preventDefault();
    const problem = reasonProblem(list, field.value);
    if (problem) {
      hint.textContent = problem;
      return;
    }
    list = [...list, field.value.trim()];
    field.value = '';
    on.change(list);
    draw();
    if (!field.disabled) field.focus();
  });
  const done = node('footer');
  done.append(button('完成', () => on.close(), 'reason-done'));
  content.append(head, items, row, hint, done);
  draw();
  return content;
}
// ==== end views ====
