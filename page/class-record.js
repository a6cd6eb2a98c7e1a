// The class record beside the board: every award, undo, revoke and pick adds
// one entry per member, saved with the roster in the same write. The record of
// a class is read when the class is first shown; entries made before it
// arrives are kept beside it. Here too: the reason chips under an award's
// notice, the reasons editor, the record view and a member's history.
import { node, byId, disabling } from './elements.js';
import { createRecordBook, makeEntry, revokeChange, entryRevocable, normalizeReasons } from './record.js';
import { recordView, memberHistory, showDialog, reasonChips, reasonsEditor } from './record-view.js';
import { board, viewState, award, classRecord, platform, activeClass, savedDocument } from './state.js';
import { errorText } from './platform.js';
import { clearEffects } from './effects.js';
import { notice, awardNotice } from './notice.js';
import { renderStage } from './stage.js';
import { render } from './render.js';

export function recordChanges(klass, changes, kind, extra = {}) {
  const date = new Date();
  const entries = changes.map(({ member, amount }) => makeEntry({ klass, member, amount, kind, date, ...extra }));
  classRecord.book.addAll(entries);
  return entries;
}

export async function readClassRecord(classId) {
  if (classRecord.whole || classRecord.loaded.has(classId) || classRecord.reading.has(classId)) return;
  classRecord.reading.add(classId);
  let answer;
  try {
    answer = await platform.loadRecord(classId);
  } catch (error) {
    notice('无法读取课堂记录：' + errorText(error));
    return;
  } finally {
    classRecord.reading.delete(classId);
  }
  classRecord.loaded.add(classId);
  const { book } = classRecord;
  if (answer.whole) {
    classRecord.whole = true;
    const made = book.entries.slice();
    book.replaceAll(answer.entries.concat(made));
  } else {
    const stored = new Set(answer.entries.map((entry) => entry.id));
    const made = book.classRecord(classId).entries.filter((entry) => !stored.has(entry.id));
    book.replaceClass(classId, answer.entries.concat(made));
  }
  if (answer.skipped > 0) notice(`课堂记录中有 ${answer.skipped} 条无法读取，已跳过。`);
  // Said once a run: every class's answer carries the same count.
  if (answer.setAside > 0 && !classRecord.setAsideShown) {
    classRecord.setAsideShown = true;
    notice(`课堂记录表已损坏：其中 ${answer.setAside} 条已另存备查（未删除），记录已重新开始。`);
  }
  if (viewState.view === 'record' && classId === board.activeClassId) renderStage();
}

// The chips under an award's notice set the reason of that award's entries.
// One set of chips serves every award, so an award adds nothing to the strip.
export function awardReasonChips(klass, entries) {
  classRecord.lastAward = { classId: klass.id, ids: entries.map((entry) => entry.id), reason: '' };
  return shownReasonChips();
}

// The chips (made again only after the list changed), marked for the last award.
function shownReasonChips() {
  classRecord.chips ??= reasonChips({
    reasons: classRecord.reasons,
    on: { choose: chooseReason, edit: openReasonsEditor },
  });
  markChosenReason(classRecord.lastAward?.reason ?? '');
  return classRecord.chips;
}

function markChosenReason(reason) {
  for (const chip of classRecord.chips.querySelectorAll('.reason-chip')) {
    const pressed = String(chip.textContent === reason);
    if (chip.getAttribute('aria-pressed') !== pressed) chip.setAttribute('aria-pressed', pressed);
  }
}

// A tap on the reason already chosen takes it off again.
function chooseReason(tapped) {
  const last = classRecord.lastAward;
  if (!last) return;
  const reason = last.reason === tapped ? '' : tapped;
  last.reason = reason;
  platform.setReason(classRecord.book.setReason(last.classId, last.ids, reason), reason);
  markChosenReason(reason);
  if (viewState.view === 'record') renderStage();
}

function openReasonsEditor() {
  const dialog = showDialog('reasons-dialog', reasonsEditor({
    reasons: classRecord.reasons,
    on: { change: changeReasons, close: () => dialog.close() },
  }), { label: 'reasons-title' });
  dialog.querySelector('input')?.focus();
}

async function changeReasons(list) {
  classRecord.reasons = list;
  classRecord.chips = null;
  if (classRecord.lastAward) byId('toast-reasons').replaceChildren(shownReasonChips());
  if (!(await platform.savePreference('record.reasons', list))) notice('浏览器未保存原因列表');
}

export function renderRecordView(klass) {
  const content = byId('stage-content');
  if (!classRecord.whole && !classRecord.loaded.has(klass.id)) {
    content.replaceChildren(node('p', 'empty-stage', '正在读取课堂记录…'));
    return;
  }
  content.replaceChildren(recordView({
    klass,
    record: classRecord.book.classRecord(klass.id),
    nowMs: Date.now(),
    sortBy: classRecord.sortBy,
    on: {
      openMember: showMemberHistory,
      sort(period, clicked) {
        classRecord.sortBy = period;
        renderStage();
        byId('stage-content').querySelector(`.totals-sort[data-period="${clicked}"]`)?.focus();
      },
      exportRecord: (event) => platform.exportRecord(klass, classRecord.book.classRecord(klass.id).entries,
        disabling(event.currentTarget)),
      editReasons: openReasonsEditor,
    },
  }));
}

// A member's entries, its score line and 撤回 for each award not yet revoked.
// A member who has left the roster shows the entries under its recorded name.
function showMemberHistory(memberId) {
  const klass = activeClass();
  const record = classRecord.book.classRecord(klass.id);
  const member = klass.members.find((candidate) => candidate.id === memberId);
  const recorded = record.members.get(memberId);
  const shown = member ?? { id: memberId, name: recorded?.name ?? '', score: Math.max(0, recorded?.total ?? 0) };
  const dialog = showDialog('member-history', memberHistory({
    member: shown,
    record,
    revocable: Boolean(member),
    on: { revoke: revokeEntry, close: () => dialog.close() },
  }), { label: 'member-history-title' });
  dialog.querySelector('.history-close').focus();
}

// Takes back an award (never below zero), saved like an award, and undone by
// the notice's undo button; the dialog closes so that the notice can be used.
function revokeEntry(entry) {
  const klass = activeClass();
  const record = classRecord.book.classRecord(klass.id);
  const member = klass.members.find((candidate) => candidate.id === entry.memberId);
  if (!member || !entryRevocable(record, entry)) return;
  const before = member.score;
  const change = revokeChange(entry.amount, before);
  award.recent = new Map([[member.id, before]]);
  clearEffects();
  member.score += change;
  const saved = platform.saveAward(savedDocument(),
    recordChanges(klass, [{ member, amount: change }], 'revoke', { revokes: entry.id }));
  byId('member-history')?.close();
  render();
  awardNotice(`已撤回 ${member.name} ${-change} 分（${before} → ${member.score}）`, saved);
}

export function attachRecordHandlers() {
  byId('roster-list').addEventListener('click', (event) => {
    const history = event.target.closest('.history');
    if (history) showMemberHistory(history.dataset.member);
  });
}

export function startRecord() {
  classRecord.book = createRecordBook();
  classRecord.book.limit(platform.recordLimit);
  platform.loadPreference('record.reasons').then(
    (value) => {
      if (value === null) return;
      classRecord.reasons = normalizeReasons(value);
      classRecord.chips = null;
    },
    () => {},
  );
  readClassRecord(board.activeClassId);
}
