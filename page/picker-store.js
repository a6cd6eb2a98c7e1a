// Where the picker's rounds live between starts, the per-class keeper of
// rounds that the board uses, and the group size chosen for each class. The desktop keeps each class's round in its own
// row of the SQLite file (host methods LoadPickerRound / SavePickerRound); the
// browser keeps all rounds under one local-storage key of their own, apart
// from the roster document, so a round never rides along in a backup.
import {
  cryptoSource, drawMembers, drawReplacement, groupSizeOf, newRound, parseRound, roundProgress, skipMember, syncRound,
} from './picker.js';

export const PICKER_STORAGE_KEY = 'quilvane-picker-v1';

// Local storage: { [class id]: round }. Unreadable storage counts as no rounds;
// storage is reached only when used, since merely naming it can throw when the
// browser has it turned off.
export function browserPickerStore(storage = () => globalThis.localStorage) {
  const readAll = () => {
    try {
      const value = JSON.parse(storage().getItem(PICKER_STORAGE_KEY));
      return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : {};
    } catch {
      return {};
    }
  };
  return {
    async load(classId) {
      return Object.hasOwn(readAll(), classId) ? parseRound(readAll()[classId]) : null;
    },
    async save(classId, round) {
      const all = readAll();
      all[classId] = { remaining: round.remaining, picked: round.picked };
      storage().setItem(PICKER_STORAGE_KEY, JSON.stringify(all));
    },
  };
}

// The host: a round is sent and received as the round record itself.
export function desktopPickerStore(bridge) {
  return {
    async load(classId) {
      return parseRound(await bridge.loadPickerRound(classId));
    },
    save: (classId, round) => bridge.savePickerRound(classId, { remaining: round.remaining, picked: round.picked }),
  };
}

// Keeps one round per class, loaded once from the store and written back after
// every change, strictly one write after another. Draws are synchronous once
// the class's round is loaded (`ready`), so a pick can run inside the click.
//   onSaveError(error): a write the store refused (the round stays in effect)
export function createPickerRounds({ store, source = cryptoSource(), onSaveError = () => {} }) {
  const rounds = new Map(); // class id -> round
  const loading = new Map(); // class id -> promise
  let writes = Promise.resolve();

  function ready(classId) {
    if (rounds.has(classId)) return Promise.resolve();
    if (!loading.has(classId)) {
      loading.set(classId, Promise.resolve()
        .then(() => store.load(classId))
        .catch(() => null)
        .then((round) => {
          loading.delete(classId);
          // A draw made while loading wins over what was stored.
          if (!rounds.has(classId)) rounds.set(classId, round ?? { remaining: [], picked: [] });
        }));
    }
    return loading.get(classId);
  }

  function keep(classId, round) {
    rounds.set(classId, round);
    const copy = { remaining: round.remaining.slice(), picked: round.picked.slice() };
    writes = writes.then(() => store.save(classId, copy)).catch((error) => onSaveError(error));
    return writes;
  }

  const memberIds = (klass) => klass.members.map((member) => member.id);
  const current = (klass) => rounds.get(klass.id) ?? { remaining: [], picked: [] };

  return {
    ready,
    isReady: (classId) => rounds.has(classId),
    // -> { picked: [ids], restarted }
    draw(klass, count) {
      const result = drawMembers(current(klass), memberIds(klass), count, source);
      keep(klass.id, result.round);
      return { picked: result.picked, restarted: result.restarted };
    },
    // Puts `memberId` back and draws someone not in `excluded` in its place (or nobody).
    skip(klass, memberId, excluded) {
      const back = skipMember(syncRound(current(klass), memberIds(klass), source), memberId, source);
      const replaced = drawReplacement(back, [memberId, ...excluded]);
      keep(klass.id, replaced.round);
      return replaced.picked;
    },
    restart(klass) {
      keep(klass.id, newRound(memberIds(klass), source));
    },
    progress(klass) {
      return roundProgress(syncRound(current(klass), memberIds(klass), source));
    },
    round: (classId) => rounds.get(classId) ?? null,
    settled: () => writes,
  };
}

// The group size chosen for each class, kept as one of the teacher's
// preferences (the platform's loadPreference / savePreference), so a class
// draws as many as it did before a reload or a restart.
//   load() -> promise of the stored value (null when none), save(value) -> promise
export const GROUP_SIZES_PREFERENCE = 'picker.group-sizes';

export function createGroupSizes({ load, save }) {
  let sizes = {}; // class id -> size
  let writes = Promise.resolve();
  const loaded = Promise.resolve().then(load).catch(() => null).then((value) => {
    const stored = value !== null && typeof value === 'object' && !Array.isArray(value) ? value : {};
    const kept = Object.keys(stored).map((id) => [id, groupSizeOf(stored, id)]);
    // A size chosen while loading wins over what was stored.
    sizes = { ...Object.fromEntries(kept), ...sizes };
  });
  // Only the sizes other than 1 are written: 1 is every class's size until chosen.
  const toStore = () => Object.fromEntries(Object.entries(sizes).filter(([, size]) => size > 1));
  return {
    loaded,
    of: (classId) => groupSizeOf(sizes, classId),
    // Written once the stored sizes are read, one write after another.
    choose(classId, size) {
      sizes = { ...sizes, [classId]: size };
      writes = writes.then(() => loaded).then(() => save(toStore())).catch(() => {});
      return writes;
    },
  };
}
