// The board script: helpers, the keyed redraw, the theme catalogue, state,
// the platform (saving and what differs in desktop mode), scoring, roster
// panel, import, backup, projection, the stage and the random picker. One
// module; sections in the order the page is built.
import { createScoreAudio } from './sounds.js';
import { node, button } from './elements.js';
import { createBoardPicker } from './picker-board.js';
import { createPickerAudio } from './picker-sound.js';
import { browserPickerStore, desktopPickerStore } from './picker-store.js';
import {
  createRecordBook, makeEntry, revokeChange, entryRevocable, decodeEntries, browserRecordStorage, recordCap,
  defaultReasons, normalizeReasons, recordView, memberHistory, showDialog, reasonChips, reasonsEditor,
  recordCsv, recordFileName,
} from './record.js';

// ==== helpers ====
function byId(id) {
  return document.getElementById(id);
}

function fillClassOptions(select) {
  select.replaceChildren(...board.classes.map((klass) => {
    const option = node('option', '', klass.name);
    option.value = klass.id;
    return option;
  }));
}

// A host rejection carries the host's own text as its message.
function errorText(error) {
  return error != null && typeof error.message === 'string' ? error.message : String(error);
}

// ==== figure first ====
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
// `waiting`: the plots whose new effects wait.
const outsideStage = { held: false, render: false, queue: [], waiting: new Set(), marks: [], fading: new Set(), settling: false };

function paintsInSoftware() {
  return document.documentElement.dataset.paint === 'software';
}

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
  settlingOutside(() => renderPanels(themes[board.mode]));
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
  requestAnimationFrame(() => {
    // Each to the selection it has now: a later click may have chosen it again.
    for (const plot of marks) plot.classList.toggle('active', drawnLooks.get(plot)?.chosen === true);
    // Unless an award since has drawn it again with effects of its own.
    for (const plot of fading) if (!award.effects.has(drawnLooks.get(plot)?.id)) takeEffectsOff(plot);
    // Unless a newer award holds them again.
    for (const plot of waiting) if (!outsideStage.waiting.has(plot)) letEffectsMove(plot);
  });
}

// An award or an undo: drawn stage first where the window paints in software.
function stageFirst(change) {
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

// A plot's award motion stands still while it has the class effects-held,
// idle motion aside, which keeps its shared steps (page/style.css). Every
// award is held so, without asking the engine for its animations: the
// window's engine (WebKitGTK 2.50) never collects the script object of a CSS
// animation the page took, and with it keeps the animation and its keyframes
// while the animation has a timeline. Paused through those objects, each
// award to 50 members in the farm kept about 4.4 MiB for good (90 KiB a
// plot), and the web process grew without end.
function holdEffects(plot) {
  plot.classList.add('effects-held');
}

function letEffectsMove(plot) {
  plot.classList.remove('effects-held');
}

// Effects that must stop exactly where the last frame drew them (a press on a
// figure, fadeEarlierEffects) stand at playback rate 0, which keeps an
// animation's time; a class takes effect in the next frame, which moves them
// once more. Those animations are taken from the engine and kept here, by
// plot, until their effects are taken off, when each loses its timeline and
// so can go.
const stoppedAnimations = new Map();

function stopEffects(plot) {
  const stopped = [];
  for (const animation of plot.getAnimations({ subtree: true })) {
    if (idleMotion.has(animation.animationName) || animation.playState !== 'running') continue;
    if (animation.playbackRate === 0) continue;
    animation.playbackRate = 0;
    stopped.push(animation);
  }
  if (stopped.length) stoppedAnimations.set(plot, [...(stoppedAnimations.get(plot) ?? []), ...stopped]);
  return stopped;
}

// Lets the animations stopped in `root` (a plot, or the stage and with it
// every plot a redraw has taken away) go, outside the `kept` plots.
function forgetStoppedAnimations(root, kept) {
  const plots = root.matches('.plot') ? [root] : [...stoppedAnimations.keys()];
  for (const plot of plots) {
    const stopped = stoppedAnimations.get(plot);
    if (!stopped || kept.has(plot) || (plot.isConnected && !root.contains(plot))) continue;
    for (const animation of stopped) animation.timeline = null;
    stoppedAnimations.delete(plot);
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
function fadeEarlierEffects(awarded) {
  const fading = new Set();
  for (const plot of byId('stage-content').querySelectorAll('.plot.scored')) {
    if (!awarded.has(drawnLooks.get(plot)?.id)) fading.add(plot);
  }
  for (const plot of fading) {
    if (!plot.classList.contains('effects-held')) stopEffects(plot);
    outsideStage.fading.add(plot);
  }
  clearEffects(fading);
}

function settlingOutside(draw) {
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
function settleOutside(...elements) {
  if (!outsideStage.settling) return;
  for (const element of elements) element?.getBoundingClientRect();
}

// While held, queues `update` for the frame after and says so.
function waitsOutsideStage(update) {
  if (!outsideStage.held) return false;
  outsideStage.queue.push(update);
  return true;
}

// Runs `update` now, or once the held frame is on screen.
function outsideTheStage(update) {
  if (!waitsOutsideStage(update)) update();
}
// ==== end figure first ====

// `chips`: the reason chips of the award just made, shown beside the strip for
// as long as it shows; any other notice drops them.
function notice(message, undo = false, chips = null) {
  if (waitsOutsideStage(() => notice(message, undo, chips))) return;
  clearTimeout(toast.timer);
  toast.award = null;
  byId('toast-text').textContent = message;
  assign(byId('toast'), 'hidden', false);
  assign(byId('undo'), 'hidden', !undo);
  const reasons = byId('toast-reasons');
  if (chips && reasons.firstElementChild !== chips) reasons.replaceChildren(chips);
  if (!chips) classRecord.lastAward = null;
  assign(reasons, 'hidden', !chips);
  toast.timer = setTimeout(() => {
    toast.timer = null;
    hideNotice();
  }, 7000);
}

// Hides the strip (and an award's reason chips beside it) at once; a pending
// hide timer just finds it hidden.
function hideNotice() {
  if (waitsOutsideStage(hideNotice)) return;
  byId('toast').hidden = true;
  byId('toast-reasons').hidden = true;
}

// The desktop store's states; a failure shows "保存失败：" and the host's message.
const storeStatus = Object.freeze({
  connected: '已连接 SQLite',
  writing: '正在写入 SQLite…',
  saved: '已保存到 SQLite',
});
const oneLineStatus = new Set(Object.values(storeStatus));

function setStorageStatus(text) {
  outsideTheStage(() => showStorageStatus(byId('storage-status'), text));
}

// Painted in software, a new status text lays the roster panel out again and,
// through the page grid, repaints all of it, the store's answer included: at
// 50 members the roster and the stage's award effects together, about 100 ms.
// There the line holds the height of its one line, measured once, and its
// text changes in place, so the line alone is laid out and repainted. A
// failure's message may need more lines: it lets the line go.
const statusLine = { height: 0 };

function showStorageStatus(element, text) {
  if (!paintsInSoftware() || !oneLineStatus.has(text)) {
    element.classList.remove('one-line');
    setText(element, text);
    return;
  }
  const line = element.firstChild;
  if (element.classList.contains('one-line') && line?.nodeType === Node.TEXT_NODE && !line.nextSibling) {
    if (line.data !== text) line.data = text;
    return;
  }
  setText(element, text);
  statusLine.height ||= element.getBoundingClientRect().height;
  if (!statusLine.height) return; // not displayed yet
  element.style.setProperty('--line-height', `${statusLine.height}px`);
  element.classList.add('one-line');
}

// Fixed texts are set only when they change: replacing a text node with an
// equal one still costs a layout of its box on every redraw.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// Writes an element property only when it changes: even a write of the same
// `hidden` or `inert` value makes the browser style the element again.
function assign(element, property, value) {
  if (element[property] !== value) element[property] = value;
}

function classOptionsMatch(select) {
  const { options } = select;
  return options.length === board.classes.length && board.classes.every((klass, index) =>
    options[index].value === klass.id && options[index].textContent === klass.name);
}

// Redraws everything from the state; handlers that change state end here.
function render() {
  const theme = themes[board.mode];
  const body = document.body;
  body.dataset.mode = board.mode;

  // The class options are rebuilt whenever the classes differ from them.
  const classSelect = byId('class-select');
  if (!classOptionsMatch(classSelect)) fillClassOptions(classSelect);
  assign(classSelect, 'value', board.activeClassId);

  const exportButton = byId('export-ranking');
  assign(exportButton, 'hidden', viewState.view !== 'rank');
  setText(exportButton, platform.exportLabel);
  assign(byId('storage-status'), 'hidden', !platform.showsStorageStatus);

  const muteButton = byId('mute');
  setText(muteButton, board.muted ? '开启声音' : '静音');
  muteButton.setAttribute('aria-pressed', String(board.muted));

  const moreModes = byId('more-modes');
  setText(moreModes.querySelector('summary'), theme.cue ? `${theme.icon} ${theme.title} ▾` : '更多模式 ▾');
  if (projection.projecting) assign(moreModes, 'open', false);

  body.dataset.view = viewState.view;
  body.classList.toggle('projecting', projection.projecting);
  assign(document.querySelector('.modes'), 'inert', projection.projecting);
  setText(byId('project').lastElementChild, projection.projecting ? '退出投屏' : '一键投屏');

  const heading = viewHeadings[viewState.view] ?? theme;
  setText(byId('title'), heading.title);
  setText(byId('subtitle'), heading.subtitle);

  for (const modeButton of document.querySelectorAll('.modes button')) {
    modeButton.setAttribute('aria-pressed', String(modeButton.dataset.mode === board.mode));
  }
  for (const viewButton of document.querySelectorAll('button[data-view]')) {
    viewButton.setAttribute('aria-pressed', String(viewButton.dataset.view === viewState.view));
  }

  renderStage();
  if (outsideStage.held) outsideStage.render = true;
  else renderPanels(theme);
}

// What render() draws outside the stage.
function renderPanels(theme) {
  renderSelectionPanel(theme);
  settleOutside(byId('selection-detail'));
  setScoreControls();
  settleOutside(byId('clear-selection'));
  renderRoster();
}

function setScoreControls() {
  for (const control of byId('score-form').querySelectorAll('button, input')) {
    assign(control, 'disabled', viewState.selected.size === 0);
  }
}

function renderSelectionPanel(theme) {
  const single = viewState.selected.size === 1
    ? activeClass().members.find((member) => viewState.selected.has(member.id))
    : undefined;
  setText(byId('selection-icon'), theme.icon);
  setText(byId('selection-title'), single ? single.name
    : viewState.selected.size ? `已选 ${viewState.selected.size} 人` : '选择成员');
  setText(byId('selection-detail'), single ? memberProgress(single, theme)
    : viewState.selected.size ? '加分将应用于每位选中的成员' : '点击场景或勾选名单，开始加分');
  holdActionBar();
}

// Painted in software, a new selection text lays the action bar out again
// and, through the page grid, repaints all of it; with a roster row changed
// in the same layout, the stage and the roster panel too. There the bar holds
// its measured height, which makes it a layout boundary, while its content
// still needs that height; content that needs another lets it go, and it is
// measured again a frame later. A new window width measures it again too.
const barHold = { height: 0, frame: 0 };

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

function holdActionBar() {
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

function releaseActionBar() {
  const bar = actionBar();
  if (!bar.classList.contains('held-height')) return;
  bar.classList.remove('held-height');
  measureActionBarLater();
}

// "7 分 · 距升级 3 分", or the top stage's name once no milestone is left.
function memberProgress(member, theme) {
  const next = nextMilestone(level(member.score));
  const rest = next === undefined ? theme.stages[2] : `距升级 ${next - member.score} 分`;
  return `${member.score} 分 · ${rest}`;
}
// The stage heading of the views that are not the theme's scene.
const viewHeadings = Object.freeze({
  rank: { title: '成长排行榜', subtitle: '按积分从高到低排列，同分并列。' },
  record: { title: '课堂记录', subtitle: '每位成员今天、本周、本月的积分变化，近 30 天和最新记录。' },
});
// ==== end helpers ====

// ==== keyed redraw ====
// drawMembers(container, entries, { look, draw, patch, adopt }) -> whether the
// container's children were replaced, removed, added or moved.
//
// Contract. Afterwards the container's element children are exactly one
// element per entry, in the entries' order, and each shows its entry as
// draw(entry) would draw it now, so the document is the one a rebuild from
// scratch gives. Entries carry a unique string `id`. look(entry) is
// { base, effect, chosen, score? } (strings, booleans, numbers): two equal looks
// must mean two equal drawings. An element drawn earlier for the same id whose
// base and effect are unchanged is kept, and its animations run on undisturbed;
// if only `chosen` or `score` differ, patch(element, look, oldLook) brings it up
// to date in place and returns true, or returns false to have it drawn again.
// Every other entry gets a new element from draw(entry), put into the old
// element's place; with `adopt`, the old element takes over the new drawing's
// attributes and children instead and stays (see adoptDrawing). Children
// drawMembers did not draw are removed. Nothing here reads layout. Whoever
// takes effects off drawn elements in place calls forgetDrawnEffects, so the
// kept looks stay true. One award then draws one plot again, not the class.
const drawnLooks = new WeakMap(); // element -> { id, base, effect, chosen, score }

function drawMembers(container, entries, { look: lookOf, draw, patch, adopt = false }) {
  const drawn = new Map();
  for (let child = container.firstElementChild; child; child = child.nextElementSibling) {
    const look = drawnLooks.get(child);
    if (look) drawn.set(look.id, child);
  }
  let redrawn = false;
  const wanted = entries.map((entry) => {
    const look = lookOf(entry);
    const old = drawn.get(entry.id);
    const oldLook = old && drawnLooks.get(old);
    if (oldLook && oldLook.base === look.base && oldLook.effect === look.effect) {
      if (oldLook.chosen === look.chosen && oldLook.score === look.score) return old;
      if (patch(old, look, oldLook)) {
        Object.assign(oldLook, look);
        return old;
      }
    }
    const drawing = draw(entry);
    redrawn = true;
    let element = drawing;
    if (old && adopt && old.tagName === drawing.tagName) {
      adoptDrawing(old, drawing);
      element = old;
    } else if (old) {
      // Into the old element's place, which is usually where it belongs.
      old.replaceWith(drawing);
    }
    drawnLooks.set(element, { id: entry.id, ...look });
    return element;
  });
  return placeChildren(container, wanted) || redrawn;
}

// Makes `target` the element `drawing` is: the same attributes, inline style
// and children. The container keeps its child, so a grid places no item anew:
// the engine lays out and, drawing without a compositor, repaints the one
// changed plot instead of every plot of the stage.
//
// The target's own nodes stay where they are wherever the drawing has one of
// the same kind (tag and class), taking over its attributes and text
// (adoptNode); an overlay the stage showed before comes back from the spares
// when one is exactly what the drawing adds (spareLike). In the real window
// what the engine builds again costs memory it keeps: 200 real clicks round
// 8 members left 235 KiB an award in the web process while each award drew
// its plot from new elements, 206 with them kept. Kept elements keep
// their running motion, which a fresh drawing would start again: idle motion
// counts from the document's start anyway (keepIdleMotionInStep), and an
// award's motion starts with the class that shows the award.
//
// Only where that class went in this same turn (the last award's effects,
// taken off by clearEffects, on the plot awarded again) would the engine see
// no change: then the children are put back as if new, and it starts their
// animations afresh. The focused child (a clicked figure's button) stays in
// its place, as taking it out would blur it, and both the blur and focusing
// its copy make the engine lay the page out inside the click, twice; its own
// children are put back.
function adoptDrawing(target, drawing) {
  const children = adoptChildren(target, drawing);
  adoptAttributes(target, drawing);
  if (!effectsJustTakenOff.has(target)) {
    placeNodes(target, children);
    return;
  }
  const focused = document.activeElement;
  const removed = [...target.childNodes].filter((child) => !children.includes(child));
  if (focused?.parentElement === target && children.includes(focused)) {
    for (const child of [...target.childNodes]) if (child !== focused) child.remove();
    const at = children.indexOf(focused);
    focused.before(...children.slice(0, at));
    focused.after(...children.slice(at + 1));
    focused.replaceChildren(...focused.childNodes);
  } else {
    target.replaceChildren(...children);
  }
  for (const child of removed) keepSpare(child);
}

// Leaves exactly `nodes` in `parent`, in that order, moving no node that is
// already in its place; what goes is offered to the spares.
function placeNodes(parent, nodes) {
  const wanted = new Set(nodes);
  for (const child of [...parent.childNodes]) {
    if (wanted.has(child)) continue;
    child.remove();
    keepSpare(child);
  }
  let cursor = parent.firstChild;
  for (const node of nodes) {
    if (node === cursor) cursor = cursor.nextSibling;
    else parent.insertBefore(node, cursor);
  }
}

// The attributes and inline style. The style goes through the style object
// because the page's content policy refuses style attributes set as text.
function adoptAttributes(target, drawing) {
  for (const name of target.getAttributeNames()) {
    if (name !== 'style' && !drawing.hasAttribute(name)) target.removeAttribute(name);
  }
  for (const name of drawing.getAttributeNames()) {
    if (name === 'style') continue;
    const value = drawing.getAttribute(name);
    if (target.getAttribute(name) !== value) target.setAttribute(name, value);
  }
  // Never an empty cssText: Chromium writes a style attribute set so back
  // as style="" later, even after it was removed.
  const css = drawing.style.cssText;
  if (!css) target.removeAttribute('style');
  else if (target.style.cssText !== css) target.style.cssText = css;
}

// The nodes `target` is to hold, in the drawing's order: a child of the
// target of the same kind, made what the drawing's child is, or else the
// drawing's own child (or a spare exactly like it). The target itself is not
// changed.
function adoptChildren(target, drawing) {
  const mine = new Map(); // kind -> the target's children of that kind, in order
  for (const child of target.childNodes) {
    const kind = nodeKind(child);
    if (mine.has(kind)) mine.get(kind).push(child);
    else mine.set(kind, [child]);
  }
  return [...drawing.childNodes].map((fresh) => {
    const old = mine.get(nodeKind(fresh))?.shift();
    if (!old) return spareLike(fresh) ?? fresh;
    adoptNode(old, fresh);
    return old;
  });
}

function adoptNode(old, fresh) {
  if (old.nodeType !== Node.ELEMENT_NODE) {
    if (old.nodeValue !== fresh.nodeValue) old.nodeValue = fresh.nodeValue;
    return;
  }
  adoptAttributes(old, fresh);
  placeNodes(old, adoptChildren(old, fresh));
}

function nodeKind(child) {
  return child.nodeType === Node.ELEMENT_NODE ? `${child.tagName} ${child.className}` : `#${child.nodeType}`;
}

// Overlays taken off the stage, kept to be shown again. Only overlays: they
// carry no listener and nothing of one member. A few of each kind are enough
// for the next awards; a large award's overlays beyond that are let go.
const spareOverlays = new Map(); // kind -> detached overlays
const overlaySelector = '.particles, .float-points, .level-up, .score-gesture, .rank-gain';
const sparesPerKind = 16;

function keepSpare(element) {
  if (element.nodeType !== Node.ELEMENT_NODE || !element.matches(overlaySelector)) return;
  const kind = nodeKind(element);
  const spares = spareOverlays.get(kind) ?? [];
  if (spares.length >= sparesPerKind) return;
  spares.push(element);
  spareOverlays.set(kind, spares);
}

function spareLike(fresh) {
  if (fresh.nodeType !== Node.ELEMENT_NODE) return null;
  const spares = spareOverlays.get(nodeKind(fresh));
  const at = spares ? spares.findIndex((spare) => spare.isEqualNode(fresh)) : -1;
  return at < 0 ? null : spares.splice(at, 1)[0];
}

// Leaves exactly `wanted` in the container, in that order, and says whether
// anything had to move. After an award the children already are in place;
// otherwise it moves as few elements as it can.
function placeChildren(container, wanted) {
  let cursor = container.firstElementChild;
  let index = 0;
  while (index < wanted.length && cursor === wanted[index]) {
    cursor = cursor.nextElementSibling;
    index += 1;
  }
  if (index === wanted.length && cursor === null) return false;
  const keep = new Set(wanted);
  for (let child = cursor; child;) {
    const next = child.nextElementSibling;
    if (!keep.has(child)) child.remove();
    child = next;
  }
  cursor = index === 0 ? container.firstElementChild : wanted[index - 1].nextElementSibling;
  for (const element of wanted.slice(index)) {
    if (element === cursor) cursor = cursor.nextElementSibling;
    else container.insertBefore(element, cursor);
  }
  return true;
}

// Marks the drawn elements under `root` as showing no award effect.
function forgetDrawnEffects(root) {
  for (const child of root.children) {
    const look = drawnLooks.get(child);
    if (look) look.effect = '';
  }
}
// ==== end keyed redraw ====

// ==== catalogue ====
// The nine themes in mode-bar order. A `cue` marks the six further themes.
const themes = Object.freeze({
  farm: theme('小小农场', '点击白菜，浇水加 1 分。', '🌱', '浇水', ['芽苗', '舒叶', '包心白菜']),
  balloon: theme('气球派对', '点击气球，打气加 1 分。', '🎈', '打气', ['小气球', '条纹气球', '星光气球']),
  sky: theme('闪耀星空', '点击或轻扫星星，擦亮加 1 分。', '✦', '擦亮', ['微光', '星芒', '光环星']),
  garden: theme('阳光花园', '点击花苞，让阳光催开下一片花瓣。', '🌼', '照亮', ['花苞', '半开', '盛放'], '☀'),
  race: theme('追风赛道', '点击赛车喷射氮气，超过其他选手会显示超车。', '🏎', '加速', ['起跑', '竞速', '极速'], '≫'),
  town: theme('积木小城', '点击地块，让吊车添一块积木。', '🏠', '建造', ['地基', '小屋', '多层建筑'], '▰'),
  ocean: theme('珊瑚海湾', '点击小鱼或贝壳，小鱼会追着泡泡游一圈。', '🐠', '吹泡泡', ['幼鱼', '珊瑚鱼', '斑纹大鱼'], '◌'),
  rocket: theme('火箭发射场', '点击火箭点火，从发射台飞向近地轨道。', '🚀', '点火', ['发射台', '云层', '近地轨道'], '✧'),
  music: theme('星光音乐盒', '点击琴键奏响音符，积分越高，和声越丰富。', '♫', '演奏', ['单音', '双音', '和弦'], '♫'),
});

function theme(title, subtitle, icon, action, stages, cue) {
  const record = { title, subtitle, icon, action, stages: Object.freeze(stages) };
  if (cue !== undefined) record.cue = cue;
  return Object.freeze(record);
}

// Own keys only: "toString" or "constructor" are no themes.
function isThemeKey(key) {
  return typeof key === 'string' && Object.hasOwn(themes, key);
}
// ==== end catalogue ====

// ==== state ====
// The board's data and the page-only state beside it, in a few records with
// one owner each. Handlers change them in place and then call render(); the
// redraw reads them and never writes them.
const STORAGE_KEY = 'quilvane-v1';
const pageSize = 50;          // members per stage page (see pageCount and pageOf)

// The document: what is saved, backed up and restored, and the only place the
// theme and the mute flag live. Replaced whole by load and restore.
let board = null;             // { classes, activeClassId, mode, muted } from normalizeRoster

// What the workspace shows; owned by the view, roster and stage handlers.
const viewState = {
  view: 'scene',              // 'scene' | 'rank' | 'record'
  page: 0,                    // zero-based stage page, always within the class's pages
  selected: new Set(),        // selected member ids
};

// The last award; owned by addPoints, undoAward and clearEffects.
const award = {
  recent: null,               // undo record: Map(member id -> score before the last award) or null
  effects: new Map(),         // Map(member id -> { amount, upgrade, passed? })
  timer: null,                // clears the effects 2000 ms after the award
};

// The sky swipe in progress; owned by startSwipe and endSwipe.
const swipe = {
  start: null,                // { pointerId, memberId, x, y } while a star is pressed
  completed: null,            // the last press ended as a swipe (and has awarded)
};

// Owned by the projection section.
const projection = {
  projecting: false,
  workspace: null,            // { page, view, scroll } made on every projection entry
  session: null,              // the current projection's position record (its identity is the token)
};

// The notice strip; owned by notice() and awardNotice().
const toast = {
  timer: null,                // hides the strip 7000 ms after the last notice
  award: null,                // the text of the award notice shown, or null for any other notice
};

// The class record beside the board; owned by the class record section.
const classRecord = {
  book: null,                 // createRecordBook(): the entries of the classes read so far
  loaded: new Set(),          // class ids whose record the platform has given
  reading: new Set(),         // class ids whose record is asked for and not yet given
  whole: false,               // the platform gave the whole record at once (browser)
  reasons: [...defaultReasons],
  sortBy: '',                 // the record view's sort column ('' is class order)
  lastAward: null,            // { classId, ids, reason } while the award's notice shows its chips
  chips: null,                // the chips of the reasons list, kept from award to award
};

let platform = null;          // browserPlatform() or desktopPlatform(bridge), chosen once at start
let audio = null;             // the sound output from createScoreAudio()
let boardPicker = null;       // the random picker on the stage (picker-board.js); owned by the picker section

const sampleNames = [['林小满', 28], ['周可可', 18], ['陈一诺', 23], ['许小禾', 9],
  ['苏晴', 13], ['江星野', 6], ['陆悠悠', 3], ['顾小舟', 11]];

function sampleRoster() {
  return {
    members: sampleNames.map(([name, score], index) => ({ id: `demo-${index}`, name, score, demo: true })),
  };
}

// What the host stores, it also checks; the page refuses the same documents
// before it changes anything, so a board the page shows is one the host takes.
const limits = Object.freeze({
  nameLength: 100,            // code points, member and class names
  classMembers: 10000,
  classes: 100,
  members: 20000,             // in all classes together
  score: Number.MAX_SAFE_INTEGER,
});
const CLASS_FULL = '班级人数超过上限（每班最多 10000 人）';
const TOO_MANY_CLASSES = '班级数量超过上限（最多 100 个班级）';
const TOO_MANY_MEMBERS = '成员总数超过上限（最多 20000 人）';

// The host's blank rule: every Unicode White_Space character and the invisible
// U+200B to U+200D, U+2060 and U+FEFF. String.prototype.trim keeps U+0085 and
// the zero-width U+200B to U+200D and U+2060.
const INVISIBLE = '[\\t-\\r \\u0085\\u00a0\\u1680\\u2000-\\u200d\\u2028\\u2029\\u202f\\u205f\\u2060\\u3000\\ufeff]';
const invisibleEdges = new RegExp(`^${INVISIBLE}+|${INVISIBLE}+$`, 'g');

function trimName(text) {
  return text.replace(invisibleEdges, '');
}

function hasText(value) {
  return typeof value === 'string' && trimName(value) !== '';
}

// Code points, as the host counts them (a character beyond U+FFFF is one).
function nameFits(name) {
  if (name.length <= limits.nameLength) return true;
  let count = 0;
  for (let index = 0; index < name.length; index += 1) {
    // The second half of a surrogate pair continues the character before it.
    const unit = name.charCodeAt(index);
    const continues = unit >= 0xdc00 && unit <= 0xdfff && index > 0
      && name.charCodeAt(index - 1) >= 0xd800 && name.charCodeAt(index - 1) <= 0xdbff;
    if (!continues) count += 1;
  }
  return count <= limits.nameLength;
}

function isObject(value) {
  return value !== null && typeof value === 'object';
}

function validMember(member) {
  return isObject(member) && hasText(member.id) && hasText(member.name) && nameFits(member.name)
    && Number.isSafeInteger(member.score) && member.score >= 0;
}

function validClass(klass) {
  if (!isObject(klass) || !hasText(klass.id) || !hasText(klass.name) || !nameFits(klass.name)) return false;
  if (!Array.isArray(klass.members) || !klass.members.every(validMember)) return false;
  return allDistinct(klass.members, 'id') && allDistinct(klass.members, 'name');
}

function allDistinct(records, field) {
  return new Set(records.map((record) => record[field])).size === records.length;
}

// A refusal that names a limit of the store; the restore shows it as it is.
function limitError(message) {
  return Object.assign(new Error(message), { limit: true });
}

// In the host's order: a document's own member list is one class and only its
// size counts; with classes, their count, the members in all, then each class.
function checkLimits(classes, fromMembers) {
  const size = (klass) => (Array.isArray(klass?.members) ? klass.members.length : 0);
  if (!fromMembers) {
    if (classes.length > limits.classes) throw limitError(TOO_MANY_CLASSES);
    const total = classes.reduce((sum, klass) => sum + size(klass), 0);
    if (total > limits.members) throw limitError(TOO_MANY_MEMBERS);
  }
  if (classes.some((klass) => size(klass) > limits.classMembers)) throw limitError(CLASS_FULL);
}

// Every roster document that enters the page (stored data, backups) passes here.
// The class and member records are kept as they are, further fields included.
function normalizeRoster(value) {
  if (!isObject(value)) throw new Error('备份格式无效');
  const fromMembers = value.classes == null;
  const classes = fromMembers ? [{ id: 'default', name: '默认班级', members: value.members }] : value.classes;
  if (!Array.isArray(classes) || classes.length === 0) throw new Error('缺少班级');
  checkLimits(classes, fromMembers);
  if (!classes.every(validClass)) throw new Error('班级或成员数据无效');
  if (!allDistinct(classes, 'id') || !allDistinct(classes, 'name')) throw new Error('包含重复班级');
  return {
    classes,
    activeClassId: classes.some((klass) => klass.id === value.activeClassId)
      ? value.activeClassId : classes[0].id,
    mode: isThemeKey(value.mode) ? value.mode : 'farm',
    muted: Boolean(value.muted),
  };
}

// Local storage that cannot be used is passed over in silence.
function loadFromBrowser() {
  try {
    const parsed = JSON.parse(localStorage.getItem(STORAGE_KEY));
    if (parsed) return normalizeRoster(parsed);
  } catch {
    // unusable browser storage: fall through to the sample roster
  }
  return normalizeRoster(sampleRoster());
}

function activeClass() {
  return board.classes.find((klass) => klass.id === board.activeClassId);
}

function savedDocument() {
  return { classes: board.classes, activeClassId: board.activeClassId, mode: board.mode, muted: board.muted };
}

// Every change to the board is saved through the platform; false when the
// browser refused the write (desktop writes report through the status line).
function save() {
  return platform.save(savedDocument());
}

// Resets everything that belongs to the class shown: a new class, or a restored board.
function resetClassView() {
  viewState.selected = new Set();
  award.recent = null;
  viewState.page = 0;
  byId('search').value = '';
  clearEffects();
  // A result on the stage belongs to the class it was drawn from.
  boardPicker?.classChanged();
  readClassRecord(board.activeClassId);
}

function selectClass(classId) {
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

function attachStateHandlers() {
  for (const modeButton of document.querySelectorAll('.modes button[data-mode]')) {
    modeButton.addEventListener('click', chooseTheme);
  }
  byId('mute').addEventListener('click', toggleMute);
  byId('class-select').addEventListener('change', changeClass);
  for (const viewButton of document.querySelectorAll('button[data-view]')) {
    viewButton.addEventListener('click', chooseView);
  }
}
// ==== end state ====

// ==== platform ====
// Browser and desktop mode differ only in the platform object chosen once at
// start; the board calls its operations and never asks which one it has.
//   load()                   the board to start from (through normalizeRoster)
//   started(roster)          after the first redraw
//   save(roster)             false when the write was refused at once
//   saveAndWait(roster)      a promise of whether the write was stored (restore)
//   revision()               the store's revision of the last stored write
//   storeFailing()           whether the newest answered write was refused (desktop)
//   exportBackup(roster), exportRanking(klass, control)
//   fullscreen(on)           a promise that rejects when fullscreen is refused
//   onFullscreenExit(fn)     fn runs when fullscreen ends without the page asking
//   showsStorageStatus, exportLabel  what the top bar shows
//   pickerStore()            where the random picker keeps each class's round
// The class record:
//   recordLimit              how many entries the page keeps (the browser's storage bound)
//   saveAward(roster, entries)     save() of an award, undo or revoke with its entries
//   loadRecord(classId)      a promise of { entries, skipped, whole } (whole: every class's)
//   setReason(entries, reason)     the reason of entries already saved
//   loadPreference(key), savePreference(key, value)   promises (of the value, of success)
//   exportRecord(klass, entries, control)
function browserPlatform() {
  // The projection's own fullscreen request, marked once the document has been
  // seen fullscreen: only a leave after that counts as the browser ending it
  // (the leave of an earlier request may still arrive after a new one).
  let request = null;
  function save(roster) {
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(roster));
      return true;
    } catch {
      return false;
    }
  }
  // The record is written after the award's redraw, at most every 400 ms,
  // and its own key: a full storage loses the newest entries, never the roster.
  const recordStorage = browserRecordStorage();
  let recordTimer = null;
  function writeRecord() {
    clearTimeout(recordTimer);
    recordTimer = null;
    if (!recordStorage.write(classRecord.book.entries)) recordNotSaved();
  }
  function writeRecordSoon() {
    recordTimer ??= setTimeout(writeRecord, 400);
  }
  addEventListener('pagehide', () => {
    if (recordTimer !== null) writeRecord();
  });
  return Object.freeze({
    pickerStore: () => browserPickerStore(),
    showsStorageStatus: false,
    exportLabel: '导出 CSV',
    recordLimit: recordCap,
    load: loadFromBrowser,
    started() {},
    save,
    saveAward(roster, entries) {
      const saved = save(roster);
      if (entries.length) writeRecordSoon();
      return saved;
    },
    loadRecord: async () => ({ ...recordStorage.load(), whole: true }),
    setReason(entries) {
      recordStorage.forget(entries);
      writeRecordSoon();
    },
    loadPreference: async (key) => recordStorage.loadPreference(key),
    savePreference: async (key, value) => recordStorage.savePreference(key, value),
    exportRecord(klass, entries) {
      downloadFile(recordCsv(entries), 'text/csv;charset=utf-8', recordFileName(klass.name));
    },
    saveAndWait: async (roster) => save(roster),
    revision: () => 0,
    storeFailing: () => false,
    exportBackup(roster) {
      downloadFile(JSON.stringify(roster, null, 2), 'application/json', BACKUP_FILE_NAME);
    },
    exportRanking(klass) {
      downloadFile(rankingCsv(rankEntries(klass.members)), 'text/csv;charset=utf-8', `${klass.name}-排行榜.csv`);
    },
    async fullscreen(on) {
      if (on) {
        request = { entered: false };
        await document.documentElement.requestFullscreen();
        return;
      }
      request = null;
      if (document.fullscreenElement === document.documentElement) await document.exitFullscreen();
    },
    onFullscreenExit(listener) {
      document.addEventListener('fullscreenchange', () => {
        if (document.fullscreenElement === document.documentElement) {
          if (request) request.entered = true;
        } else if (request?.entered) {
          request = null;
          listener();
        }
      });
    },
  });
}

// Writes go to the host strictly one after another, each with the revision the
// previous stored write returned; only the newest write may set the status
// line. The window awaits `bridge.flush()` before it closes: it settles once the
// chain has run dry, writes queued while it waits included, with the outcome
// of the last one.
function desktopPlatform(bridge) {
  const saving = {
    revision: bridge.snapshot?.revision ?? 0,
    pending: Promise.resolve(true), // the newest write: true once stored, false when it failed
    failing: false,                 // the newest answered write failed
  };
  bridge.flush = async () => {
    for (;;) {
      const newest = saving.pending;
      const stored = await newest;
      if (newest === saving.pending) return stored;
    }
  };

  function answered(stored) {
    saving.failing = !stored;
    showStoreAnswer(saving.failing);
    return stored;
  }

  // A bridge without the record's operations (a host from before the class
  // record) still stores every roster; the record then lives with the page.
  const keepsRecord = ['saveAward', 'loadRecord', 'setReason', 'loadPreference', 'savePreference', 'exportRecord']
    .every((operation) => typeof bridge[operation] === 'function');

  // An award's entries travel with its roster in one write (SaveAward).
  function save(roster, entries = null) {
    // A roster document is JSON data, and WebKit copies a class of 10 000
    // through JSON text several times faster than through structuredClone.
    const copy = JSON.parse(JSON.stringify(roster));
    const entriesCopy = entries && keepsRecord ? JSON.parse(JSON.stringify(entries)) : null;
    setStorageStatus(storeStatus.writing);
    const write = saving.pending
      .then(() => (entriesCopy ? bridge.saveAward(copy, saving.revision, entriesCopy) : bridge.save(copy, saving.revision)))
      .then(
        (revision) => {
          saving.revision = revision;
          if (saving.pending === write) setStorageStatus(storeStatus.saved);
          return answered(true);
        },
        (error) => {
          if (saving.pending === write) setStorageStatus('保存失败：' + errorText(error));
          return answered(false);
        },
      );
    saving.pending = write;
    return true;
  }

  return Object.freeze({
    pickerStore: () => desktopPickerStore(bridge),
    showsStorageStatus: true,
    exportLabel: '导出 Excel',
    recordLimit: Infinity,
    // A stored document refused here stops the start (the bootstrap shows why).
    load() {
      const stored = bridge.snapshot?.state;
      return stored != null ? normalizeRoster(stored) : loadFromBrowser();
    },
    // An empty store receives the board we started from, so it holds a document.
    started(roster) {
      if (bridge.snapshot?.state == null) save(roster);
      else setStorageStatus(storeStatus.connected);
    },
    save: (roster) => save(roster),
    saveAward: (roster, entries) => save(roster, entries),
    async loadRecord(classId) {
      const answer = keepsRecord ? await bridge.loadRecord(classId) : { entries: [], skipped: 0 };
      return { ...decodeRecordAnswer(answer), whole: false };
    },
    // After the writes queued so far, so that the host holds the entries by then.
    setReason(entries, reason) {
      if (!keepsRecord) return;
      const ids = entries.map((entry) => entry.id);
      saving.pending.then(() => bridge.setReason(ids, reason)).catch((error) => {
        setStorageStatus('保存失败：' + errorText(error));
      });
    },
    loadPreference: async (key) => (keepsRecord ? bridge.loadPreference(key) : null),
    async savePreference(key, value) {
      if (!keepsRecord) return false;
      try {
        await bridge.savePreference(key, value);
        return true;
      } catch (error) {
        setStorageStatus('保存失败：' + errorText(error));
        return false;
      }
    },
    async exportRecord(klass, entries, control) {
      control.disabled = true;
      try {
        // The host exports the stored record, so the page's last awards must be stored first.
        if (!(await saving.pending)) throw new Error(SAVE_FAILED_BEFORE_EXPORT);
        if (!keepsRecord) throw new Error('这个版本的程序不能导出课堂记录');
        const path = await bridge.exportRecord(klass.id);
        if (path) notice('已导出课堂记录');
      } catch (error) {
        notice('导出失败：' + errorText(error));
      } finally {
        control.disabled = false;
      }
    },
    // Nothing may change the board while the store decides on this write.
    async saveAndWait(roster) {
      save(roster);
      document.body.inert = true;
      try {
        return await saving.pending;
      } finally {
        document.body.inert = false;
      }
    },
    revision: () => saving.revision,
    storeFailing: () => saving.failing,
    async exportBackup(roster) {
      try {
        const path = await bridge.exportBackup(roster);
        if (path) notice('已导出名单和积分备份');
      } catch (error) {
        notice('导出备份失败：' + errorText(error));
      }
    },
    async exportRanking(klass, control) {
      control.disabled = true;
      try {
        // The host exports the stored roster, so the page's last changes must be stored first.
        if (!(await saving.pending)) throw new Error(SAVE_FAILED_BEFORE_EXPORT);
        const path = await bridge.exportRanking(klass.id);
        if (path) notice('已导出完整排行榜');
      } catch (error) {
        notice('导出失败：' + errorText(error));
      } finally {
        control.disabled = false;
      }
    },
    fullscreen: (on) => bridge.fullscreen(on),
    onFullscreenExit: (listener) => bridge.onFullscreenExit(listener),
  });
}
// The host's answer to LoadRecord; rows the page cannot read either are skipped too.
function decodeRecordAnswer(answer) {
  const { entries, skipped } = decodeEntries(answer?.entries);
  return { entries, skipped: skipped + (Number.isSafeInteger(answer?.skipped) ? answer.skipped : 0) };
}
// ==== end platform ====

// ==== scoring ====
const milestones = [10, 25];

function level(score) {
  return milestones.filter((milestone) => score >= milestone).length;
}

// The milestone a level still has to reach; undefined at the top level.
function nextMilestone(tier) {
  return milestones[tier];
}

// Highest score first, equal scores in class order sharing a place (30, 20, 20, 10 -> 1, 2, 2, 4).
function ranking() {
  return rankEntries(activeClass().members);
}

function rankEntries(members) {
  const sorted = [...members].sort((a, b) => b.score - a.score);
  let place = 0;
  return sorted.map((member, index) => {
    if (index === 0 || member.score !== sorted[index - 1].score) place = index + 1;
    return { ...member, rank: place };
  });
}

// Race overtakes: for each awarded member (id -> score before in `before`), how
// many other members it has passed. `members` carries the scores after the award.
// A member tied with the target before the award counts as passed.
function overtakes(members, before) {
  const passed = new Map();
  for (const target of members) {
    if (!before.has(target.id)) continue;
    const from = before.get(target.id);
    let count = 0;
    for (const other of members) {
      if (other === target) continue;
      const otherBefore = before.has(other.id) ? before.get(other.id) : other.score;
      if (from <= otherBefore && target.score > other.score) count += 1;
    }
    passed.set(target.id, count);
  }
  return passed;
}

function validAmount(amount) {
  return Number.isInteger(amount) && amount >= 1 && amount <= 9999;
}

function addPoints(amount, ids = viewState.selected) {
  if (!validAmount(amount)) return;
  const wanted = ids instanceof Set ? ids : new Set(ids);
  const klass = activeClass();
  const targets = klass.members.filter((member) => wanted.has(member.id));
  if (targets.length === 0) return;
  // A score past 2^53 - 1 is no exact number on the page and the store refuses it.
  if (targets.some((member) => member.score > limits.score - amount)) {
    notice('积分已达上限，未加分');
    return;
  }

  award.recent = new Map(targets.map((member) => [member.id, member.score]));
  // The last award's effects end here, taken off in place like the timer does.
  if (outsideStage.held) fadeEarlierEffects(wanted);
  else clearEffects();
  for (const member of targets) {
    const before = level(member.score);
    member.score += amount;
    award.effects.set(member.id, { amount, upgrade: level(member.score) > before });
  }
  if (themeDrawings[board.mode].overtakes) {
    for (const [id, passed] of overtakes(klass.members, award.recent)) award.effects.get(id).passed = passed;
  }

  const first = targets[0];
  playScoreSound(klass.members.indexOf(first), level(first.score));
  const entries = recordChanges(klass, targets.map((member) => ({ member, amount })), 'award');
  const saved = platform.saveAward(savedDocument(), entries);
  render();
  const subject = targets.length === 1 ? first.name : `${targets.length} 人各`;
  const change = targets.length === 1 ? `（${award.recent.get(first.id)} → ${first.score}）` : '';
  outsideTheStage(() => awardNotice(`给 ${subject} +${amount} 分${change}`, saved, awardReasonChips(klass, entries)));

  clearTimeout(award.timer);
  award.timer = setTimeout(() => {
    award.timer = null;
    clearEffects();
  }, 2000);
}

// The award never waits for its sound, and a failing sound never stops it.
function playScoreSound(memberIndex, tier) {
  try {
    Promise.resolve(audio.play(board.mode, { memberIndex, tier })).catch(() => {});
  } catch {
    // audio unavailable: the award stands
  }
}

// The award's notice with its undo button. It never claims a write the store
// refused: while the newest answered write has failed it says so, and it
// follows the store's answers for as long as it is up (showStoreAnswer).
function awardNotice(text, saved, chips = null) {
  const shown = text + (saved ? '' : ' · 浏览器未保存');
  notice(platform.storeFailing() ? shown + UNSTORED : shown, true, chips);
  toast.award = shown;
}

const UNSTORED = ' · 未保存到 SQLite';

// The store answered a write: the award notice still up says what now holds.
function showStoreAnswer(failing) {
  if (waitsOutsideStage(() => showStoreAnswer(failing))) return;
  if (toast.award === null || byId('toast').hidden) return;
  setText(byId('toast-text'), failing ? toast.award + UNSTORED : toast.award);
}

function undoAward() {
  if (!award.recent) return;
  const klass = activeClass();
  const changes = [];
  for (const member of klass.members) {
    if (!award.recent.has(member.id)) continue;
    const before = member.score;
    member.score = award.recent.get(member.id);
    changes.push({ member, amount: member.score - before });
  }
  award.recent = null;
  clearEffects();
  const saved = platform.saveAward(savedDocument(), recordChanges(klass, changes, 'undo'));
  render();
  notice(saved ? '已撤销本次加分' : '已撤销本次加分 · 浏览器未保存');
}

function attachScoringHandlers() {
  byId('undo').addEventListener('click', () => stageFirst(undoAward));
}
// ==== end scoring ====

// ==== class record ====
// Every award, undo and revoke adds one entry per member to the record, saved
// with the roster in the same write. The record of a class is read when the
// class is first shown; entries made before it arrives are kept beside it.

function recordChanges(klass, changes, kind, extra = {}) {
  const date = new Date();
  const entries = changes.map(({ member, amount }) => makeEntry({ klass, member, amount, kind, date, ...extra }));
  classRecord.book.addAll(entries);
  return entries;
}

async function readClassRecord(classId) {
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
  if (viewState.view === 'record' && classId === board.activeClassId) renderStage();
}

// The chips under an award's notice set the reason of that award's entries.
// One set of chips serves every award, so an award adds nothing to the strip.
function awardReasonChips(klass, entries) {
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

// Browser mode: the record's own write failed after the award was shown.
// A notice that already says the browser saved nothing stays as it is.
function recordNotSaved() {
  const text = byId('toast-text');
  if (byId('toast').hidden) notice('浏览器未保存课堂记录');
  else if (!text.textContent.includes('浏览器未保存')) text.textContent += ' · 浏览器未保存课堂记录';
}

function renderRecordView(klass) {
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
      exportRecord: (event) => platform.exportRecord(klass, classRecord.book.classRecord(klass.id).entries, event.currentTarget),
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

function attachRecordHandlers() {
  byId('roster-list').addEventListener('click', (event) => {
    const history = event.target.closest('.history');
    if (history) showMemberHistory(history.dataset.member);
  });
}

function startRecord() {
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
// ==== end class record ====

// ==== roster ====
function searchText() {
  return byId('search').value.trim().toLocaleLowerCase();
}

function filteredMembers() {
  const text = searchText();
  const members = activeClass().members;
  if (!text) return members.slice();
  return members.filter((member) => member.name.toLocaleLowerCase().includes(text));
}

function onlySamples(klass) {
  return klass.members.length > 0 && klass.members.every((member) => member.demo === true);
}

// The first code point, so a character outside the BMP is kept whole.
function avatarText(name) {
  return String.fromCodePoint(name.codePointAt(0));
}

// The list's scroll offset as the user left it (`wanted`) and as the last
// redraw that replaced rows left it (`shown`, which may be clamped: a search
// that finds few rows). Only a scroll to somewhere else is the user's: the
// list keeps `wanted` across a search that narrows and widens again.
const rosterScroll = { wanted: 0, shown: 0 };

// The list draws only the rows in view and `overscan` rows either side; the
// rows above and below that window are spaced out by the padding of the rows'
// box (--rows-above, --rows-below, in rows of the style sheet's fixed
// --roster-row-height). The window follows `rosterScroll.wanted` and the
// window's height, so a redraw never reads layout; a scroll that reaches the
// window's edge redraws the list in the next frame.
const rosterWindow = {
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

function noteRosterScroll(event) {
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

// Puts the offset back after rows were replaced or removed. Only then: the
// write forces a layout, and an award, which patches rows in place, must not.
function restoreRosterScroll(list) {
  list.scrollTop = rosterScroll.wanted;
  rosterScroll.shown = list.scrollTop;
}

// The roster panel. `scrolled`: the window follows a scroll the list has made
// itself, so its offset is already right (and writing it would stop a smooth
// scroll midway).
function renderRoster({ scrolled = false } = {}) {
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
  locate.append(avatar, node('span', 'member-name', member.name));

  const history = node('button', 'history', '记录');
  history.type = 'button';
  history.dataset.member = member.id;
  history.setAttribute('aria-label', `${member.name}的记录`);
  row.append(box, locate, node('b', 'score', member.score), history);
  return row;
}

function memberCheckbox(memberId) {
  return byId('roster-list').querySelector(`input[data-member="${CSS.escape(memberId)}"]`);
}

// Selects one member alone and shows the stage page that holds it.
function pick(memberId, focusStage = false) {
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
  memberCheckbox(memberId)?.focus();
}

function locateMember(event) {
  const locate = event.target.closest('.locate');
  if (!locate) return;
  pick(locate.closest('.roster-row').querySelector('input[data-member]').dataset.member);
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

function attachRosterHandlers() {
  const list = byId('roster-list');
  list.addEventListener('change', toggleMember);
  list.addEventListener('click', locateMember);
  list.addEventListener('scroll', noteRosterScroll, { passive: true });
  window.addEventListener('resize', redrawRosterWindow, { passive: true });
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
// ==== end roster ====

// ==== import ====
// One name per line (LF or CRLF), trimmed and blank lines dropped by the
// host's white-space rule (trimName), order kept.
function importNames(text) {
  return text.split(/\r?\n/).map(trimName).filter((line) => line !== '');
}

// A name as a hint shows it: its first 20 characters, then an ellipsis.
function shortName(name) {
  const characters = Array.from(name);
  return characters.length > 20 ? characters.slice(0, 20).join('') + '…' : name;
}

// What an import would do, from the dialog's inputs; pure so it can be checked directly.
//   chosenId '' means a new class named newName.
function importPlan({ classes, chosenId, names, newName, replaceChecked }) {
  const creating = chosenId === '';
  const chosen = creating ? null : classes.find((klass) => klass.id === chosenId) ?? null;
  const className = trimName(newName);
  const targetName = creating ? className : chosen?.name ?? '';
  const taken = creating && classes.some((klass) => klass.name === className);
  const samplesOnly = chosen !== null && onlySamples(chosen);
  const replacing = samplesOnly && replaceChecked;

  const met = new Set(replacing || !chosen ? [] : chosen.members.map((member) => member.name));
  const duplicates = [];
  for (const name of names) {
    if (met.has(name)) {
      if (!duplicates.includes(name)) duplicates.push(name);
    } else {
      met.add(name);
    }
  }
  // The store's limits, counted on the board as it would be after the import.
  const kept = chosen && !replacing ? chosen.members.length : 0;
  const othersTotal = classes.reduce((sum, klass) => sum + klass.members.length, 0) - (chosen?.members.length ?? 0);
  const tooLong = names.find((name) => !nameFits(name));

  let refusal = null;
  if (taken) refusal = '已经有这个班级，请从列表选择。';
  else if (!targetName) refusal = '请输入新班级名称。';
  else if (creating && classes.length >= limits.classes) refusal = TOO_MANY_CLASSES;
  else if (tooLong !== undefined) refusal = `名字不能超过 ${limits.nameLength} 个字：${shortName(tooLong)}`;
  else if (duplicates.length) refusal = '请区分同名成员：' + duplicates.join('、');
  else if (kept + names.length > limits.classMembers) refusal = CLASS_FULL;
  else if (othersTotal + kept + names.length > limits.members) refusal = TOO_MANY_MEMBERS;
  const hint = refusal ?? `准备向「${targetName}」加入 ${names.length} 位成员`
    + (replacing ? '，并替换示例名单。' : '，保留现有成员和积分。');
  const ready = names.length > 0 && refusal === null;
  return { names, chosen, creating, newName: className, samplesOnly, replacing, hint, ready };
}

function previewImport() {
  const plan = importPlan({
    classes: board.classes,
    chosenId: byId('import-class').value,
    names: importNames(byId('names').value),
    newName: byId('new-class').value,
    replaceChecked: byId('replace-demo').checked,
  });
  byId('new-class-field').hidden = !plan.creating;
  byId('replace-option').hidden = !plan.samplesOnly;
  const preview = [node('p', '', plan.hint)];
  if (plan.names.length) preview.push(node('p', 'preview-names', plan.names.join('、')));
  byId('preview').replaceChildren(...preview);
  byId('confirm-import').disabled = !plan.ready;
  return plan;
}

function openImport() {
  byId('names').value = '';
  byId('new-class').value = '';
  byId('replace-demo').checked = false;
  const classList = byId('import-class');
  fillClassOptions(classList);
  const creating = node('option', '', '＋ 新建班级');
  creating.value = '';
  classList.append(creating);
  classList.value = board.activeClassId;
  previewImport();
  byId('import-dialog').showModal();
  byId('names').focus();
}

function changeImportClass() {
  byId('replace-demo').checked = false;
  previewImport();
  if (byId('import-class').value === '') byId('new-class').focus();
}

function submitImport(event) {
  event.preventDefault();
  const plan = previewImport();
  if (!plan.ready) return;

  let target = plan.chosen;
  if (!target) {
    target = { id: crypto.randomUUID(), name: plan.newName, members: [] };
    board.classes.push(target);
  }
  selectClass(target.id);
  if (plan.replacing) target.members.length = 0;
  const added = plan.names.map((name) => ({ id: crypto.randomUUID(), name, score: 0 }));
  for (const member of added) target.members.push(member);

  const saved = save();
  byId('search').value = '';
  viewState.view = 'scene';
  byId('import-dialog').close();
  pick(added[0].id);
  notice(`已加入 ${added.length} 位成员${saved ? '' : ' · 浏览器未保存'}`);
}

function attachImportHandlers() {
  const dialog = byId('import-dialog');
  byId('import').addEventListener('click', openImport);
  byId('import-class').addEventListener('change', changeImportClass);
  byId('names').addEventListener('input', previewImport);
  byId('new-class').addEventListener('input', previewImport);
  byId('replace-demo').addEventListener('change', previewImport);
  byId('import-form').addEventListener('submit', submitImport);
  byId('close-import').addEventListener('click', () => dialog.close());
  byId('cancel-import').addEventListener('click', () => dialog.close());
}
// ==== end import ====

// ==== backup ====
// Backup, restore and ranking export. attachBackupHandlers() wires the
// controls "backup", "restore", "backup-file" and "export-ranking".
const BACKUP_FILE_NAME = 'Quilvane-名单备份.json';
const RESTORE_UNREADABLE = '无法读取名单备份，请选择Quilvane导出的 JSON 文件。';
const SAVE_FAILED_BEFORE_EXPORT = '请先处理数据库保存错误';

function attachBackupHandlers() {
  byId('backup').addEventListener('click', backupRoster);
  byId('restore').addEventListener('click', () => byId('backup-file').click());
  byId('backup-file').addEventListener('change', restoreFromChooser);
  byId('export-ranking').addEventListener('click', exportActiveRanking);
}

// The ranking as CSV text: BOM, header, one CRLF-separated row per entry and no
// line break after the last row. Names are always quoted; a name that a
// spreadsheet would read as a formula gets an apostrophe in front.
function rankingCsv(entries) {
  const rows = entries.map((entry) => `${entry.rank},${csvName(entry.name)},${entry.score}`);
  return '\uFEFF名次,姓名,积分\r\n' + rows.join('\r\n');
}

function csvName(name) {
  const guard = /^\s*[=+@-]/.test(name) ? "'" : '';
  return `"${guard}${name.replaceAll('"', '""')}"`;
}

function downloadFile(text, type, fileName) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = node('a', '');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken the blob by then; revoking at once can cancel it.
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// The backup holds what the page shows, also when the last save to the store failed.
function backupRoster() {
  platform.exportBackup(savedDocument());
}

// The normalised board, or the notice that says why the file was refused: a
// store limit by name, anything else as one unreadable file.
async function readBackup(file) {
  try {
    return { restored: normalizeRoster(JSON.parse(await file.text())) };
  } catch (error) {
    return { refusal: error?.limit ? '无法导入备份：' + error.message : RESTORE_UNREADABLE };
  }
}

// Replaces the whole board with a backup, or leaves it exactly as it was.
async function restoreFromChooser(event) {
  const chooser = event.target;
  const file = chooser.files[0];
  chooser.value = ''; // so that choosing the same file again fires again
  if (!file) return;

  const { restored, refusal } = await readBackup(file);
  if (!restored) {
    notice(refusal);
    return;
  }
  const classCount = restored.classes.length;
  const memberCount = restored.classes.reduce((sum, klass) => sum + klass.members.length, 0);
  if (!window.confirm(`导入 ${classCount} 个班级、${memberCount} 位成员，并替换当前班级和积分？`)) return;

  const kept = board;
  board = restored;
  if (!(await platform.saveAndWait(savedDocument()))) {
    board = kept;
    notice('导入失败，已恢复原名单。');
    return;
  }
  audio.setMuted(board.muted);
  boardPicker.setMuted(board.muted);
  resetClassView();
  render();
  notice(`已导入 ${classCount} 个班级、${memberCount} 位成员及积分`);
}

function exportActiveRanking(event) {
  platform.exportRanking(activeClass(), event.currentTarget);
}
// ==== end backup ====

// ==== projection ====
// The layout switches at once and never fails; native fullscreen follows and
// may be refused or end on its own. Completions are reconciled by two tests:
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
  if (event.key === 'Escape') {
    leaveProjection();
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

function attachProjectionHandlers() {
  byId('project').addEventListener('click', toggleProjection);
  document.addEventListener('keydown', projectionKey);
  platform.onFullscreenExit(hostLeftFullscreen);
}
// ==== end projection ====

// ==== stage ====
// The stage: scene and leaderboard views, pagination, figures and award
// effects. Every stage redraw draws the content from the state, keeping the
// members whose plot or row would come out the same (drawMembers); the style
// sheet animates what it inserts, so nothing here runs per frame.
const compactAbove = 12;      // a stage page with more members is drawn compact
const confettiCount = 64;

// Numbers the style sheet reads. They are written out unrounded.
function plotHue(memberIndex) {
  return (memberIndex * 43) % 360;
}

function plotLift(score) {
  return Math.min(score, 35) * 0.62;
}

function plotImpact(amount) {
  return Math.min(1.45, 1.15 + amount * 0.035);
}

// A figure's scale (its sprite's --growth), from its theme's table entry (an
// unknown key grows steadily).
function scaleFactor(themeKey, score) {
  return (isThemeKey(themeKey) ? themeDrawings[themeKey].growth : steadyGrowth)(score);
}

// The farm's cabbage keeps growing ever more slowly; the other themes stop at 35 points.
function cabbageGrowth(score) {
  return 0.78 + (0.6 * score) / (score + 55);
}

function steadyGrowth(score) {
  return Math.min(score, 35) / 100 + 0.82;
}

function raceDistance(score) {
  return (46 * score) / (score + 20);
}

function gardenBloom(score) {
  return Math.min(1, score / 26);
}

function rocketAltitude(score) {
  return Math.min(20, score * 0.55);
}

// The one paging rule: both views page the class by pageSize, and an empty
// class still has its one (empty) page.
function pageCount(memberCount) {
  return Math.max(1, Math.ceil(memberCount / pageSize));
}

function clampPage(pageIndex, memberCount) {
  return Math.max(0, Math.min(pageCount(memberCount) - 1, pageIndex));
}

// The page that shows the member at this place in the view's order (0 when absent).
function pageOf(position) {
  return Math.floor(Math.max(position, 0) / pageSize);
}

// ---- theme drawings ----
// Everything the stage draws differently per theme, one frozen entry per theme
// in catalogue order (the sounds keep theirs in voiceTable); the figure,
// gesture and object makers and the clearing of effects read it and nothing
// else. A part is a class name (an empty <i>) or
// { className, text, repeat, style(index) -> custom properties, parts }.
//   growth(score)      the sprite's --growth
//   hued               a part is painted in the member's colour: the sprite carries
//                      its --hue (nowhere else, as a custom property that differs
//                      from plot to plot makes the engine style every element under
//                      it from scratch, about a tenth of a stage redraw)
//   sprite             the figure's own parts, or else
//   object             the parts of the `theme-object object-<key>` in the sprite,
//   objectStyle(score, effect)  with these custom properties
//   gesture            the parts of the `score-gesture gesture-<key>` an award draws
//   gestureInSprite    the gesture goes into the sprite in place of `idleParts` (the
//                      sprite then carries --pre-inflate-scale, its old size over its
//                      new), and the plot draws no gesture of its own
//   particles          an award draws the burst of nine particles
//   settledStyle       { property: source }: object properties only the award reads,
//                      set from `source` when effects are cleared in place
//   swipe              a press dragged far enough awards (see startSwipe)
//   overtakes          an award's badge counts the members passed
const themeDrawings = freezeTable({
  farm: {
    growth: cabbageGrowth,
    sprite: Array.from({ length: 7 }, (_, index) => `leaf leaf-${index}`),
    gesture: [
      { className: 'watering-can', parts: ['can-spout', 'can-body'] },
      'leaf-splash',
      {
        className: 'water-drop',
        repeat: 8,
        style: (index) => ({ '--stream': String(index % 4), '--delay': `${Math.floor(index / 4) * 130}ms` }),
      },
    ],
    particles: false,
  },
  balloon: {
    growth: steadyGrowth,
    sprite: ['balloon-body'],
    gesture: ['pump-hose', { className: 'air-pump', parts: ['pump-handle'] }],
    gestureInSprite: true,
    idleParts: ['balloon-string'],
    particles: true,
    hued: true,
  },
  sky: {
    growth: steadyGrowth,
    sprite: ['star-shape', 'star-aura'],
    gesture: ['polish-trail', 'polish-cloth', { className: 'polish-flash', text: '✦' }],
    particles: true,
    swipe: true,
  },
  garden: {
    growth: steadyGrowth,
    object: [
      'flower-stem',
      {
        className: 'flower-head',
        parts: [{ className: 'petal', repeat: 8, style: (index) => ({ '--petal-angle': `${index * 45}deg` }) }],
      },
      { className: 'butterfly', text: 'ʚɞ' },
    ],
    objectStyle: (score) => ({ '--bloom': String(gardenBloom(score)) }),
    gesture: cueParts('garden'),
    particles: true,
  },
  race: {
    growth: steadyGrowth,
    object: ['race-track', { className: 'race-car', parts: ['car-canopy', 'wheel wheel-back', 'wheel wheel-front', 'nitro'] }],
    objectStyle: (score, effect) => ({
      '--distance': `${raceDistance(score)}px`,
      '--previous-distance': `${raceDistance(score - (effect?.amount ?? 0))}px`,
    }),
    settledStyle: { '--previous-distance': '--distance' },
    gesture: cueParts('race'),
    particles: true,
    overtakes: true,
    hued: true,
  },
  town: {
    growth: steadyGrowth,
    object: ['town-base', 'town-floor', 'town-upper', 'town-roof'],
    gesture: ['crane', 'crane-block'],
    particles: true,
  },
  ocean: {
    growth: steadyGrowth,
    object: ['coral', { className: 'shell', text: '◕' }, 'fish'],
    gesture: cueParts('ocean', true),
    particles: true,
  },
  rocket: {
    growth: steadyGrowth,
    object: ['launch-pad', 'rocket-body', 'rocket-flame', 'rocket-cloud'],
    objectStyle: (score) => ({ '--altitude': `${rocketAltitude(score)}px` }),
    gesture: cueParts('rocket'),
    particles: true,
  },
  music: {
    growth: steadyGrowth,
    object: ['music-lid', 'music-case', { className: 'music-key', repeat: 5, style: (index) => ({ '--key-index': String(index) }) }],
    gesture: cueParts('music', true),
    particles: true,
  },
});

// The catalogue's cue sign, twice where the gesture echoes it.
function cueParts(themeKey, echo = false) {
  const { cue } = themes[themeKey];
  const cueSign = { className: 'theme-cue', text: cue };
  return echo ? [cueSign, { className: 'theme-cue cue-echo', text: cue }] : [cueSign];
}

// Freezes the entries and every part list and part in them.
function freezeTable(table) {
  const freeze = (value) => {
    if (value === null || typeof value !== 'object' || Object.isFrozen(value)) return value;
    Object.values(value).forEach(freeze);
    return Object.freeze(value);
  };
  return freeze(table);
}

// The clearing walks only the themes whose entries ask for it.
const spriteGestureThemes = Object.keys(themeDrawings).filter((key) => themeDrawings[key].gestureInSprite);
const settlingThemes = Object.keys(themeDrawings).filter((key) => themeDrawings[key].settledStyle);

function makeParts(specs) {
  const made = [];
  for (const spec of specs) {
    if (typeof spec === 'string') {
      made.push(node('i', spec));
      continue;
    }
    const styles = partStyles(spec);
    for (let index = 0; index < (spec.repeat ?? 1); index += 1) {
      const element = node('i', spec.className, spec.text);
      if (styles) for (const [name, value] of styles[index]) element.style.setProperty(name, value);
      if (spec.parts) element.append(...makeParts(spec.parts));
      made.push(element);
    }
  }
  return made;
}

// A part's custom properties depend on its index alone: worked out once per
// part, not on every plot an award or a page turn draws.
const partStyleCache = new WeakMap(); // part -> [[name, value], ...] per index

function partStyles(spec) {
  if (!spec.style) return null;
  let styles = partStyleCache.get(spec);
  if (!styles) {
    styles = Array.from({ length: spec.repeat ?? 1 }, (_, index) => Object.entries(spec.style(index)));
    partStyleCache.set(spec, styles);
  }
  return styles;
}

function setStyle(element, properties) {
  for (const [name, value] of Object.entries(properties)) element.style.setProperty(name, value);
}

// "默认班级 · 8 位成员", or the visible range once the class spans pages.
function countLine(className, memberCount, pageIndex, visibleCount) {
  const first = pageIndex * pageSize;
  const count = memberCount > pageSize
    ? `${first + 1}–${first + visibleCount} / ${memberCount} 位成员`
    : `${memberCount} 位成员`;
  return `${className} · ${count}`;
}

function renderStage() {
  const klass = activeClass();
  const ranked = ranking();
  const entryById = new Map(ranked.map((entry) => [entry.id, entry]));
  const order = viewState.view === 'rank' ? ranked : klass.members.map((member) => entryById.get(member.id));
  const total = pageCount(order.length);
  const visible = order.slice(viewState.page * pageSize, (viewState.page + 1) * pageSize);

  const content = byId('stage-content');
  if (viewState.view === 'record') {
    renderRecordView(klass);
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
      drawMembers(container, visible, { look: leaderboardRowLook, draw: leaderboardRow, patch: patchRankRow, adopt: true });
    } else {
      const hueIndex = new Map(klass.members.map((member, index) => [member.id, index]));
      drawMembers(container, visible, {
        look: (entry) => plotLook(entry, hueIndex.get(entry.id)),
        draw: (entry) => sceneMember(entry, hueIndex.get(entry.id)),
        patch: patchPlot,
        adopt: true,
      });
      const compact = container.classList.contains('compact');
      holdSceneLayout(`${board.mode} ${compact} ${visible.map((entry) => entry.id).join(' ')}`);
    }
  }
  renderPagination(total);
  setText(byId('stage-count'), countLine(klass.name, order.length, viewState.page, visible.length));
}

// ==== scene layout boundary ====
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
const sceneLayout = { sheet: null, rule: '', key: '', frame: 0 };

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

function holdSceneLayout(key) {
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
    if (stretched - content < rows * sceneGrowthRoom) {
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
const sceneGrowthRoom = 16;

function releaseSceneLayout() {
  if (sceneLayout.frame) cancelAnimationFrame(sceneLayout.frame);
  sceneLayoutRule('');
  Object.assign(sceneLayout, { key: '', frame: 0 });
}

// A new width can change the columns, and so the rows.
function measureSceneLayoutAgain() {
  const { key } = sceneLayout;
  if (!key) return;
  releaseSceneLayout();
  holdSceneLayout(key);
}
// ==== end scene layout boundary ====

function renderPagination(total) {
  const pagination = byId('pagination');
  const shown = `${viewState.page + 1} / ${total}`;
  if (drawnLooks.get(pagination)?.base === shown) return;
  drawnLooks.set(pagination, { base: shown });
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
function changePage(direction) {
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
    scoreCharacter(entry.id);
  }, 'character');
  figureButton.dataset.sceneMember = entry.id;
  figureButton.setAttribute('aria-label',
    `${entry.name}，${entry.score} 分，点击${themes[board.mode].action}加 1 分`);
  figureButton.append(makeFigure(entry, effect, memberIndex), nameplate(entry));
  plot.append(figureButton);

  if (effect) {
    const drawing = themeDrawings[board.mode];
    if (!drawing.gestureInSprite) plot.append(makeScoreGesture());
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
  plate.append(node('span', 'plate-name', entry.name), node('b', '', entry.score));
  return plate;
}

function particles() {
  const burst = node('div', 'particles');
  burst.setAttribute('aria-hidden', 'true');
  for (let index = 0; index < 9; index += 1) {
    const particle = node('i', '', '✦');
    particle.style.setProperty('--angle', `${index * 40}deg`);
    particle.style.setProperty('--distance', `${52 + (index % 3) * 24}px`);
    burst.append(particle);
  }
  return burst;
}

function leaderboardRow(entry) {
  const effect = award.effects.get(entry.id);
  const row = node('li', 'rank-row');
  row.classList.toggle('active', viewState.selected.has(entry.id));
  const name = button(entry.name, () => selectInStage(entry.id), 'rank-name');
  name.dataset.sceneMember = entry.id;
  name.setAttribute('aria-pressed', String(viewState.selected.has(entry.id)));
  const score = node('b', 'rank-score', `${entry.score} 分`);
  if (effect) score.append(node('span', 'rank-gain', `+${effect.amount}`));
  row.append(node('span', `place place-${entry.rank}`, entry.rank), name, score);
  return row;
}

// Focusing lays the page out first, even an element that already has the
// focus, which a clicked figure usually has.
function focusStageMember(memberId) {
  const target = byId('stage-content').querySelector(`[data-scene-member="${CSS.escape(memberId)}"]`);
  if (target && target !== document.activeElement) target.focus({ preventScroll: true });
}

// A figure click: outside projection the member becomes the selection first.
function scoreCharacter(memberId) {
  if (!projection.projecting) viewState.selected = new Set([memberId]);
  stageFirst(() => addPoints(1, [memberId]));
  focusStageMember(memberId);
}

// A leaderboard name: toggles the member while projecting, else locates it.
function selectInStage(memberId) {
  if (!projection.projecting) {
    pick(memberId, true);
    return;
  }
  if (viewState.selected.has(memberId)) viewState.selected.delete(memberId);
  else viewState.selected.add(memberId);
  render();
  focusStageMember(memberId);
}

// Ends the award's effects on the drawn stage without a redraw, whatever
// theme drew it. The plots in the set `kept` go on showing theirs
// (fadeEarlierEffects), but are marked as drawn without them like the rest.
function clearEffects(kept = new Set()) {
  award.effects = new Map();
  const stage = byId('stage-content');
  takeEffectsOff(stage, kept);
  const container = stage.firstElementChild;
  if (container) forgetDrawnEffects(container);
}

// Takes the effects off `root` and what it holds, outside the `kept` plots.
// Gestures inside sprites go first: they also carry the class score-gesture,
// and each leaves its theme's idle parts.
function takeEffectsOff(root, kept = new Set()) {
  forgetStoppedAnimations(root, kept);
  const within = (selector) => {
    const found = [...root.querySelectorAll(selector)];
    if (root.matches(selector)) found.unshift(root);
    return kept.size === 0 ? found : found.filter((element) => !kept.has(element.closest('.plot')));
  };
  for (const key of spriteGestureThemes) {
    for (const gesture of within(`.gesture-${key}`)) {
      gesture.replaceWith(...makeParts(themeDrawings[key].idleParts));
      keepSpare(gesture);
    }
  }
  for (const overlay of within(overlaySelector)) {
    overlay.remove();
    keepSpare(overlay);
  }
  // The numbers only the award animation reads go too, so a cleared element
  // is what a redraw without the effect would draw, and can be kept.
  for (const key of settlingThemes) {
    const settled = Object.entries(themeDrawings[key].settledStyle);
    for (const object of within(`.scored .object-${key}`)) {
      for (const [name, source] of settled) object.style.setProperty(name, object.style.getPropertyValue(source));
    }
  }
  for (const element of within('[style*="--impact"], [style*="--pre-inflate-scale"]')) {
    element.style.removeProperty('--impact');
    element.style.removeProperty('--pre-inflate-scale');
    if (element.style.length === 0) element.removeAttribute('style');
  }
  for (const element of within('.scored, .upgraded')) {
    element.classList.remove('scored', 'upgraded', 'effects-held');
    noteEffectsTakenOff(element);
  }
}

// The plots whose award classes clearEffects took off since the engine last
// styled the page (its next frame): one drawn with them again at once would
// look unchanged to the engine, and its award motion would not start again.
let effectsJustTakenOff = new WeakSet();
let effectsForgetFrame = 0;

function noteEffectsTakenOff(element) {
  effectsJustTakenOff.add(element);
  if (effectsForgetFrame) return;
  effectsForgetFrame = requestAnimationFrame(() => {
    effectsForgetFrame = 0;
    effectsJustTakenOff = new WeakSet();
  });
}

function makeFigure(member, effect, memberIndex) {
  const drawing = themeDrawings[board.mode];
  const growth = drawing.growth(member.score);
  const figure = node('span', `figure tier-${level(member.score)}`);
  figure.style.setProperty('--lift', `${plotLift(member.score)}px`);
  const sprite = node('span', 'sprite');
  sprite.style.setProperty('--growth', String(growth));
  if (drawing.hued) sprite.style.setProperty('--hue', String(plotHue(memberIndex)));
  if (effect) sprite.style.setProperty('--impact', String(plotImpact(effect.amount)));
  if (drawing.object) {
    sprite.classList.add('theme-sprite');
    sprite.append(makeThemeObject(member, effect));
  } else {
    sprite.append(...makeParts(drawing.sprite));
    if (drawing.gestureInSprite && effect) {
      const before = drawing.growth(member.score - effect.amount);
      sprite.style.setProperty('--pre-inflate-scale', String(before / growth));
      sprite.append(makeScoreGesture());
    } else if (drawing.gestureInSprite) {
      sprite.append(...makeParts(drawing.idleParts));
    }
  }
  figure.append(sprite);
  return figure;
}

function makeScoreGesture() {
  const gesture = node('span', `score-gesture gesture-${board.mode}`);
  gesture.setAttribute('aria-hidden', 'true');
  gesture.append(...makeParts(themeDrawings[board.mode].gesture));
  return gesture;
}

function makeThemeObject(member, effect) {
  const drawing = themeDrawings[board.mode];
  const object = node('span', `theme-object object-${board.mode}`);
  object.setAttribute('aria-hidden', 'true');
  if (drawing.objectStyle) setStyle(object, drawing.objectStyle(member.score, effect));
  object.append(...makeParts(drawing.object));
  return object;
}

// The decorative dots over the scene background, made once at start.
function fillConfetti() {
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

// Painted in software (the root's data-paint), the stage's idle motion steps
// (style.css), and it is cheap only while every star, balloon and butterfly
// steps at the same moments. A CSS animation counts from its own start, and a
// redrawn figure or one reaching a new level starts its motion later than the
// others, so each idle animation is set to count from the document's start.
// That asks the engine for the animation, which the window's engine then keeps
// for good (holdEffects), but only once for each part whose idle motion
// starts: 4 awards to 50 balloons kept the same with this as without it.
const idleMotion = new Set(['twinkle', 'bob', 'butterfly-loop']);

function keepIdleMotionInStep(event) {
  if (!idleMotion.has(event.animationName) || !paintsInSoftware()) return;
  for (const animation of event.target.getAnimations()) {
    if (animation.animationName === event.animationName) animation.startTime = 0;
  }
}

// The sky swipe: a press on a star, released at least 24 px away, awards once.
const swipeDistance = 24;

function attachStageHandlers() {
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

// A press on a figure, where the window paints in software: the last award's
// effects stand still until it ends. A frame drawn between the press and its
// click (a click's release comes as a message of its own, which waits while
// a frame is painted) then paints nothing of them, and the click's award
// finds them standing (fadeEarlierEffects). A press that awards nothing lets
// them move on.
const pressHeld = [];

function holdEffectsForPress(event) {
  if (!paintsInSoftware() || event.button !== 0 || !event.target.closest('.character')) return;
  for (const plot of byId('stage-content').querySelectorAll('.plot.scored:not(.effects-held)')) {
    pressHeld.push(...stopEffects(plot));
  }
}

function letHeldEffectsGoOn() {
  if (pressHeld.length === 0) return;
  // After the click this release makes, whose award keeps them standing.
  setTimeout(() => {
    for (const animation of pressHeld.splice(0)) {
      const plot = animation.effect?.target?.closest('.plot');
      if (plot?.isConnected && !outsideStage.fading.has(plot)) animation.playbackRate = 1;
    }
  }, 0);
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
  if (swipe.completed) scoreCharacter(press.memberId);
}

export {
  renderStage, clearEffects, changePage, themeDrawings, plotHue, plotLift, plotImpact, scaleFactor,
  raceDistance, gardenBloom, rocketAltitude, countLine,
};
// ==== end stage ====

// ==== picker ====
// The random picker draws from the active class's round (picker-board.js) and
// keeps the rounds through the platform; the board gives it the stage, the
// paging and the selection, so the drawn members get the award buttons at once.
const pickListeners = [];     // onPick(listener): who hears of every draw

function attachPicker() {
  boardPicker = createBoardPicker({
    stage: document.querySelector('.stage'),
    footer: document.querySelector('.stage-footer'),
    before: byId('export-ranking'),
    content: byId('stage-content'),
    store: platform.pickerStore(),
    audio: createPickerAudio(audio),
    activeClass,
    showMember: showPickedPage,
    selectMembers: selectPicked,
    onPick: recordPicks,
    // The draw stands on the page; only its keeping failed.
    onSaveError: (error) => notice('点名轮次未保存：' + errorText(error)),
  });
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
// ==== end picker ====

// ==== start ====
// Runs once, when the module is first evaluated. In desktop mode the bootstrap
// has stored the host's snapshot on the bridge object before importing this.
function start() {
  const bridge = globalThis.quilvaneDesktop ?? null;
  platform = bridge ? desktopPlatform(bridge) : browserPlatform();
  board = platform.load();
  audio = createScoreAudio();
  audio.setMuted(board.muted);

  attachStateHandlers();
  attachScoringHandlers();
  attachRosterHandlers();
  attachImportHandlers();
  attachBackupHandlers();
  attachProjectionHandlers();
  attachStageHandlers();
  attachPicker();
  attachRecordHandlers();
  fillConfetti();
  startRecord();
  render();
  platform.started(savedDocument());
}

start();

export {
  themes, isThemeKey, level, nextMilestone, ranking, rankEntries, overtakes, addPoints,
  normalizeRoster, savedDocument, activeClass, importNames, importPlan, filteredMembers,
  rankingCsv, pageSize, render,
};
// Live views of the module state for tests and tools.
export function boardState() {
  return { state: board, mode: board.mode, muted: board.muted, view: viewState.view, page: viewState.page,
    selected: [...viewState.selected], projecting: projection.projecting, desktopRevision: platform.revision(),
    effects: Object.fromEntries(award.effects), recent: award.recent && Object.fromEntries(award.recent) };
}
// ==== end start ====
