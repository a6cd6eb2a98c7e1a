// The class record beside the board: every award, undo, revoke and pick adds
// one entry per member, saved with the roster in the same write. The record
// view and a member's history read what they show (record-reads.js): the
// stored part once a class's view is first shown, this run's entries from the
// record book. Here too: the reason chips under an award's
// notice, the reasons editor, the record view and a member's history.
import { node, byId, disabling } from './elements.js';
import { createRecordBook, makeEntry, revokeChange, entryRevocable, normalizeReasons, memberShown } from './record.js';
import { createRecordReads } from './record-reads.js';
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

// The record the platform gives the page whole (the browser's own; the
// desktop's stays in the store and is read as it is shown), once at start;
// entries made before it arrives are kept beside it.
async function readWholeRecord() {
  let answer;
  try {
    answer = await platform.loadRecord();
  } catch (error) {
    notice('无法读取课堂记录：' + errorText(error));
    return;
  }
  const { book } = classRecord;
  if (answer.entries.length) book.replaceAll(answer.entries.concat(book.entries.slice()));
  classRecord.ready = true;
  noteUnread(answer);
  if (viewState.view === 'record') renderStage();
}

// Rows the record could not read are said once for each read that found them;
// a damaged table set aside at the start, once a run.
function noteUnread({ skipped = 0, setAside = 0 }) {
  if (skipped > 0) notice(`课堂记录中有 ${skipped} 条无法读取，已跳过。`);
  if (setAside > 0 && !classRecord.setAsideShown) {
    classRecord.setAsideShown = true;
    notice(`课堂记录表已损坏：其中 ${setAside} 条已另存备查（未删除），记录已重新开始。`);
  }
}

// The class's part of the view as stored, read once for its periods.
function readShownRecord(classId, nowMs) {
  classRecord.reads.read(classId, nowMs).then(
    (unread) => {
      noteUnread(unread);
      if (viewState.view === 'record' && classId === board.activeClassId) renderStage();
    },
    (error) => notice('无法读取课堂记录：' + errorText(error)),
  );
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
  const nowMs = Date.now();
  const shown = classRecord.ready ? classRecord.reads.shown(klass.id, nowMs) : null;
  if (!shown) {
    content.replaceChildren(node('p', 'empty-stage', '正在读取课堂记录…'));
    if (classRecord.ready) readShownRecord(klass.id, nowMs);
    return;
  }
  content.replaceChildren(recordView({
    klass,
    shown,
    nowMs,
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
// 显示更早的记录 reads further back, a page at a time.
async function showMemberHistory(memberId, count = memberShown, earlier = null) {
  const klass = activeClass();
  let history;
  try {
    history = await classRecord.reads.member(klass.id, memberId, count, earlier);
  } catch (error) {
    notice('无法读取课堂记录：' + errorText(error));
    return;
  }
  if (activeClass() !== klass) return;
  const { record } = history;
  const member = klass.members.find((candidate) => candidate.id === memberId);
  const recorded = record.members.get(memberId);
  const shown = member ?? { id: memberId, name: recorded?.name ?? '', score: Math.max(0, recorded?.total ?? 0) };
  const dialog = showDialog('member-history', memberHistory({
    member: shown,
    record,
    count: history.shown,
    more: history.more,
    revocable: Boolean(member),
    on: {
      revoke: (entry) => revokeEntry(entry, record),
      close: () => dialog.close(),
      more: () => showMemberHistory(memberId, count + memberShown, history.list),
    },
  }), { label: 'member-history-title' });
  // After 显示更早的记录 the focus stays on it, or on the last entry once all are shown.
  const earlierButton = dialog.querySelector('.history-earlier');
  if (count > memberShown) (earlierButton ?? dialog.querySelector('.history-entries .record-entry:last-child button') ?? dialog.querySelector('.history-close')).focus();
  else dialog.querySelector('.history-close').focus();
}

// Takes back an award (never below zero), saved like an award, and undone by
// the notice's undo button; the dialog closes so that the notice can be used.
function revokeEntry(entry, record) {
  const klass = activeClass();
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
  // An entry's time is a whole second: every entry of this run is at or after it.
  const since = Math.floor(Date.now() / 1000) * 1000;
  classRecord.reads = createRecordReads({ stored: platform, book: classRecord.book, since });
  platform.loadPreference('record.reasons').then(
    (value) => {
      if (value === null) return;
      classRecord.reasons = normalizeReasons(value);
      classRecord.chips = null;
    },
    () => {},
  );
  readWholeRecord();
}
