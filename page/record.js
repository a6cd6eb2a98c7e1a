// The class record: one entry per member for every change of a score (award,
// undo, revoke) and every pick, kept beside the roster, never inside it. The
// rules are pure functions over entries; the record book indexes entries per
// class so that an award adds to running totals instead of rescanning the
// record; the views are in record-view.js. Text is checked by the roster's
// rules, as the host checks it (host/storage/record_validation.cpp).

import { trimName, codePoints, usableText } from './roster-rules.js';
import { csvText } from './scoring.js';

// ==== entries ====
export const recordKinds = Object.freeze({ award: '加分', undo: '撤销', revoke: '撤回', pick: '点名' });
export const defaultReasons = Object.freeze(['积极发言', '认真完成作业', '帮助同学', '遵守纪律']);
export const recordCap = 20000;     // entries the browser keeps
export const reasonMaxLength = 100; // code points of an entry's ids, names and reason, as the host's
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

// The sign each kind's amount must have: an award gives, a revoke takes back,
// an undo goes either way (it takes back an award or a revoke), a pick is 0.
const amountFits = Object.freeze({
  award: (amount) => amount >= 0,
  undo: () => true,
  revoke: (amount) => amount <= 0,
  pick: (amount) => amount === 0,
});

// The host's rule for an entry: ids and names not blank and at most
// reasonMaxLength code points, the amount's sign by kind, a revoke naming
// what it takes back and no other entry naming anything.
export function validEntry(row) {
  return row !== null && typeof row === 'object' && !Array.isArray(row)
    && usableText(row.id, reasonMaxLength) && typeof row.time === 'string' && isoTime.test(row.time)
    && Number.isFinite(Date.parse(row.time))
    && usableText(row.classId, reasonMaxLength) && usableText(row.className, reasonMaxLength)
    && usableText(row.memberId, reasonMaxLength) && usableText(row.memberName, reasonMaxLength)
    && Number.isSafeInteger(row.amount) && Object.hasOwn(recordKinds, row.kind) && amountFits[row.kind](row.amount)
    && typeof row.reason === 'string' && codePoints(row.reason) <= reasonMaxLength
    && (row.kind === 'revoke' ? usableText(row.revokes, reasonMaxLength) : row.revokes == null);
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
export const weekdays = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];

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

// The class's net points on each of the last `count` days, oldest first, from
// net points by day key.
export function dayBuckets(days, nowMs, count = chartDays) {
  return lastDays(nowMs, count).map(({ key, date }) => ({ key, date, total: days.get(key) ?? 0 }));
}

// The size the chart's bars are measured against. One big day (an award to
// the whole class) would squash every other day into a sliver: when the
// biggest days stand more than `outlier` times above the next, the next one
// sets the scale (with some headroom) and the days above it are drawn capped
// and marked. At most `maxCapped` days are capped; one day alone sets its own.
export function chartScale(totals, { outlier = 2.5, headroom = 1.25, maxCapped = 3 } = {}) {
  const sizes = totals.map(Math.abs).filter((size) => size > 0).sort((a, b) => b - a);
  if (sizes.length === 0) return 1;
  for (let i = 0; i < Math.min(maxCapped, sizes.length - 1); i += 1) {
    if (sizes[i] > outlier * sizes[i + 1]) return Math.ceil(sizes[i + 1] * headroom);
  }
  return sizes[0];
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
// An award can be taken back once, unless the undo button already did.
export function entryRevocable(record, entry) {
  return entry.kind === 'award' && entry.amount > 0 && !record.revoked.has(entry.id) && !record.undone.has(entry.id);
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
    const reason = trimName(item);
    if (reason === '' || codePoints(reason) > reasonMaxLength || out.includes(reason)) continue;
    out.push(reason);
    if (out.length === reasonLimit) break;
  }
  return out;
}

// Why a reason cannot be added, or '' when it can.
export function reasonProblem(reasons, text) {
  const reason = trimName(text);
  if (reason === '') return '请输入原因';
  if (codePoints(reason) > reasonMaxLength) return `原因最多 ${reasonMaxLength} 个字`;
  if (reasons.includes(reason)) return '已有这个原因';
  if (reasons.length >= reasonLimit) return `最多 ${reasonLimit} 个原因`;
  return '';
}
// ==== end reasons ====

// ==== export ====
// Names and reasons a spreadsheet would read as a formula get an apostrophe
// (csvText), as in the ranking's CSV.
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
