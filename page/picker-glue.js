// The random picker on the board: it draws from the active class's round
// (picker-board.js) and keeps the rounds through the platform; the board gives
// it the stage, the paging and the selection, so the drawn members get the
// award buttons at once.
import { byId } from './elements.js';
import { createBoardPicker } from './picker-board.js';
import { createPickerAudio } from './picker-sound.js';
import { createGroupSizes, GROUP_SIZES_PREFERENCE } from './picker-store.js';
import { pageOf } from './paging.js';
import { board, viewState, platform, audio, setBoardPicker, activeClass, ranking, savedDocument } from './state.js';
import { errorText } from './platform.js';
import { notice } from './notice.js';
import { renderStage } from './stage.js';
import { render } from './render.js';
import { recordChanges } from './class-record.js';
import { presentClass } from './absence.js';

const pickListeners = [];     // onPick(listener): who hears of every draw; owned by onPick

export function attachPicker() {
  const boardPicker = createBoardPicker({
    head: document.querySelector('.stage-head'),
    footer: document.querySelector('.stage-footer'),
    before: byId('export-ranking'),
    content: byId('stage-content'),
    store: platform.pickerStore(),
    groupSizes: createGroupSizes({
      load: () => platform.loadPreference(GROUP_SIZES_PREFERENCE),
      save: (sizes) => platform.savePreference(GROUP_SIZES_PREFERENCE, sizes),
    }),
    audio: createPickerAudio(audio),
    // The picker draws among the members present today.
    activeClass: () => presentClass(activeClass()),
    showMember: showPickedPage,
    selectMembers: selectPicked,
    onPick: recordPicks,
    // The draw stands on the page; only its keeping failed.
    onSaveError: (error) => notice('点名轮次未保存：' + errorText(error)),
  });
  setBoardPicker(boardPicker);
  boardPicker.setMuted(board.muted);
  boardPicker.classChanged();
}

// The page of the view's order that holds the member; the stage alone is redrawn.
function showPickedPage(memberId) {
  const order = viewState.view === 'rank' ? ranking() : activeClass().members;
  viewState.page = pageOf(order.findIndex((member) => member.id === memberId));
  renderStage();
}

// The drawn members become the selection, on the page of the first of them.
function selectPicked(memberIds) {
  viewState.selected = new Set(memberIds);
  if (memberIds.length) showPickedPage(memberIds[0]);
  render();
}

// Every draw goes into the class record, one entry of kind "pick" (no points)
// per member drawn, stored like an award's entries; listeners hear of them too.
function recordPicks(klass, memberIds) {
  const memberById = new Map(klass.members.map((member) => [member.id, member]));
  const members = memberIds.filter((id) => memberById.has(id)).map((id) => memberById.get(id));
  const entries = recordChanges(klass, members.map((member) => ({ member, amount: 0 })), 'pick');
  if (!platform.saveAward(savedDocument(), entries)) notice('浏览器未保存点名记录');
  if (viewState.view === 'record') renderStage();
  for (const listener of pickListeners) listener(entries);
}

export function onPick(listener) {
  pickListeners.push(listener);
}
