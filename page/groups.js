// The class groups' rules, the same as the host's (host/storage/group_codec.cpp):
// the book of groups and today's absences, its limits and messages, the
// local day an absence belongs to, and the book as it may stand beside a
// roster. Pure functions; names are checked by the roster's own blank rule and
// code-point count (roster-rules.js).
import { codePoints, hasText, repairText } from './roster-rules.js';

export const groupLimits = Object.freeze({
  nameLength: 20, // code points
  classGroups: 20,
  idLength: 100,
});

export const groupMessages = Object.freeze({
  idInvalid: '小组编号无效：',
  nameInvalid: '小组名称须为 1 到 20 个字：',
  nameTaken: '小组名称重复：',
  colorInvalid: '小组颜色无效：',
  tooMany: '小组数量超过上限（每班最多 20 个小组）',
  classInvalid: '小组所属的班级不存在：',
  memberInvalid: '小组成员不在该班级或已在其他小组：',
  dayInvalid: '缺勤日期无效：',
  absentInvalid: '缺勤成员无效：',
});

// The colours a new group takes in turn; any "#rrggbb" is stored.
export const groupColors = Object.freeze([
  '#e05a47', '#3b7dd8', '#3aa655', '#e0a32e', '#8e5bd0', '#1aa3a3', '#d45896', '#7a8a2e',
]);

const colorPattern = /^#[0-9a-fA-F]{6}$/;
const dayPattern = /^(\d{4})-(\d{2})-(\d{2})$/;

// The local calendar day of `date` as "YYYY-MM-DD": an absence lasts until
// the local midnight after it.
export function localDay(date = new Date()) {
  const pad = (value) => String(value).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function isDay(text) {
  const match = typeof text === 'string' && dayPattern.exec(text);
  if (!match) return false;
  const [year, month, day] = match.slice(1).map(Number);
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

export function emptyBook(day = localDay()) {
  return { groups: [], absent: { day, members: [] } };
}

export function groupNameProblem(name) {
  return hasText(name) && codePoints(name) <= groupLimits.nameLength ? null : groupMessages.nameInvalid + name;
}

const usableId = (id) => hasText(id) && codePoints(id) <= groupLimits.idLength;
const isText = (value) => typeof value === 'string';

// Each member id of the roster and its class id.
function classOfMembers(roster) {
  const classOf = new Map();
  for (const klass of roster.classes) for (const member of klass.members) classOf.set(member.id, klass.id);
  return classOf;
}

// The host's checks, in its order: the first fault's message, or null.
export function bookProblem(book, roster) {
  const classOf = classOfMembers(roster);
  const perClass = new Map(roster.classes.map((klass) => [klass.id, 0]));
  const ids = new Set();
  const names = new Set();
  const grouped = new Set();
  for (const group of book.groups) {
    if (!usableId(group.id) || ids.has(group.id)) return groupMessages.idInvalid + group.id;
    ids.add(group.id);
    const nameProblem = groupNameProblem(group.name);
    if (nameProblem) return nameProblem;
    if (!colorPattern.test(group.color)) return groupMessages.colorInvalid + group.color;
    if (!perClass.has(group.classId)) return groupMessages.classInvalid + group.classId;
    perClass.set(group.classId, perClass.get(group.classId) + 1);
    if (perClass.get(group.classId) > groupLimits.classGroups) return groupMessages.tooMany;
    const key = group.classId + '\n' + group.name;
    if (names.has(key)) return groupMessages.nameTaken + group.name;
    names.add(key);
    for (const id of group.members) {
      if (classOf.get(id) !== group.classId || grouped.has(id)) return groupMessages.memberInvalid + id;
      grouped.add(id);
    }
  }
  if (!isDay(book.absent.day)) return groupMessages.dayInvalid + book.absent.day;
  const absent = new Set();
  for (const id of book.absent.members) {
    if (!classOf.has(id) || absent.has(id)) return groupMessages.absentInvalid + id;
    absent.add(id);
  }
  return null;
}

// A book as it may stand beside `roster` on `day`, from anything stored or
// received: what no longer reads as a group, a member's place or an absence
// is left out and counted in `skipped`; what the roster no longer holds (a
// member removed or moved to another class, a class removed) is left out in
// silence, as the board simply no longer has it; absences of another day
// are over. A group's members are listed in class order. The result always
// passes bookProblem.
export function normalizeBook(value, roster, day = localDay()) {
  const classOf = classOfMembers(roster);
  const classIds = new Set(roster.classes.map((klass) => klass.id));
  const book = emptyBook(day);
  let skipped = 0;
  const perClass = new Map();
  const ids = new Set();
  const names = new Set();
  const grouped = new Set();
  const groups = Array.isArray(value?.groups) ? value.groups : [];
  for (const raw of groups) {
    const readable = raw !== null && typeof raw === 'object' && isText(raw.id) && isText(raw.classId)
      && isText(raw.name) && isText(raw.color) && Array.isArray(raw.members);
    const group = readable && { id: repairText(raw.id), classId: repairText(raw.classId), name: repairText(raw.name),
      color: raw.color, members: [] };
    const key = group && group.classId + '\n' + group.name;
    if (!group || !usableId(group.id) || ids.has(group.id) || groupNameProblem(group.name)
      || !colorPattern.test(group.color) || (perClass.get(group.classId) ?? 0) >= groupLimits.classGroups
      || names.has(key)) {
      skipped += 1;
      continue;
    }
    if (!classIds.has(group.classId)) continue;
    ids.add(group.id);
    names.add(key);
    perClass.set(group.classId, (perClass.get(group.classId) ?? 0) + 1);
    for (const id of raw.members) {
      if (!isText(id)) skipped += 1;
      else if (classOf.get(id) === group.classId && !grouped.has(id)) {
        grouped.add(id);
        group.members.push(id);
      }
    }
    book.groups.push(group);
  }
  // A group lists its members in class order, whatever order they were stored in.
  const order = new Map();
  for (const klass of roster.classes) klass.members.forEach((member, index) => order.set(member.id, index));
  for (const group of book.groups) group.members.sort((a, b) => order.get(a) - order.get(b));
  if (value?.absent?.day === day && Array.isArray(value.absent.members)) {
    const absent = new Set();
    for (const id of value.absent.members) {
      if (!isText(id)) skipped += 1;
      else if (classOf.has(id) && !absent.has(id)) {
        absent.add(id);
        book.absent.members.push(id);
      }
    }
  }
  return { book, skipped };
}

// The book as the host keeps it, for comparing one write with the last stored.
export function bookText(book) {
  return JSON.stringify({
    groups: book.groups.map(({ id, classId, name, color, members }) => ({ id, classId, name, color, members })),
    absent: { day: book.absent.day, members: book.absent.members },
  });
}
