// Projection: the stage alone, large, for the class to see. The layout
// switches at once and never fails; native fullscreen follows and may be
// refused or end on its own.
import { byId } from './elements.js';
import { clampPage } from './paging.js';
import { viewState, projection, platform, boardPicker, activeClass } from './state.js';
import { clearEffects } from './effects.js';
import { notice, hideNotice } from './notice.js';
import { changePage } from './stage.js';
import { rosterScroll, restoreRosterScroll } from './roster-view.js';
import { render } from './render.js';

// Completions are reconciled by two tests:
// a refusal speaks only for the session that is still current (identity of the
// position record), and a late success is undone when projection has ended.
function toggleProjection() {
  if (projection.projecting) leaveProjection();
  else enterProjection();
}

function enterProjection() {
  const position = { page: viewState.page, view: viewState.view, scroll: byId('roster-list').scrollTop };
  projection.workspace = position;
  projection.session = position;
  projection.projecting = true;
  clearEffects();
  hideNotice();
  render();
  // Still inside the click: the fullscreen request needs the user gesture.
  enterNativeFullscreen(position);
}

async function enterNativeFullscreen(session) {
  try {
    await platform.fullscreen(true);
  } catch {
    if (projection.session === session) notice('浏览器未允许自动全屏，已进入投屏布局。');
    return;
  }
  if (!projection.projecting) endNativeFullscreen();
}

async function endNativeFullscreen() {
  try {
    await platform.fullscreen(false);
  } catch {
    notice('已恢复操作台，浏览器未结束全屏。');
  }
}

function leaveProjection() {
  projection.session = null;
  restoreWorkspace();
  endNativeFullscreen();
}

function restoreWorkspace() {
  if (!projection.projecting) return;
  projection.projecting = false;
  viewState.view = projection.workspace.view;
  viewState.page = clampPage(projection.workspace.page, activeClass().members.length);
  // The list draws the rows at the offset it is given back.
  rosterScroll.wanted = projection.workspace.scroll;
  render();
  // The list is displayed again only after the redraw, so its scroll can be set now.
  restoreRosterScroll(byId('roster-list'));
  byId('project').focus();
}

// Fullscreen ended without the page asking (the window, or the browser's own
// key); after the page's own request this finds the workspace already back.
function hostLeftFullscreen() {
  projection.session = null;
  restoreWorkspace();
}

function projectionKey(event) {
  if (!projection.projecting) return;
  // Escape closes the picker's result first; the next one leaves projection.
  if (event.key === 'Escape') {
    if (boardPicker.shown()) boardPicker.close();
    else leaveProjection();
    return;
  }
  const target = event.target;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return;
  if (event.key === 'ArrowLeft') changePage(-1);
  else if (event.key === 'ArrowRight') changePage(1);
  // R draws at random; not with a modifier (Ctrl+R reloads) and once per press.
  else if ((event.key === 'r' || event.key === 'R') && !event.repeat
    && !event.ctrlKey && !event.metaKey && !event.altKey) boardPicker.pick();
}

export function attachProjectionHandlers() {
  byId('project').addEventListener('click', toggleProjection);
  document.addEventListener('keydown', projectionKey);
  platform.onFullscreenExit(hostLeftFullscreen);
}
