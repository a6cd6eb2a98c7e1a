// The stage: scene and leaderboard views, pagination, figures and award
// effects. Every stage redraw draws the content from the state, keeping the
// members whose plot or row would come out the same (drawMembers); the style
// sheet animates what it inserts, so nothing here runs per frame. A figure's
// award, a leaderboard name's selection and the record view come in through
// connectStage (app.js wires them).
import { node, button, byId, setText } from './elements.js';
import { drawMembers, drawnLook, noteDrawnLook } from './keyed.js';
import { themes } from './catalogue.js';
import { level } from './scoring.js';
import { pageSize, pageCount, clampPage, countLine } from './paging.js';
import { themeDrawings, makeFigure, makeScoreGesture, particles } from './themes.js';
import { board, viewState, award, activeClass, ranking } from './state.js';
import { spares, justTakenOff } from './effects.js';
import {
  outsideStage, holdSceneLayout, measureSceneLayoutAgain, releaseActionBar, keepIdleMotionInStep,
  holdEffectsForPress, letHeldEffectsGoOn,
} from './paint.js';

const compactAbove = 12;      // a stage page with more members is drawn compact
const confettiCount = 64;

// The sky swipe in progress; owned by startSwipe and endSwipe.
const swipe = {
  start: null,                // { pointerId, memberId, x, y } while a star is pressed
  completed: null,            // the last press ended as a swipe (and has awarded)
};

//   score(memberId)          a figure was clicked (or swiped)
//   select(memberId)         a leaderboard name was clicked
//   drawRecord(klass)        draws the record view into the stage's content
const actions = { score: () => {}, select: () => {}, drawRecord: () => {} };

export function connectStage(given) {
  Object.assign(actions, given);
}

// The keyed redraw keeps a plot's elements and the overlays taken off.
const adoption = Object.freeze({ restarts: justTakenOff, spares });

export function renderStage() {
  const klass = activeClass();
  const ranked = ranking();
  const entryById = new Map(ranked.map((entry) => [entry.id, entry]));
  const order = viewState.view === 'rank' ? ranked : klass.members.map((member) => entryById.get(member.id));
  const total = pageCount(order.length);
  const visible = order.slice(viewState.page * pageSize, (viewState.page + 1) * pageSize);

  const content = byId('stage-content');
  if (viewState.view === 'record') {
    actions.drawRecord(klass);
    renderPagination(1);
    setText(byId('stage-count'), `${klass.name} · ${klass.members.length} 位成员`);
    return;
  }
  if (visible.length === 0) {
    content.replaceChildren(node('p', 'empty-stage', '录入成员，开启Quilvane。'));
  } else {
    const ranked = viewState.view === 'rank';
    let container = content.firstElementChild;
    if (!container?.matches(ranked ? 'ol.leaderboard' : 'div.scene-grid')) {
      container = ranked ? node('ol', 'leaderboard') : node('div', 'scene-grid');
      content.replaceChildren(container);
    }
    container.classList.toggle('compact', visible.length > compactAbove);
    if (ranked) {
      drawMembers(container, visible, { look: leaderboardRowLook, draw: leaderboardRow, patch: patchRankRow, adopt: adoption });
    } else {
      const hueIndex = new Map(klass.members.map((member, index) => [member.id, index]));
      drawMembers(container, visible, {
        look: (entry) => plotLook(entry, hueIndex.get(entry.id)),
        draw: (entry) => sceneMember(entry, hueIndex.get(entry.id)),
        patch: patchPlot,
        adopt: adoption,
      });
      const compact = container.classList.contains('compact');
      holdSceneLayout(`${board.mode} ${compact} ${visible.map((entry) => entry.id).join(' ')}`);
    }
  }
  renderPagination(total);
  setText(byId('stage-count'), countLine(klass.name, order.length, viewState.page, visible.length));
}

function renderPagination(total) {
  const pagination = byId('pagination');
  const shown = `${viewState.page + 1} / ${total}`;
  if (drawnLook(pagination)?.base === shown) return;
  noteDrawnLook(pagination, { base: shown });
  pagination.replaceChildren();
  if (total <= 1) return;
  const previous = button('‹', () => changePage(-1));
  previous.setAttribute('aria-label', '上一页');
  previous.disabled = viewState.page === 0;
  const next = button('›', () => changePage(1));
  next.setAttribute('aria-label', '下一页');
  next.disabled = viewState.page === total - 1;
  pagination.append(previous, node('span', '', `${viewState.page + 1} / ${total}`), next);
}

// Turns one page and redraws the stage alone; the roster and action bar stay.
export function changePage(direction) {
  viewState.page = clampPage(viewState.page + direction, activeClass().members.length);
  renderStage();
}

// memberIndex: the member's place in the class list, which fixes its colour
// across pages, views and rankings.
function sceneMember(entry, memberIndex = activeClass().members.findIndex((m) => m.id === entry.id)) {
  const effect = award.effects.get(entry.id);
  const plot = node('div', 'plot');
  plot.classList.toggle('active', viewState.selected.has(entry.id));
  if (effect) plot.classList.add('scored');
  if (effect?.upgrade) plot.classList.add('upgraded');

  const figureButton = button('', (event) => {
    // A completed sky swipe has already awarded; its trailing pointer click must not.
    if (themeDrawings[board.mode].swipe && swipe.completed && event.detail > 0) return;
    actions.score(entry.id);
  }, 'character');
  figureButton.dataset.sceneMember = entry.id;
  figureButton.setAttribute('aria-label',
    `${entry.name}，${entry.score} 分，点击${themes[board.mode].action}加 1 分`);
  figureButton.append(makeFigure(entry, effect, memberIndex, board.mode), nameplate(entry));
  plot.append(figureButton);

  if (effect) {
    const drawing = themeDrawings[board.mode];
    if (!drawing.gestureInSprite) plot.append(makeScoreGesture(board.mode));
    if (drawing.particles) plot.append(particles());
    plot.append(node('span', 'float-points', `+${effect.amount}`));
    const badge = effect.passed > 0 ? `超车 ${effect.passed} 人`
      : effect.upgrade ? themes[board.mode].stages[level(entry.score)] : null;
    if (badge !== null) plot.append(node('span', 'level-up', badge));
  }
  return plot;
}

// What a plot shows: everything sceneMember reads for this member. In every
// look the name comes last, after fields that hold no space, so two looks are
// equal only when every field is.
function plotLook(entry, memberIndex) {
  const medal = entry.rank <= 3 && entry.score > 0 ? entry.rank : 0;
  return {
    base: `${board.mode} ${memberIndex} ${entry.score} ${medal} ${entry.name}`,
    effect: effectLook(entry.id),
    chosen: viewState.selected.has(entry.id),
  };
}

function leaderboardRowLook(entry) {
  return {
    base: `${entry.rank} ${entry.score} ${entry.name}`,
    effect: effectLook(entry.id),
    chosen: viewState.selected.has(entry.id),
  };
}

// Plots and leaderboard rows only change their selection mark in place, and
// only while they show no award effect (one that does is drawn again, as the
// effect's overlays depend on more than the mark).
function patchPlot(plot, look) {
  if (look.effect !== '') return false;
  if (!look.chosen && plot.classList.contains('active') && outsideStage.held) {
    // A figure's click moves the selection to it. The plot that loses it
    // keeps its mark until the award's effects move: in the stage's frame,
    // two plots changed far apart are painted as their box, with every plot
    // between them, and the farm leaves' blurred shadows in them made that
    // frame about 10 ms longer at 50 members.
    outsideStage.marks.push(plot);
    return true;
  }
  plot.classList.toggle('active', look.chosen);
  return true;
}

function patchRankRow(row, look) {
  if (look.effect !== '') return false;
  row.classList.toggle('active', look.chosen);
  row.querySelector('.rank-name').setAttribute('aria-pressed', String(look.chosen));
  return true;
}

function effectLook(memberId) {
  const effect = award.effects.get(memberId);
  return effect ? `${effect.amount} ${effect.upgrade} ${effect.passed ?? 0}` : '';
}

// Shared places: everybody tied at place 1 wears the crown; nobody at 0 points.
function nameplate(entry) {
  const plate = node('span', 'nameplate');
  if (entry.rank <= 3 && entry.score > 0) {
    plate.append(node('span', `medal medal-${entry.rank}`, entry.rank === 1 ? '♛' : '◆'));
  }
  // The space (which the plate's flex layout does not draw) keeps the name and
  // the score two words, as the figure's accessible name has them.
  plate.append(node('span', 'plate-name', entry.name), ' ', node('b', '', entry.score));
  return plate;
}

function leaderboardRow(entry) {
  const effect = award.effects.get(entry.id);
  const row = node('li', 'rank-row');
  row.classList.toggle('active', viewState.selected.has(entry.id));
  const name = button(entry.name, () => actions.select(entry.id), 'rank-name');
  name.dataset.sceneMember = entry.id;
  name.setAttribute('aria-pressed', String(viewState.selected.has(entry.id)));
  const score = node('b', 'rank-score', `${entry.score} 分`);
  if (effect) score.append(node('span', 'rank-gain', `+${effect.amount}`));
  row.append(node('span', `place place-${entry.rank}`, entry.rank), name, score);
  return row;
}

// Focusing lays the page out first, even an element that already has the
// focus, which a clicked figure usually has.
export function focusStageMember(memberId) {
  const target = byId('stage-content').querySelector(`[data-scene-member="${CSS.escape(memberId)}"]`);
  if (target && target !== document.activeElement) target.focus({ preventScroll: true });
}

// The decorative dots over the scene background, made once at start.
export function fillConfetti() {
  const dots = [];
  for (let index = 0; index < confettiCount; index += 1) {
    const dot = node('i');
    dot.style.setProperty('--x', `${(index * 31.73) % 100}%`);
    dot.style.setProperty('--y', `${(index * 17.59) % 100}%`);
    dot.style.setProperty('--size', `${2 + (index % 5)}px`);
    dot.style.setProperty('--angle', `${index * 39}deg`);
    dot.style.setProperty('--delay', `${-(index % 9)}s`);
    dots.push(dot);
  }
  byId('confetti').replaceChildren(...dots);
}

// The sky swipe: a press on a star, released at least 24 px away, awards once.
const swipeDistance = 24;

export function attachStageHandlers() {
  const content = byId('stage-content');
  content.addEventListener('pointerdown', startSwipe);
  content.addEventListener('pointerup', endSwipe);
  content.addEventListener('pointercancel', () => { swipe.start = null; });
  content.addEventListener('pointerdown', holdEffectsForPress);
  // Wherever the press ends.
  window.addEventListener('pointerup', letHeldEffectsGoOn);
  window.addEventListener('pointercancel', letHeldEffectsGoOn);
  window.addEventListener('resize', measureSceneLayoutAgain, { passive: true });
  window.addEventListener('resize', releaseActionBar, { passive: true });
  document.querySelector('.stage').addEventListener('animationstart', keepIdleMotionInStep);
}

function startSwipe(event) {
  swipe.completed = false;
  if (!themeDrawings[board.mode].swipe || event.button !== 0) return;
  const figure = event.target.closest('.character');
  if (!figure) return;
  swipe.start = {
    pointerId: event.pointerId,
    memberId: figure.dataset.sceneMember,
    x: event.clientX,
    y: event.clientY,
  };
  // The release then reaches the star even when the pointer has left it.
  figure.setPointerCapture(event.pointerId);
}

function endSwipe(event) {
  if (swipe.start === null || swipe.start.pointerId !== event.pointerId) return;
  const press = swipe.start;
  swipe.start = null;
  swipe.completed = themeDrawings[board.mode].swipe === true
    && Math.hypot(event.clientX - press.x, event.clientY - press.y) >= swipeDistance;
  if (swipe.completed) actions.score(press.memberId);
}
