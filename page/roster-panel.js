// The roster panel's controls: the selection (rows, select all, clear, a
// leaderboard name), the quick and custom awards, and the list's scrolling.
import { byId } from './elements.js';
import { pageOf } from './paging.js';
import { viewState, projection, activeClass, ranking } from './state.js';
import { stageFirst } from './paint.js';
import { focusStageMember } from './stage.js';
import {
  filteredMembers, keepRowInView, memberCheckbox, noteRosterScroll, renderRoster, rosterResized,
} from './roster-view.js';
import { render } from './render.js';
import { addPoints } from './awards.js';

// Selects one member alone and shows the stage page that holds it.
export function pick(memberId, focusStage = false) {
  viewState.selected = new Set([memberId]);
  const order = viewState.view === 'rank' ? ranking() : activeClass().members;
  viewState.page = pageOf(order.findIndex((member) => member.id === memberId));
  render();
  if (focusStage) focusStageMember(memberId);
}

function toggleMember(event) {
  const box = event.target;
  if (!box.matches('input[type=checkbox][data-member]')) return;
  const memberId = box.dataset.member;
  if (box.checked) viewState.selected.add(memberId);
  else viewState.selected.delete(memberId);
  render();
  keepRowInView(memberId);
  memberCheckbox(memberId)?.focus({ preventScroll: true });
}

function locateMember(event) {
  const locate = event.target.closest('.locate');
  if (!locate) return;
  const memberId = locate.closest('.roster-row').querySelector('input[data-member]').dataset.member;
  pick(memberId);
  keepRowInView(memberId);
}

// Members hidden by the search keep their state.
function selectVisible(event) {
  const add = event.currentTarget.checked;
  for (const member of filteredMembers()) {
    if (add) viewState.selected.add(member.id);
    else viewState.selected.delete(member.id);
  }
  render();
}

function submitCustomAmount(event) {
  event.preventDefault();
  const field = byId('custom');
  stageFirst(() => addPoints(field.valueAsNumber));
  field.value = '';
}

export function attachRosterHandlers() {
  const list = byId('roster-list');
  list.addEventListener('change', toggleMember);
  list.addEventListener('click', locateMember);
  list.addEventListener('scroll', noteRosterScroll, { passive: true });
  window.addEventListener('resize', rosterResized, { passive: true });
  byId('search').addEventListener('input', () => renderRoster());
  byId('select-all').addEventListener('change', selectVisible);
  byId('clear-selection').addEventListener('click', () => {
    viewState.selected = new Set();
    render();
  });
  for (const quick of byId('score-form').querySelectorAll('button[data-points]')) {
    quick.addEventListener('click', () => stageFirst(() => addPoints(Number(quick.dataset.points))));
  }
  byId('score-form').addEventListener('submit', submitCustomAmount);
}

// A leaderboard name: toggles the member while projecting, else locates it.
export function selectInStage(memberId) {
  if (!projection.projecting) {
    pick(memberId, true);
    return;
  }
  if (viewState.selected.has(memberId)) viewState.selected.delete(memberId);
  else viewState.selected.add(memberId);
  render();
  focusStageMember(memberId);
}
