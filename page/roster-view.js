// The roster panel's list: the members of the active class that the search
// finds, drawn as a window of rows around the scroll offset (only the rows in
// view and a margin are in the document), each row kept by the keyed redraw.
import { node, byId, setText } from './elements.js';
import { drawMembers, drawnLook, noteDrawnLook } from './keyed.js';
import { onlySamples } from './roster-rules.js';
import { viewState, activeClass } from './state.js';
import { settleOutside } from './paint.js';

function searchText() {
  return byId('search').value.trim().toLocaleLowerCase();
}

export function filteredMembers() {
  const text = searchText();
  const members = activeClass().members;
  if (!text) return members.slice();
  return members.filter((member) => member.name.toLocaleLowerCase().includes(text));
}

// The first code point, so a character outside the BMP is kept whole.
function avatarText(name) {
  return String.fromCodePoint(name.codePointAt(0));
}

// The list's scroll offset as the user left it (`wanted`) and as the last
// redraw that replaced rows left it (`shown`, which may be clamped: a search
// that finds few rows). Only a scroll to somewhere else is the user's: the
// list keeps `wanted` across a search that narrows and widens again.
// Owned by the functions below; projection.js gives `wanted` back after projecting.
export const rosterScroll = { wanted: 0, shown: 0 };

// The list draws only the rows in view and `overscan` rows either side; the
// rows above and below that window are spaced out by the padding of the rows'
// box (--rows-above, --rows-below, in rows of the style sheet's fixed
// --roster-row-height). The window follows `rosterScroll.wanted` and the
// window's height, so a redraw never reads layout; a scroll that reaches the
// window's edge redraws the list in the next frame.
const rosterWindow = {       // owned by renderRoster and redrawRosterWindow
  rowHeight: 0,               // CSS px, read from the style sheet once
  overscan: 20,               // rows drawn beyond the view on each side
  start: 0,                   // the first row drawn (index into the visible members)
  end: 0,                     // one past the last row drawn
  count: 0,                   // the visible members
  frame: 0,                   // the requested frame that redraws the window, or 0
};

function rosterRowHeight(list) {
  if (!rosterWindow.rowHeight) {
    const height = parseFloat(getComputedStyle(list).getPropertyValue('--roster-row-height'));
    rosterWindow.rowHeight = height > 0 ? height : 48;
  }
  return rosterWindow.rowHeight;
}

// The rows to draw for `count` visible members with the list scrolled to
// `top`. The window's height bounds the list's, so it covers the list's view.
function rosterRange(count, top, rowHeight, viewHeight, overscan) {
  const size = Math.ceil(viewHeight / rowHeight) + 2 * overscan;
  const start = Math.max(0, Math.min(Math.floor(top / rowHeight) - overscan, count - size));
  return { start, end: Math.min(count, start + size) };
}

// Whether the rows in view at `top` are all drawn, with a margin left.
function rosterWindowHolds(top) {
  const rowHeight = rosterWindow.rowHeight || 48;
  const first = Math.floor(top / rowHeight);
  const last = Math.ceil((top + window.innerHeight) / rowHeight);
  const margin = rosterWindow.overscan / 2;
  return (rosterWindow.start === 0 || first - margin >= rosterWindow.start)
    && (rosterWindow.end === rosterWindow.count || last + margin <= rosterWindow.end);
}

export function noteRosterScroll(event) {
  const top = event.currentTarget.scrollTop;
  if (top === rosterScroll.shown) return;
  rosterScroll.wanted = top;
  rosterScroll.shown = top;
  if (!rosterWindowHolds(top)) redrawRosterWindow();
}

// One redraw per frame however many scroll (or resize) events come first.
function redrawRosterWindow() {
  if (rosterWindow.frame) return;
  rosterWindow.frame = requestAnimationFrame(() => {
    rosterWindow.frame = 0;
    renderRoster({ scrolled: true });
  });
}

// The style sheet's row height changes with the window's height: read it
// again after a resize, and draw the window of rows anew.
export function rosterResized() {
  rosterWindow.rowHeight = 0;
  redrawRosterWindow();
}

// Scrolls the list the least that shows the member's row whole, as after a
// click on a row the list's edge cuts (nothing when it is whole already).
export function keepRowInView(memberId) {
  const list = byId('roster-list');
  const index = filteredMembers().findIndex((member) => member.id === memberId);
  if (index < 0) return;
  const rowHeight = rosterRowHeight(list);
  const top = index * rowHeight;
  const wanted = Math.min(top, Math.max(list.scrollTop, top + rowHeight - list.clientHeight));
  if (wanted === list.scrollTop) return;
  list.scrollTop = wanted;
  rosterScroll.wanted = list.scrollTop;
  rosterScroll.shown = list.scrollTop;
  if (!rosterWindowHolds(list.scrollTop)) redrawRosterWindow();
}

// Puts the offset back after rows were replaced or removed. Only then: the
// write forces a layout, and an award, which patches rows in place, must not.
export function restoreRosterScroll(list) {
  list.scrollTop = rosterScroll.wanted;
  rosterScroll.shown = list.scrollTop;
}

// The roster panel. `scrolled`: the window follows a scroll the list has made
// itself, so its offset is already right (and writing it would stop a smooth
// scroll midway).
export function renderRoster({ scrolled = false } = {}) {
  const list = byId('roster-list');
  const klass = activeClass();
  const visible = filteredMembers();

  const chosenVisible = visible.filter((member) => viewState.selected.has(member.id)).length;
  const selectAll = byId('select-all');
  selectAll.disabled = visible.length === 0;
  selectAll.checked = visible.length > 0 && chosenVisible === visible.length;
  selectAll.indeterminate = chosenVisible > 0 && chosenVisible < visible.length;

  setText(byId('selection-label'), viewState.selected.size ? `已选 ${viewState.selected.size} 人` : '全选');
  setText(byId('roster-count'), `${onlySamples(klass) ? '示例名单 · ' : ''}${klass.members.length} 人`);
  settleOutside(byId('selection-label'));

  rosterWindow.count = visible.length;
  if (visible.length === 0) {
    rosterWindow.start = 0;
    rosterWindow.end = 0;
    if (!list.firstElementChild?.matches('.empty-list')) {
      list.replaceChildren(node('p', 'empty-list', '没有匹配的成员'));
      restoreRosterScroll(list);
    }
    return;
  }
  let box = list.firstElementChild;
  let replaced = false;
  if (!box?.matches('.roster-rows')) {
    box = node('div', 'roster-rows');
    list.replaceChildren(box);
    replaced = true;
  }
  const { start, end } = rosterRange(visible.length, rosterScroll.wanted, rosterRowHeight(list),
    window.innerHeight, rosterWindow.overscan);
  rosterWindow.start = start;
  rosterWindow.end = end;
  setRowSpace(box, '--rows-above', start);
  setRowSpace(box, '--rows-below', visible.length - end);

  // The avatar colour follows the member's place in the class, not in the search result.
  const searching = visible.length !== klass.members.length;
  const place = searching ? new Map(klass.members.map((member, index) => [member, index])) : null;
  const rows = visible.slice(start, end).map((member, offset) =>
    ({ id: member.id, member, index: searching ? place.get(member) : start + offset }));
  replaced = drawMembers(box, rows, {
    look: rosterRowLook,
    draw: ({ member, index }) => rosterRow(member, index),
    patch: patchRosterRow,
  }) || replaced;
  if (replaced && !scrolled) restoreRosterScroll(list);
}

// An award's new scores in the rows drawn, in the frame that shows the award
// on the stage (render() while the panels wait, where the window paints in
// software). Each row is laid out alone right after its change, as in the
// panels' frame: two rows, or a row and the stage, in one layout lay out the
// page grid, and the frame is then the whole window. The rest of the row (the
// selection) is drawn with the panels; the keyed redraw then finds the score
// already shown.
// An award to more rows than `earlyRows` (the whole class at once) leaves
// them all to the panels' frame: its stage frame is the whole stage anyway.
// With them in it (a layout in the click for each of up to 60 rows drawn),
// the whole class at 1000 members showed 360 ms after the click, where it
// had shown in 220 (bench/window/run.mjs, one run, a loaded machine).
const earlyRows = 4;

export function showRosterScores() {
  const box = byId('roster-list').firstElementChild;
  if (!box?.matches('.roster-rows')) return;
  const members = new Map(activeClass().members.map((member) => [member.id, member]));
  const changed = [];
  for (const row of box.children) {
    const look = drawnLook(row);
    const member = look && members.get(look.id);
    if (member && member.score !== look.score) changed.push({ row, look, member });
    if (changed.length > earlyRows) return;
  }
  for (const { row, look, member } of changed) {
    const score = row.querySelector('.score');
    score.textContent = String(member.score);
    score.getBoundingClientRect();
    noteDrawnLook(row, { ...look, score: member.score });
  }
}

function setRowSpace(box, property, rows) {
  const value = String(rows);
  if (box.style.getPropertyValue(property) !== value) box.style.setProperty(property, value);
}

function rosterRowLook({ member, index }) {
  return { base: `${index % 6} ${member.name}`, effect: '', chosen: viewState.selected.has(member.id), score: member.score };
}

function patchRosterRow(row, look, old) {
  if (look.score !== old.score) {
    const score = row.querySelector('.score');
    score.textContent = String(look.score);
    settleOutside(score); // each row its own layout: several in one lay out the page grid
  }
  if (look.chosen !== old.chosen) {
    row.classList.toggle('chosen', look.chosen);
    row.querySelector('input').checked = look.chosen;
  }
  return true;
}

// Row events are handled once on the list (see attachRosterHandlers).
function rosterRow(member, index) {
  const chosen = viewState.selected.has(member.id);
  const row = node('div', chosen ? 'roster-row chosen' : 'roster-row');
  const box = node('input');
  box.type = 'checkbox';
  box.checked = chosen;
  box.setAttribute('aria-label', '勾选' + member.name);
  box.dataset.member = member.id;

  const locate = node('button', 'locate');
  locate.type = 'button';
  const avatar = node('span', 'avatar', avatarText(member.name));
  avatar.style.setProperty('--avatar', String(index % 6));
  // The letter repeats the name's first one: the button is named by the name alone.
  avatar.setAttribute('aria-hidden', 'true');
  locate.append(avatar, node('span', 'member-name', member.name));

  const history = node('button', 'history', '记录');
  history.type = 'button';
  history.dataset.member = member.id;
  history.setAttribute('aria-label', `${member.name}的记录`);
  row.append(box, locate, node('b', 'score', member.score), history);
  return row;
}

export function memberCheckbox(memberId) {
  return byId('roster-list').querySelector(`input[data-member="${CSS.escape(memberId)}"]`);
}

