// The paint scheduling of the window that paints in software (the root's
// data-paint): an award's stage drawn first, in a frame of its own, with what
// lies outside it held for the frames after ("figure first"); the held height
// that keeps the action bar its own layout (the status line's is in
// notice.js); the scene grid's layout boundary; the effects a press holds;
// idle motion in step.
// Where the window paints through a compositor, none of this holds anything.
// The panels' redraw comes in through paintPanelsWith (app.js wires it).
import { byId } from './elements.js';
import { drawnLook } from './keyed.js';
import { award } from './state.js';
import { clearEffects, holdEffects, letEffectsMove, stopEffects, takeEffectsOff, idleMotion } from './effects.js';

export function paintsInSoftware() {
  return document.documentElement.dataset.paint === 'software';
}

// What render() draws outside the stage, given once at start.
let drawPanels = () => {};

export function paintPanelsWith(draw) {
  drawPanels = draw;
}

// Painted in software, one frame that changes a plot and also the roster, the
// action bar, the status line or the notice is painted as the box around all
// of them, the whole window: about 60 ms at 8 members and 200 at 50 before the
// clicked figure shows anything. So an award or an undo (`stageFirst`) draws
// the stage at once, in a frame of its own, and holds what lies outside it
// (`outsideStage.held`): renders then skip the panels, and the texts outside
// the stage wait in order in `queue`. The frame after draws the panels and the
// one after that the queued texts, each part laid out alone (settleOutside):
// two parts changed in one layout lay out the page grid again, which repaints
// the stage and the roster panel whole. The award's effects wait, paused in
// the stage's frame, until both frames are drawn: moving, they add their
// rectangles to those frames, and a frame of more than 10 is painted as their
// box. At 50 members the panels' frame is then 3 or 4 small rectangles, on
// screen 10 to 20 ms after the award's, where painted as the box it took 130
// to 240 ms. The award itself is stored at once; only its drawing waits.
// The last award's effects on the plots this one leaves alone stand still
// meanwhile (`fading`, see fadeEarlierEffects) and go when the new ones move.
// `waiting`: the plots whose new effects wait. `goingOff`: the fading plots
// whose effects the frame after the held ones takes off.
// Owned by the functions below; render() sets `render`, patchPlot adds to `marks`.
export const outsideStage = {
  held: false, render: false, queue: [], waiting: new Set(), marks: [], fading: new Set(), goingOff: new Set(),
  settling: false,
};

function holdOutsideStage() {
  if (outsideStage.held) return;
  outsideStage.held = true;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    releasePanels();
    requestAnimationFrame(releaseOutsideStage);
  }));
}

function releasePanels() {
  if (!outsideStage.render) return;
  outsideStage.render = false;
  settlingOutside(drawPanels);
}

function releaseOutsideStage() {
  releasePanels();
  outsideStage.held = false;
  settlingOutside(() => {
    for (const update of outsideStage.queue.splice(0)) {
      update();
      // A queued text is the status line's or the notice's; the one unchanged is not laid out.
      settleOutside(byId('storage-status'), byId('toast-text'));
    }
  });
  const waiting = outsideStage.waiting;
  outsideStage.waiting = new Set();
  const marks = outsideStage.marks.splice(0);
  const fading = outsideStage.fading;
  outsideStage.fading = new Set();
  outsideStage.goingOff = fading;
  requestAnimationFrame(() => {
    outsideStage.goingOff = new Set();
    // Each to the selection it has now: a later click may have chosen it again.
    for (const plot of marks) plot.classList.toggle('active', drawnLook(plot)?.chosen === true);
    // Unless an award since has drawn it again with effects of its own.
    for (const plot of fading) if (!award.effects.has(drawnLook(plot)?.id)) takeEffectsOff(plot);
    // Unless a newer award holds them again.
    for (const plot of waiting) if (!outsideStage.waiting.has(plot)) letEffectsMove(plot);
  });
}

// An award or an undo: drawn stage first where the window paints in software.
export function stageFirst(change) {
  if (!paintsInSoftware()) {
    change();
    return;
  }
  holdOutsideStage();
  change();
  holdAwardEffects();
}

// The award effects the stage has just drawn wait in their first frame until
// the held frames are drawn.
function holdAwardEffects() {
  for (const plot of byId('stage-content').querySelectorAll('.plot.scored')) {
    if (outsideStage.fading.has(plot)) continue;
    holdEffects(plot);
    outsideStage.waiting.add(plot);
  }
}


// An award within the last one's effects: those on the plots it leaves alone
// stop where the screen shows them and stay until the new effects move, so
// the stage's frame paints the awarded plot alone. Taken off there, or moving
// on, they made that frame the box around both plots and every plot between
// them: at 50 members, clicks 250 ms apart, 33 600 px and about 20 ms, where
// the awarded plot alone is 10 200 px and 10 ms. Between frames an
// animation's time is still the one the last frame drew, and at rate 0 it
// keeps exactly that time (paused and set back to the time it reads, rounded
// to microseconds, it moved a little and was painted again). Effects still
// waiting in their first frame stand already.
export function fadeEarlierEffects(awarded) {
  const fading = new Set();
  for (const plot of byId('stage-content').querySelectorAll('.plot.scored')) {
    if (!awarded.has(drawnLook(plot)?.id)) fading.add(plot);
  }
  for (const plot of fading) {
    if (!plot.classList.contains('effects-held')) stopEffects(plot);
    outsideStage.fading.add(plot);
  }
  clearEffects(fading);
}

export function settlingOutside(draw) {
  outsideStage.settling = true;
  try {
    draw();
  } finally {
    outsideStage.settling = false;
  }
}

// Lays out the part just changed, alone, while the held frames are drawn.
// Only a read inside the change does that: a read elsewhere is answered
// without laying out a size-contained part.
export function settleOutside(...elements) {
  if (!outsideStage.settling) return;
  for (const element of elements) element?.getBoundingClientRect();
}

// While held, queues `update` for the frame after and says so.
export function waitsOutsideStage(update) {
  if (!outsideStage.held) return false;
  outsideStage.queue.push(update);
  return true;
}

// Runs `update` now, or once the held frame is on screen.
export function outsideTheStage(update) {
  if (!waitsOutsideStage(update)) update();
}


// Painted in software, a new selection text lays the action bar out again
// and, through the page grid, repaints all of it; with a roster row changed
// in the same layout, the stage and the roster panel too. There the bar holds
// its measured height, which makes it a layout boundary, while its content
// still needs that height; content that needs another lets it go, and it is
// measured again a frame later. A new window width measures it again too.
const barHold = { height: 0, frame: 0 }; // owned by the action bar's functions below

function actionBar() {
  return document.querySelector('.action-bar');
}

// The height the bar's content asks for: its lines and their gaps, padding and border.
function barHeightWanted(bar) {
  let top = Infinity;
  let bottom = -Infinity;
  for (const child of bar.children) {
    const box = child.getBoundingClientRect();
    top = Math.min(top, box.top);
    bottom = Math.max(bottom, box.bottom);
  }
  const style = getComputedStyle(bar);
  const chrome = ['paddingTop', 'paddingBottom', 'borderTopWidth', 'borderBottomWidth']
    .reduce((sum, name) => sum + parseFloat(style[name]), 0);
  return bottom - top + chrome;
}

function barHoldFits(bar) {
  return Math.abs(barHeightWanted(bar) - barHold.height) < 0.5;
}

export function holdActionBar() {
  if (!paintsInSoftware()) return;
  const bar = actionBar();
  // A held bar is checked at once while the held frames draw it alone;
  // otherwise before the next frame is laid out, which lays out everything anyway.
  if (bar.classList.contains('held-height') && outsideStage.settling) {
    if (!barHoldFits(bar)) releaseActionBar();
    return;
  }
  measureActionBarLater();
}

// Checks a held bar and holds one that is not, in the next frame callback.
function measureActionBarLater() {
  if (barHold.frame) return;
  barHold.frame = requestAnimationFrame(() => {
    barHold.frame = 0;
    const bar = actionBar();
    if (bar.classList.contains('held-height')) {
      if (barHoldFits(bar)) return;
      bar.classList.remove('held-height');
    }
    const height = bar.getBoundingClientRect().height;
    if (!height) return; // not displayed
    barHold.height = height;
    bar.style.setProperty('--bar-height', `${height}px`);
    bar.classList.add('held-height');
  });
}

export function releaseActionBar() {
  const bar = actionBar();
  if (!bar.classList.contains('held-height')) return;
  bar.classList.remove('held-height');
  measureActionBarLater();
}


// Drawing without a compositor, the engine repaints every box it lays out
// again, and a change inside one plot (an award, the hover brightening) makes
// it lay out the whole stage: about 40 ms of software paint for one frame in
// the real window. Size and layout containment make the scene grid a layout
// boundary, so only the plots that changed are laid out and repainted.
// Contained, the grid would no longer grow with its plots, so it gets its own
// content height as its intrinsic height: then it is exactly as tall as
// without containment, at every stage height. That height is measured with
// the grid uncontained and not stretched, at the first frame after what
// decides it may have changed (which plots, the compact layout, the theme, the
// width), never after an award; until then the grid is not contained. The rule
// lives in a style sheet of its own, so the drawn markup stays what a redraw
// from nothing gives.
const sceneLayout = { sheet: null, rule: '', key: '', frame: 0 }; // owned by the functions below

// A new rule restyles the whole page, so an unchanged one is not written again
// (a window being resized releases the rule on every event).
function sceneLayoutRule(text) {
  if (text === sceneLayout.rule) return;
  if (!sceneLayout.sheet) {
    sceneLayout.sheet = new CSSStyleSheet();
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sceneLayout.sheet];
  }
  sceneLayout.sheet.replaceSync(text);
  sceneLayout.rule = text;
}

export function holdSceneLayout(key) {
  if (sceneLayout.key === key) return;
  releaseSceneLayout();
  sceneLayout.key = key;
  sceneLayout.frame = requestAnimationFrame(() => {
    sceneLayout.frame = 0;
    const grid = document.querySelector('#stage-content > .scene-grid');
    if (!grid) return;
    const stretched = grid.getBoundingClientRect().height;
    sceneLayoutRule('#stage-content > .scene-grid { align-self: start; }');
    const content = grid.getBoundingClientRect().height;
    const rows = getComputedStyle(grid).gridTemplateRows.split(' ').length;
    const room = grid.classList.contains('compact') && paintsInSoftware() ? compactGrowthRoom : sceneGrowthRoom;
    if (stretched - content < rows * room) {
      sceneLayoutRule('');
      return;
    }
    sceneLayoutRule(`#stage-content > .scene-grid { contain: size layout; contain-intrinsic-height: ${content}px; }`);
  });
}

// Only a grid with room to spare is contained: stretched, its rows do not
// follow its plots, so the plots can change without changing its layout. One
// whose plots make the stage taller (a narrow window, a full compact page)
// must grow when an award's badge makes a plot taller, so it is left alone.
// The room each row needs is above the tallest badge an award adds to a plot.
// On a compact page the award's badges are all overlays, and the plot grows
// only by its score's highlight (1 px in every theme); a full compact page in
// the window's first size (1280 x 820) has about 7 px a row to spare, and
// painted in software, contained there, an award to one member repaints its
// plot, not the stage: at 50 members its score showed in about 100-150 ms
// before, the stage repainted whole. Only there: a contained grid is a
// stacking context, and in a browser at that size the balloons' award
// overlays would then be drawn under what the stage draws over its grid.
const sceneGrowthRoom = 16;
const compactGrowthRoom = 4;

function releaseSceneLayout() {
  if (sceneLayout.frame) cancelAnimationFrame(sceneLayout.frame);
  sceneLayoutRule('');
  Object.assign(sceneLayout, { key: '', frame: 0 });
}

// A new width can change the columns, and so the rows.
export function measureSceneLayoutAgain() {
  const { key } = sceneLayout;
  if (!key) return;
  releaseSceneLayout();
  holdSceneLayout(key);
}

// Painted in software (the root's data-paint), the stage's idle motion steps
// (style.css), and it is cheap only while every star, balloon and butterfly
// steps at the same moments. A CSS animation counts from its own start, and a
// redrawn figure or one reaching a new level starts its motion later than the
// others, so each idle animation is set to count from the document's start.
// That asks the engine for the animation, which the window's engine then keeps
// for good (holdEffects), but only once for each part whose idle motion
// starts: 4 awards to 50 balloons kept the same with this as without it.
export function keepIdleMotionInStep(event) {
  if (!idleMotion.has(event.animationName) || !paintsInSoftware()) return;
  for (const animation of event.target.getAnimations()) {
    if (animation.animationName === event.animationName) animation.startTime = 0;
  }
}


// A press on a figure, where the window paints in software: the last award's
// effects stand still until it ends. A frame drawn between the press and its
// click (a click's release comes as a message of its own, which waits while
// a frame is painted) then paints nothing of them, and the click's award
// finds them standing (fadeEarlierEffects). A press that awards nothing lets
// them move on.
const pressHeld = []; // owned by holdEffectsForPress and letHeldEffectsGoOn

export function holdEffectsForPress(event) {
  if (!paintsInSoftware() || event.button !== 0 || !event.target.closest('.character')) return;
  for (const plot of byId('stage-content').querySelectorAll('.plot.scored:not(.effects-held)')) {
    pressHeld.push(...stopEffects(plot));
  }
}

export function letHeldEffectsGoOn() {
  if (pressHeld.length === 0) return;
  // After the click this release makes, whose award keeps them standing. On a
  // busy machine the engine may draw the held frames before this runs; the
  // award's plots stay standing until the frame that takes them off.
  setTimeout(() => {
    for (const animation of pressHeld.splice(0)) {
      const plot = animation.effect?.target?.closest('.plot');
      if (!plot?.isConnected || outsideStage.fading.has(plot) || outsideStage.goingOff.has(plot)) continue;
      animation.playbackRate = 1;
    }
  }, 0);
}
