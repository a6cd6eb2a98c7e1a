// The roster's rules, the same as the host's (host/storage/text_rules.cpp,
// roster_validation.cpp, json_repair.cpp): its limits, the blank rule, code-point counting, the
// normalisation of every roster document that enters the page, and the plan
// of an import. Pure functions: the board, the class record and the picker
// all check text with these, so the page refuses exactly what the host does.
import { isThemeKey } from './catalogue.js';

// What the host stores, it also checks; the page refuses the same documents
// before it changes anything, so a board the page shows is one the host takes.
export const limits = Object.freeze({
  nameLength: 100,            // code points, member and class names
  classMembers: 10000,
  classes: 100,
  members: 20000,             // in all classes together
  score: Number.MAX_SAFE_INTEGER,
});
export const CLASS_FULL = '班级人数超过上限（每班最多 10000 人）';
export const TOO_MANY_CLASSES = '班级数量超过上限（最多 100 个班级）';
export const TOO_MANY_MEMBERS = '成员总数超过上限（最多 20000 人）';

// The host's blank rule: every Unicode White_Space character and the invisible
// U+200B to U+200D, U+2060 and U+FEFF. String.prototype.trim keeps U+0085 and
// the zero-width U+200B to U+200D and U+2060.
const INVISIBLE = '[\\t-\\r \\u0085\\u00a0\\u1680\\u2000-\\u200d\\u2028\\u2029\\u202f\\u205f\\u2060\\u3000\\ufeff]';
const invisibleEdges = new RegExp(`^${INVISIBLE}+|${INVISIBLE}+$`, 'g');

// The host repairs the text it receives: a lone surrogate (half of a
// character, as a cut emoji leaves) becomes U+FFFD. The page checks names as
// the host will store them, so two names the repair makes one are duplicates here too.
const loneSurrogate = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

export function repairText(text) {
  return typeof text === 'string' ? text.replace(loneSurrogate, '\ufffd') : text;
}

// A record with its id and name as the host will store them: the same object
// when the repair changes nothing.
function repairRecord(record) {
  if (!isObject(record)) return record;
  const id = repairText(record.id);
  const name = repairText(record.name);
  return id === record.id && name === record.name ? record : { ...record, id, name };
}

function repairClass(klass) {
  const repaired = repairRecord(klass);
  if (!Array.isArray(repaired?.members)) return repaired;
  const members = repaired.members.map(repairRecord);
  return members.every((member, index) => member === repaired.members[index]) ? repaired : { ...repaired, members };
}

export function trimName(text) {
  return text.replace(invisibleEdges, '');
}

export function hasText(value) {
  return typeof value === 'string' && trimName(value) !== '';
}

// Code points, as the host counts them (a character beyond U+FFFF is one).
export function codePoints(text) {
  let count = 0;
  for (let index = 0; index < text.length; index += 1) {
    // The second half of a surrogate pair continues the character before it.
    const unit = text.charCodeAt(index);
    const continues = unit >= 0xdc00 && unit <= 0xdfff && index > 0
      && text.charCodeAt(index - 1) >= 0xd800 && text.charCodeAt(index - 1) <= 0xdbff;
    if (!continues) count += 1;
  }
  return count;
}

// Non-blank and at most `limit` code points: the host's rule for names, ids and reasons.
export function usableText(value, limit = limits.nameLength) {
  return hasText(value) && (value.length <= limit || codePoints(value) <= limit);
}

export function nameFits(name) {
  return name.length <= limits.nameLength || codePoints(name) <= limits.nameLength;
}

function isObject(value) {
  return value !== null && typeof value === 'object';
}

// What is wrong with a member record, as the restore names it, or null.
function memberFault(member) {
  if (!isObject(member)) return '成员数据格式无效';
  if (!hasText(member.id)) return '成员编号为空';
  if (!hasText(member.name)) return '名字为空';
  if (!nameFits(member.name)) return `名字超过 ${limits.nameLength} 个字`;
  if (!Number.isSafeInteger(member.score) || member.score < 0) return '积分不是有效的非负整数';
  return null;
}

// The class record's fault, with the member it is in when there is one.
function classFault(klass) {
  if (!isObject(klass)) return { rule: '班级数据格式无效' };
  const subject = hasText(klass.name) ? `班级「${shortName(klass.name)}」` : '';
  if (!hasText(klass.id)) return { subject, rule: '班级编号为空' };
  if (!hasText(klass.name)) return { rule: '班级名称为空' };
  if (!nameFits(klass.name)) return { subject, rule: `班级名称超过 ${limits.nameLength} 个字` };
  if (!Array.isArray(klass.members)) return { subject, rule: '成员列表无效' };
  for (const member of klass.members) {
    const rule = memberFault(member);
    if (rule) return { subject: subject + memberSubject(member), rule };
  }
  if (!allDistinct(klass.members, 'id')) return { subject: subject + memberSubject(second(klass.members, 'id')), rule: '成员编号重复' };
  if (!allDistinct(klass.members, 'name')) return { subject: subject + memberSubject(second(klass.members, 'name')), rule: '名字重复' };
  return null;
}

function memberSubject(member) {
  return hasText(member?.name) ? `的成员「${shortName(member.name)}」` : '的一位成员';
}

// The first record whose field an earlier one has already.
function second(records, field) {
  const seen = new Set();
  return records.find((record) => seen.has(record[field]) || !seen.add(record[field]));
}

function allDistinct(records, field) {
  return new Set(records.map((record) => record[field])).size === records.length;
}

// A refusal of the document's data: the message is the rule's group, `detail`
// names the class or member and the rule (what the restore shows).
function dataError(message, subject, rule) {
  return Object.assign(new Error(message), { detail: subject ? `${subject}：${rule}` : rule });
}

// A refusal that names a limit of the store; the restore shows it as it is.
function limitError(message) {
  return Object.assign(new Error(message), { limit: true });
}

// In the host's order: a document's own member list is one class and only its
// size counts; with classes, their count, the members in all, then each class.
function checkLimits(classes, fromMembers) {
  const size = (klass) => (Array.isArray(klass?.members) ? klass.members.length : 0);
  if (!fromMembers) {
    if (classes.length > limits.classes) throw limitError(TOO_MANY_CLASSES);
    const total = classes.reduce((sum, klass) => sum + size(klass), 0);
    if (total > limits.members) throw limitError(TOO_MANY_MEMBERS);
  }
  if (classes.some((klass) => size(klass) > limits.classMembers)) throw limitError(CLASS_FULL);
}

// Every roster document that enters the page (stored data, backups) passes here.
// The class and member records are kept as they are, further fields included.
export function normalizeRoster(value) {
  if (!isObject(value)) throw new Error('备份格式无效');
  const fromMembers = value.classes == null;
  const given = fromMembers ? [{ id: 'default', name: '默认班级', members: value.members }] : value.classes;
  if (!Array.isArray(given) || given.length === 0) throw new Error('缺少班级');
  const classes = given.map(repairClass);
  checkLimits(classes, fromMembers);
  for (const klass of classes) {
    const fault = classFault(klass);
    if (fault) throw dataError('班级或成员数据无效', fault.subject, fault.rule);
  }
  if (!allDistinct(classes, 'id')) throw dataError('包含重复班级', '', '班级编号重复');
  if (!allDistinct(classes, 'name')) {
    throw dataError('包含重复班级', `班级「${shortName(second(classes, 'name').name)}」`, '班级名称重复');
  }
  return {
    classes,
    activeClassId: classes.some((klass) => klass.id === repairText(value.activeClassId))
      ? repairText(value.activeClassId) : classes[0].id,
    mode: isThemeKey(value.mode) ? value.mode : 'farm',
    muted: Boolean(value.muted),
  };
}


const sampleNames = [['林小满', 28], ['周可可', 18], ['陈一诺', 23], ['许小禾', 9],
  ['苏晴', 13], ['江星野', 6], ['陆悠悠', 3], ['顾小舟', 11]];

export function sampleRoster() {
  return {
    members: sampleNames.map(([name, score], index) => ({ id: `demo-${index}`, name, score, demo: true })),
  };
}

export function onlySamples(klass) {
  return klass.members.length > 0 && klass.members.every((member) => member.demo === true);
}

// One name per line (LF or CRLF), trimmed and blank lines dropped by the
// host's white-space rule (trimName), order kept.
export function importNames(text) {
  return text.split(/\r?\n/).map((line) => repairText(trimName(line))).filter((line) => line !== '');
}

// A name as a hint shows it: its first 20 characters, then an ellipsis.
function shortName(name) {
  const characters = Array.from(name);
  return characters.length > 20 ? characters.slice(0, 20).join('') + '…' : name;
}

// What an import would do, from the dialog's inputs; pure so it can be checked directly.
//   chosenId '' means a new class named newName.
export function importPlan({ classes, chosenId, names, newName, replaceChecked }) {
  const creating = chosenId === '';
  const chosen = creating ? null : classes.find((klass) => klass.id === chosenId) ?? null;
  const className = repairText(trimName(newName));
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
  // The store's limits, counted on the board as it would be after the import.
  const kept = chosen && !replacing ? chosen.members.length : 0;
  const othersTotal = classes.reduce((sum, klass) => sum + klass.members.length, 0) - (chosen?.members.length ?? 0);
  const tooLong = names.find((name) => !nameFits(name));

  let refusal = null;
  if (taken) refusal = '已经有这个班级，请从列表选择。';
  else if (!targetName) refusal = '请输入新班级名称。';
  else if (creating && !nameFits(className)) refusal = `班级名称不能超过 ${limits.nameLength} 个字：${shortName(className)}`;
  else if (creating && classes.length >= limits.classes) refusal = TOO_MANY_CLASSES;
  else if (tooLong !== undefined) refusal = `名字不能超过 ${limits.nameLength} 个字：${shortName(tooLong)}`;
  else if (duplicates.length) refusal = '请区分同名成员：' + duplicates.join('、');
  else if (kept + names.length > limits.classMembers) refusal = CLASS_FULL;
  else if (othersTotal + kept + names.length > limits.members) refusal = TOO_MANY_MEMBERS;
  const hint = refusal ?? `准备向「${targetName}」加入 ${names.length} 位成员`
    + (replacing ? '，并替换示例名单。' : '，保留现有成员和积分。');
  const ready = names.length > 0 && refusal === null;
  return { names, chosen, creating, newName: className, samplesOnly, replacing, hint, ready };
}
