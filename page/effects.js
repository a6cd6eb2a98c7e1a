// An award's effects on the drawn stage: holding them, stopping them where
// the screen shows them, and taking them off in place without a redraw,
// whatever theme drew them. What goes is kept as spares for the next awards.
import { byId } from './elements.js';
import { createSpares, forgetDrawnEffects } from './keyed.js';
import { themeDrawings, spriteGestureThemes, settlingThemes, makeParts } from './themes.js';
import { award } from './state.js';

// Overlays taken off the stage, kept to be shown again. Only overlays: they
// carry no listener and nothing of one member. A few of each kind are enough
// for the next awards; a large award's overlays beyond that are let go.
const overlaySelector = '.particles, .float-points, .level-up, .score-gesture, .rank-gain';
export const spares = createSpares(overlaySelector, 16); // owned by the keyed redraw and takeEffectsOff

// The idle motion of the themes, which never stops with an award's effects.
export const idleMotion = new Set(['twinkle', 'bob', 'butterfly-loop']);

// idle motion aside, which keeps its shared steps (page/style.css). Every
// award is held so, without asking the engine for its animations: the
// window's engine (WebKitGTK 2.50) never collects the script object of a CSS
// animation the page took, and with it keeps the animation and its keyframes
// while the animation has a timeline. Paused through those objects, each
// award to 50 members in the farm kept about 4.4 MiB for good (90 KiB a
// plot), and the web process grew without end.
export function holdEffects(plot) {
  plot.classList.add('effects-held');
}

export function letEffectsMove(plot) {
  plot.classList.remove('effects-held');
}

// Effects that must stop exactly where the last frame drew them (a press on a
// figure, fadeEarlierEffects) stand at playback rate 0, which keeps an
// animation's time; a class takes effect in the next frame, which moves them
// once more. Those animations are taken from the engine and kept here, by
// plot, until their effects are taken off, when each loses its timeline and
// so can go.
const stoppedAnimations = new Map(); // plot -> [animation]; owned by stopEffects and forgetStoppedAnimations

export function stopEffects(plot) {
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
export function forgetStoppedAnimations(root, kept) {
  const plots = root.matches('.plot') ? [root] : [...stoppedAnimations.keys()];
  for (const plot of plots) {
    const stopped = stoppedAnimations.get(plot);
    if (!stopped || kept.has(plot) || (plot.isConnected && !root.contains(plot))) continue;
    for (const animation of stopped) animation.timeline = null;
    stoppedAnimations.delete(plot);
  }
}

// Ends the award's effects on the drawn stage without a redraw, whatever
// theme drew it. The plots in the set `kept` go on showing theirs
// (fadeEarlierEffects), but are marked as drawn without them like the rest.
export function clearEffects(kept = new Set()) {
  award.effects = new Map();
  const stage = byId('stage-content');
  takeEffectsOff(stage, kept);
  const container = stage.firstElementChild;
  if (container) forgetDrawnEffects(container);
}

// Takes the effects off `root` and what it holds, outside the `kept` plots.
// Gestures inside sprites go first: they also carry the class score-gesture,
// and each leaves its theme's idle parts.
export function takeEffectsOff(root, kept = new Set()) {
  forgetStoppedAnimations(root, kept);
  const within = (selector) => {
    const found = [...root.querySelectorAll(selector)];
    if (root.matches(selector)) found.unshift(root);
    return kept.size === 0 ? found : found.filter((element) => !kept.has(element.closest('.plot')));
  };
  for (const key of spriteGestureThemes) {
    for (const gesture of within(`.gesture-${key}`)) {
      gesture.replaceWith(...makeParts(themeDrawings[key].idleParts));
      spares.keep(gesture);
    }
  }
  for (const overlay of within(overlaySelector)) {
    overlay.remove();
    spares.keep(overlay);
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
let effectsJustTakenOff = new WeakSet(); // owned by noteEffectsTakenOff
let effectsForgetFrame = 0; // the frame that forgets them; owned by noteEffectsTakenOff

function noteEffectsTakenOff(element) {
  effectsJustTakenOff.add(element);
  if (effectsForgetFrame) return;
  effectsForgetFrame = requestAnimationFrame(() => {
    effectsForgetFrame = 0;
    effectsJustTakenOff = new WeakSet();
  });
}

// Whether the award classes of `element` went in this same turn (the keyed
// redraw then starts its motion afresh).
export function justTakenOff(element) {
  return effectsJustTakenOff.has(element);
}
