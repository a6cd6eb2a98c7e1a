// The theme drawing table: everything the stage draws differently per theme,
// one frozen entry per theme in catalogue order, and the makers of a figure,
// its award gesture and its theme object that read it and nothing else. The
// numbers the style sheet reads are pure functions here too.
import { node } from './elements.js';
import { themes, isThemeKey } from './catalogue.js';
import { level } from './scoring.js';

// Numbers the style sheet reads. They are written out unrounded.
export function plotHue(memberIndex) {
  return (memberIndex * 43) % 360;
}

export function plotLift(score) {
  return Math.min(score, 35) * 0.62;
}

export function plotImpact(amount) {
  return Math.min(1.45, 1.15 + amount * 0.035);
}

// A figure's scale (its sprite's --growth), from its theme's table entry (an
// unknown key grows steadily).
export function scaleFactor(themeKey, score) {
  return (isThemeKey(themeKey) ? themeDrawings[themeKey].growth : steadyGrowth)(score);
}

// The farm's cabbage keeps growing ever more slowly; the other themes stop at 35 points.
function cabbageGrowth(score) {
  return 0.78 + (0.6 * score) / (score + 55);
}

function steadyGrowth(score) {
  return Math.min(score, 35) / 100 + 0.82;
}

export function raceDistance(score) {
  return (46 * score) / (score + 20);
}

export function gardenBloom(score) {
  return Math.min(1, score / 26);
}

export function rocketAltitude(score) {
  return Math.min(20, score * 0.55);
}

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
export const themeDrawings = freezeTable({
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
      // Its glyph comes from the style sheet: as text, these two letters would
      // be read into the figure's visible name.
      'butterfly',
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
export const spriteGestureThemes = Object.keys(themeDrawings).filter((key) => themeDrawings[key].gestureInSprite);
export const settlingThemes = Object.keys(themeDrawings).filter((key) => themeDrawings[key].settledStyle);

export function makeParts(specs) {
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
const partStyleCache = new WeakMap(); // part -> [[name, value], ...] per index; owned by partStyles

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

export function particles() {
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

// A member's figure in theme `mode`, with the award `effect` it shows (or none).
export function makeFigure(member, effect, memberIndex, mode) {
  const drawing = themeDrawings[mode];
  const growth = drawing.growth(member.score);
  const figure = node('span', `figure tier-${level(member.score)}`);
  figure.style.setProperty('--lift', `${plotLift(member.score)}px`);
  const sprite = node('span', 'sprite');
  sprite.style.setProperty('--growth', String(growth));
  if (drawing.hued) sprite.style.setProperty('--hue', String(plotHue(memberIndex)));
  if (effect) sprite.style.setProperty('--impact', String(plotImpact(effect.amount)));
  if (drawing.object) {
    sprite.classList.add('theme-sprite');
    sprite.append(makeThemeObject(member, effect, mode));
  } else {
    sprite.append(...makeParts(drawing.sprite));
    if (drawing.gestureInSprite && effect) {
      const before = drawing.growth(member.score - effect.amount);
      sprite.style.setProperty('--pre-inflate-scale', String(before / growth));
      sprite.append(makeScoreGesture(mode));
    } else if (drawing.gestureInSprite) {
      sprite.append(...makeParts(drawing.idleParts));
    }
  }
  figure.append(sprite);
  return figure;
}

export function makeScoreGesture(mode) {
  const gesture = node('span', `score-gesture gesture-${mode}`);
  gesture.setAttribute('aria-hidden', 'true');
  gesture.append(...makeParts(themeDrawings[mode].gesture));
  return gesture;
}

function makeThemeObject(member, effect, mode) {
  const drawing = themeDrawings[mode];
  const object = node('span', `theme-object object-${mode}`);
  object.setAttribute('aria-hidden', 'true');
  if (drawing.objectStyle) setStyle(object, drawing.objectStyle(member.score, effect));
  object.append(...makeParts(drawing.object));
  return object;
}
