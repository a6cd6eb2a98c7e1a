// Managing the classes and their members from the board: the dialog opened by
// 管理, each change applied to the board, saved like an award (its entries,
// for a new term, in the same write) and taken back whole by the notice's 撤销.
// The rules are class-changes.js; the dialog's content class-manage-view.js.
import { byId, node } from './elements.js';
import {
  classRemoval, moveMembers, removeClass, removeMembers, renameClass, renameMember, resetScores,
} from './class-changes.js';
import { manageView, showManageProblem } from './class-manage-view.js';
import { normalizeRoster } from './roster-rules.js';
import {
  board, viewState, award, platform, groupKeeper, activeClass, setBoard, savedDocument,
} from './state.js';
import { clearEffects } from './effects.js';
import { stageFirst } from './paint.js';
import { notice, awardNotice } from './notice.js';
import { render } from './render.js';
import { resetClassView } from './board-controls.js';
import { recordChanges } from './class-record.js';
import { absentIds, showAbsent } from './absence.js';

// The change the notice's undo takes back while its notice shows; owned here.
const lastChange = {
  undo: null, // { text, roster, book, undoEntries() } or null
};

function dialog() {
  let element = byId('manage-dialog');
  if (!element) {
    element = node('dialog', 'record-dialog manage-dialog');
    element.id = 'manage-dialog';
    element.setAttribute('aria-labelledby', 'manage-title');
    document.body.append(element);
  }
  return element;
}

function selectedMembers(klass) {
  return klass.members.filter((member) => viewState.selected.has(member.id));
}

export function openManage() {
  const klass = activeClass();
  const element = dialog();
  element.replaceChildren(manageView({
    classes: board.classes,
    klass,
    selected: selectedMembers(klass),
    absent: absentIds(),
    on: {
      renameClass: (name) => {
        const result = renameClass(savedDocument(), klass.id, name);
        apply(result, () => `已将班级「${klass.name}」改名为「${result.name}」`);
      },
      removeClass() {
        const { question } = classRemoval(klass);
        if (board.classes.length === 1 || !window.confirm(question)) {
          if (board.classes.length === 1) showManageProblem(element, '至少保留一个班级');
          return;
        }
        apply(removeClass(savedDocument(), klass.id), () => `已删除班级「${klass.name}」`);
      },
      newTerm() {
        const points = klass.members.reduce((sum, member) => sum + member.score, 0);
        if (!window.confirm(`开始新学期：把「${klass.name}」${klass.members.length} 名成员的积分（共 ${points} 分）清零？课堂记录会保留。`)) return;
        const result = resetScores(savedDocument(), klass.id);
        apply(result, () => `「${klass.name}」已开始新学期，积分已清零`, { kind: 'reset', changes: result.changes });
      },
      renameMember: (name) => {
        const [member] = selectedMembers(klass);
        const result = renameMember(savedDocument(), klass.id, member.id, name);
        apply(result, () => `已将「${member.name}」改名为「${result.name}」`);
      },
      moveMembers: (classId) => {
        const target = board.classes.find((other) => other.id === classId);
        const result = moveMembers(savedDocument(), klass.id, classId, [...viewState.selected]);
        apply(result, () => phrase(result.moved, '已将', `移到「${target.name}」（积分随人）`));
      },
      removeMembers() {
        const chosen = selectedMembers(klass);
        const points = chosen.reduce((sum, member) => sum + member.score, 0);
        if (!window.confirm(phrase(chosen, '删除', `（共 ${points} 分）？课堂记录会保留。`))) return;
        const result = removeMembers(savedDocument(), klass.id, chosen.map((member) => member.id));
        apply(result, () => phrase(result.removed, '已删除', ''));
      },
      markAbsent(absent) {
        const chosen = selectedMembers(klass);
        const text = absent ? phrase(chosen, '已标记', '今天缺勤') : phrase(chosen, '已取消', '的缺勤');
        apply({ roster: savedDocument() }, () => text, { absent: { ids: chosen.map((member) => member.id), absent } });
      },
      close: () => element.close(),
    },
  }));
  if (!element.open) element.showModal();
}

// 「乙」 for one member, a count for more: '已删除「乙」', '已删除 2 名成员'.
function phrase(members, before, after) {
  return members.length === 1 ? `${before}「${members[0].name}」${after}` : `${before} ${members.length} 名成员${after}`;
}

// One change, one step: the board before it is kept for the notice's undo,
// the document after it is saved like an award, with the entries of a new term.
// `absent`: { ids, absent } marks those members absent today, or present again.
function apply(result, message, { kind = '', changes = [], absent = null } = {}) {
  const element = dialog();
  if (result.problem) {
    showManageProblem(element, result.problem);
    return;
  }
  const before = { roster: JSON.parse(JSON.stringify(savedDocument())), book: structuredClone(groupKeeper.book(board)) };
  const shownBefore = board.activeClassId;
  const text = message();
  element.close();
  stageFirst(() => {
    setBoard({ ...board, ...result.roster });
    // The notice's undo now takes this change back, not the award before it.
    award.recent = null;
    clearEffects();
    if (board.activeClassId !== shownBefore) resetClassView();
    else keepSelectionOf(activeClass());
    if (absent) markAbsent(absent);
    const entries = kind ? recordChanges(activeClass(), changes, kind) : [];
    const saved = platform.saveAward(savedDocument(), entries);
    render();
    showAbsent();
    awardNotice(text, saved);
    lastChange.undo = {
      text,
      before,
      undoEntries: () => (kind ? recordChanges(activeClass(), changes.map(({ member, amount }) => ({ member, amount: -amount })), 'undo') : []),
    };
  });
}

function markAbsent({ ids, absent }) {
  const book = groupKeeper.book(board);
  const members = book.absent.members.filter((id) => !ids.includes(id));
  if (absent) members.push(...ids);
  groupKeeper.replace({ ...book, absent: { ...book.absent, members } });
}

function keepSelectionOf(klass) {
  const ids = new Set(klass.members.map((member) => member.id));
  viewState.selected = new Set([...viewState.selected].filter((id) => ids.has(id)));
}

// The notice's undo, when the notice shown is this change's: the board and
// the groups as they were, saved like an undo.
function undoChange() {
  const change = lastChange.undo;
  const shown = byId('toast-text').textContent;
  if (!change || award.recent || byId('toast').hidden || !shown.startsWith(change.text)) return;
  lastChange.undo = null;
  const shownBefore = board.activeClassId;
  setBoard(normalizeRoster(change.before.roster));
  groupKeeper.replace(change.before.book);
  clearEffects();
  if (board.activeClassId !== shownBefore) resetClassView();
  else keepSelectionOf(activeClass());
  const saved = platform.saveAward(savedDocument(), change.undoEntries());
  render();
  showAbsent();
  notice('已撤销：' + change.text + (saved ? '' : ' · 浏览器未保存'));
}

export function attachManageHandlers() {
  byId('manage').addEventListener('click', openManage);
  byId('undo').addEventListener('click', () => stageFirst(undoChange));
}
