// The controls of the board as a whole: the theme, the sound, the class
// shown and the stage's view; and what a new class shown resets.
import { byId } from './elements.js';
import { board, viewState, award, projection, boardPicker, audio, save } from './state.js';
import { clearEffects } from './effects.js';
import { notice, hideNotice } from './notice.js';
import { render } from './render.js';


// Resets everything that belongs to the class shown: a new class, or a restored board.
export function resetClassView() {
  viewState.selected = new Set();
  award.recent = null;
  viewState.page = 0;
  byId('search').value = '';
  clearEffects();
  // A result on the stage belongs to the class it was drawn from.
  boardPicker?.classChanged();
}

export function selectClass(classId) {
  board.activeClassId = classId;
  hideNotice();
  resetClassView();
}

function chooseTheme(event) {
  if (projection.projecting) return;
  const modeButton = event.currentTarget;
  board.mode = modeButton.dataset.mode;
  const moreModes = byId('more-modes');
  moreModes.open = false;
  if (moreModes.contains(modeButton)) moreModes.querySelector('summary').focus();
  clearEffects();
  if (!save()) notice('浏览器未保存当前模式');
  render();
}

function toggleMute() {
  board.muted = !board.muted;
  audio.setMuted(board.muted);
  boardPicker.setMuted(board.muted);
  if (!save()) notice('浏览器未保存声音设置');
  render();
}

function changeClass(event) {
  selectClass(event.currentTarget.value);
  if (!save()) notice('未保存班级选择。');
  render();
}

function chooseView(event) {
  viewState.view = event.currentTarget.dataset.view;
  viewState.page = 0;
  clearEffects();
  render();
}

export function attachStateHandlers() {
  for (const modeButton of document.querySelectorAll('.modes button[data-mode]')) {
    modeButton.addEventListener('click', chooseTheme);
  }
  byId('mute').addEventListener('click', toggleMute);
  byId('class-select').addEventListener('change', changeClass);
  for (const viewButton of document.querySelectorAll('button[data-view]')) {
    viewButton.addEventListener('click', chooseView);
  }
}
