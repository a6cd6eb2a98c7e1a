// The rules of changing the classes and their members: renaming and removing
// a class or members, moving members with their scores to another class, and
// a new term (every score of a class back to 0). Pure functions over a
// roster document: each gives the document after the change, or the reason it
// is refused. Names follow the roster's own rules (roster-rules.js), and the
// document after the change passes normalizeRoster, so the page never sends a
// document the host refuses.
import { CLASS_FULL, hasText, nameFits, limits, normalizeRoster, repairText, trimName } from './roster-rules.js';

export const changeMessages = Object.freeze({
  blankName: '名称不能为空',
  longName: `名称不能超过 ${limits.nameLength} 个字`,
  classTaken: '已经有这个班级名称',
  memberTaken: '本班已有同名成员：',
  targetTaken: '目标班级已有同名成员：',
  lastClass: '至少保留一个班级',
  noMembers: '请先在名单中勾选成员',
  sameClass: '请选择另一个班级',
  noClass: '找不到所选班级',
});

// A name as it is stored: the roster's blank rule trimmed off both ends, half
// characters repaired as the host repairs them.
export function storedName(text) {
  return repairText(trimName(String(text ?? '')));
}

function nameProblem(name) {
  if (!hasText(name)) return changeMessages.blankName;
  if (!nameFits(name)) return changeMessages.longName;
  return null;
}

// The document with `classes` in place of its own; the roster's checks have the last word.
function withClasses(roster, classes, activeClassId = roster.activeClassId) {
  const next = { ...roster, classes, activeClassId };
  try {
    normalizeRoster(next);
  } catch (error) {
    return { problem: error.detail ? `${error.message}：${error.detail}` : error.message };
  }
  return { roster: next };
}

function replaceClass(roster, klass) {
  return roster.classes.map((candidate) => (candidate.id === klass.id ? klass : candidate));
}

function findClass(roster, classId) {
  return roster.classes.find((klass) => klass.id === classId) ?? null;
}

// -> { roster, name } | { problem }
export function renameClass(roster, classId, text) {
  const klass = findClass(roster, classId);
  if (!klass) return { problem: changeMessages.noClass };
  const name = storedName(text);
  const problem = nameProblem(name);
  if (problem) return { problem };
  if (roster.classes.some((other) => other.id !== classId && other.name === name)) return { problem: changeMessages.classTaken };
  return { ...withClasses(roster, replaceClass(roster, { ...klass, name })), name };
}

// What the teacher confirms before a class goes.
export function classRemoval(klass) {
  const points = klass.members.reduce((sum, member) => sum + member.score, 0);
  return { members: klass.members.length, points,
    question: `删除班级「${klass.name}」？其中 ${klass.members.length} 名成员和共 ${points} 分将一起删除，课堂记录会保留。` };
}

// The class shown next is the one after it (or before it, for the last).
// -> { roster } | { problem }
export function removeClass(roster, classId) {
  const at = roster.classes.findIndex((klass) => klass.id === classId);
  if (at < 0) return { problem: changeMessages.noClass };
  if (roster.classes.length === 1) return { problem: changeMessages.lastClass };
  const classes = roster.classes.filter((klass) => klass.id !== classId);
  const active = roster.activeClassId === classId ? classes[Math.min(at, classes.length - 1)].id : roster.activeClassId;
  return withClasses(roster, classes, active);
}

// -> { roster, name } | { problem }
export function renameMember(roster, classId, memberId, text) {
  const klass = findClass(roster, classId);
  const member = klass?.members.find((candidate) => candidate.id === memberId);
  if (!member) return { problem: changeMessages.noMembers };
  const name = storedName(text);
  const problem = nameProblem(name);
  if (problem) return { problem };
  if (klass.members.some((other) => other.id !== memberId && other.name === name)) {
    return { problem: changeMessages.memberTaken + name };
  }
  const members = klass.members.map((candidate) => (candidate.id === memberId ? { ...candidate, name } : candidate));
  return { ...withClasses(roster, replaceClass(roster, { ...klass, members })), name };
}

// -> { roster, removed: [members] } | { problem }
export function removeMembers(roster, classId, ids) {
  const klass = findClass(roster, classId);
  const wanted = new Set(ids);
  const removed = klass?.members.filter((member) => wanted.has(member.id)) ?? [];
  if (!removed.length) return { problem: changeMessages.noMembers };
  const members = klass.members.filter((member) => !wanted.has(member.id));
  return { ...withClasses(roster, replaceClass(roster, { ...klass, members })), removed };
}

// The members keep their ids and scores and join the end of the other class,
// in their order. -> { roster, moved: [members] } | { problem }
export function moveMembers(roster, fromId, toId, ids) {
  const from = findClass(roster, fromId);
  const to = findClass(roster, toId);
  if (!from || !to) return { problem: changeMessages.noClass };
  if (from.id === to.id) return { problem: changeMessages.sameClass };
  const wanted = new Set(ids);
  const moved = from.members.filter((member) => wanted.has(member.id));
  if (!moved.length) return { problem: changeMessages.noMembers };
  const taken = new Set(to.members.map((member) => member.name));
  const clashes = moved.filter((member) => taken.has(member.name)).map((member) => member.name);
  if (clashes.length) return { problem: changeMessages.targetTaken + clashes.join('、') };
  if (to.members.length + moved.length > limits.classMembers) return { problem: CLASS_FULL };
  const classes = roster.classes.map((klass) => {
    if (klass.id === from.id) return { ...from, members: from.members.filter((member) => !wanted.has(member.id)) };
    if (klass.id === to.id) return { ...to, members: [...to.members, ...moved] };
    return klass;
  });
  return { ...withClasses(roster, classes), moved };
}

// A new term: every score of the class back to 0. -> { roster, changes: [{ member, amount }] } | { problem }
export function resetScores(roster, classId) {
  const klass = findClass(roster, classId);
  if (!klass) return { problem: changeMessages.noClass };
  const changes = [];
  const members = klass.members.map((member) => {
    if (member.score === 0) return member;
    const reset = { ...member, score: 0 };
    changes.push({ member: reset, amount: -member.score });
    return reset;
  });
  return { ...withClasses(roster, replaceClass(roster, { ...klass, members })), changes };
}
