// The fair random picker's rules: one shuffled round per class, in which every
// member is drawn once before anyone is drawn twice. Pure functions over plain
// records, so the page, the tests and the host's stored copy all see the same
// round. A round is { remaining: [member id], picked: [member id] }: `remaining`
// is the rest of the round in the order it will be drawn, `picked` who has been
// drawn so far. Nothing here touches the document.
import { hasText } from './roster-rules.js';

// Most members a stored round may name; the host holds the same bound.
export const maxRoundMembers = 10000;
export const maxGroupSize = 10;

// Whole numbers from 0 to 2^32 - 1, from the platform's cryptographic source.
export function cryptoSource() {
  const word = new Uint32Array(1);
  return () => {
    globalThis.crypto.getRandomValues(word);
    return word[0];
  };
}

// A uniform whole number from 0 to n - 1. Words at or above the largest
// multiple of n below 2^32 are drawn again: taking them modulo n would make the
// low values a little more likely than the rest.
export function randomBelow(n, source) {
  if (!Number.isInteger(n) || n < 1 || n > 2 ** 32) throw new RangeError(`randomBelow(${n})`);
  const limit = Math.floor(2 ** 32 / n) * n;
  for (;;) {
    const word = source();
    if (word < limit) return word % n;
  }
}

// Fisher–Yates: every order equally likely, given a uniform randomBelow.
export function shuffled(items, source, below = randomBelow) {
  const order = items.slice();
  for (let i = order.length - 1; i > 0; i -= 1) {
    const j = below(i + 1, source);
    [order[i], order[j]] = [order[j], order[i]];
  }
  return order;
}

export function newRound(memberIds, source) {
  return { remaining: shuffled(memberIds, source), picked: [] };
}

// Inserts `id` at a uniformly chosen place among the members not yet drawn
// (before the first, between any two, or after the last).
function insertAtRandom(remaining, id, source) {
  const at = randomBelow(remaining.length + 1, source);
  return [...remaining.slice(0, at), id, ...remaining.slice(at)];
}

// Brings a round up to the class as it is now: a member who has joined takes
// a random place among those not yet drawn, a member who has left is gone from
// the round. Members are added in class order, each at its own random place.
// A round that names nobody in the class (a class's first) is a new round,
// shuffled like every later one.
export function syncRound(round, memberIds, source) {
  const present = new Set(memberIds);
  let remaining = round.remaining.filter((id) => present.has(id));
  const picked = round.picked.filter((id) => present.has(id));
  if (remaining.length === 0 && picked.length === 0) return newRound(memberIds, source);
  const known = new Set([...remaining, ...picked]);
  for (const id of memberIds) {
    if (!known.has(id)) remaining = insertAtRandom(remaining, id, source);
  }
  return { remaining, picked };
}

// Draws `count` distinct members (as many as the class has, when it has fewer).
// A round that runs out part-way is followed at once by a new one; the members
// already drawn for this group are then passed over in the new round, keeping
// their places in it, so the group stays distinct and the new round still
// gives each of them their turn.
//   -> { round, picked: [ids in the order drawn], restarted }
export function drawMembers(round, memberIds, count, source) {
  let current = syncRound(round ?? { remaining: [], picked: [] }, memberIds, source);
  const wanted = Math.max(0, Math.min(Math.floor(count), memberIds.length));
  const drawn = [];
  let restarted = false;
  while (drawn.length < wanted) {
    const taken = new Set(drawn);
    if (!current.remaining.some((id) => !taken.has(id))) {
      current = newRound(memberIds, source);
      restarted = true;
    }
    const index = current.remaining.findIndex((id) => !taken.has(id));
    const id = current.remaining[index];
    drawn.push(id);
    current = {
      remaining: [...current.remaining.slice(0, index), ...current.remaining.slice(index + 1)],
      picked: [...current.picked, id],
    };
  }
  return { round: current, picked: drawn, restarted };
}

// An absent member goes back into the round, at a random place among those not
// yet drawn, as if never drawn. Only a member this round has drawn goes back.
export function skipMember(round, id, source) {
  if (!round.picked.includes(id)) return round;
  return {
    remaining: insertAtRandom(round.remaining, id, source),
    picked: round.picked.filter((other) => other !== id),
  };
}

// One member drawn in place of an absent one, never one of `excluded` (the
// members skipped in this draw and those still shown). Draws only from the
// round's rest; gives no member when only excluded members are left in it.
//   -> { round, picked: id | null }
export function drawReplacement(round, excluded) {
  const barred = new Set(excluded);
  const index = round.remaining.findIndex((id) => !barred.has(id));
  if (index < 0) return { round, picked: null };
  const id = round.remaining[index];
  return {
    round: {
      remaining: [...round.remaining.slice(0, index), ...round.remaining.slice(index + 1)],
      picked: [...round.picked, id],
    },
    picked: id,
  };
}

// How far the round has come: { drawn, total }.
export function roundProgress(round) {
  return { drawn: round.picked.length, total: round.picked.length + round.remaining.length };
}

// A stored round, checked before it is used: anything malformed counts as no
// round at all (a fresh one is then made), never as an error the teacher sees.
export function parseRound(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const { remaining, picked } = value;
  if (!Array.isArray(remaining) || !Array.isArray(picked)) return null;
  if (remaining.length + picked.length > maxRoundMembers) return null;
  const all = [...remaining, ...picked];
  if (!all.every(hasText)) return null;
  if (new Set(all).size !== all.length) return null;
  return { remaining: remaining.slice(), picked: picked.slice() };
}

// How many members one press draws, chosen per class and kept as the
// teacher's preference: { [class id]: size }.
export const groupSizes = Object.freeze(Array.from({ length: maxGroupSize }, (_, i) => i + 1));

// A stored size, or 1 when the class has none or what is stored is no size
// the chooser offers (the stored value is whatever the preference holds).
export function groupSizeOf(stored, classId) {
  if (stored === null || typeof stored !== 'object' || !Object.hasOwn(stored, classId)) return 1;
  return groupSizes.includes(stored[classId]) ? stored[classId] : 1;
}

export function serializeRound(round) {
  return JSON.stringify({ remaining: round.remaining, picked: round.picked });
}

// ---- the highlight run ----
// A light that hops over the figures shown, slowing down, and stops on the
// drawn member. The page only toggles a class at each step's time; the steps
// come from here, as a pure function of a seed, so a run can be replayed.

// A small seeded generator (mulberry32): the run's look, not its fairness, so
// no cryptographic source is needed here.
export function seededSource(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (t ^ (t >>> 14)) >>> 0;
  };
}

// Steps of the run over `slots` figures (0 .. slots - 1) ending on `target`:
// [{ at: ms from the start, slot }], the gaps growing from `first` ms (ease-out),
// the last step at `duration` ms on the target. No step repeats the one before.
export function highlightSchedule({ slots, target, seed, duration = 1500, first = 40 }) {
  if (slots < 1) return [];
  const random = seededSource(seed);
  // Gaps grow linearly from `first` to about `slowdown` times `first`; the
  // count of steps makes them add up to `duration`.
  const slowdown = 6;
  const steps = Math.max(1, Math.ceil((2 * duration) / (first * (1 + slowdown))));
  const last = (2 * duration) / steps - first;
  const schedule = [];
  let at = 0;
  let slot = -1;
  for (let i = 0; i < steps; i += 1) {
    const gap = steps === 1 ? duration : first + ((last - first) * i) / (steps - 1);
    at += gap;
    if (i === steps - 1) slot = target;
    else if (slots === 1) slot = 0;
    else if (slot < 0) slot = randomBelow(slots, random);
    else {
      const next = randomBelow(slots - 1, random);
      slot = next >= slot ? next + 1 : next;
    }
    schedule.push({ at: Math.round(at), slot });
  }
  // The step before the last never lands on the target, so the stop is seen.
  if (slots > 1 && schedule.length > 1 && schedule.at(-2).slot === target) {
    schedule.at(-2).slot = (target + 1) % slots;
  }
  schedule.at(-1).at = duration;
  return schedule;
}
