// The random picker's rules, run in the page's own browser against the page's
// own module: the round (everyone once before anyone twice, through joins,
// departures, skips and group draws), the uniformity of the shuffle (with a
// deliberately biased shuffle that the same bound must catch), the stored
// round's checks, the highlight run's schedule and the sound's voices.
import { test, expect } from './fixtures.mjs';

// Runs fn(pickerModule, arg) in the page.
function inPicker(page, fn, arg) {
  return page.evaluate(
    async ({ source, arg }) => {
      const picker = await import('/picker.js');
      return (0, eval)(`(${source})`)(picker, arg);
    },
    { source: fn.toString(), arg },
  );
}

test.describe('picker rules', () => {
  test.beforeEach(async ({ page, pageServer }) => {
    await page.goto(pageServer.url + '/picker.js');
  });

  test('every member is drawn exactly once per round, through joins, departures and skips', async ({ page }) => {
    for (const size of [1, 2, 40]) {
      await test.step(`${size} members`, async () => {
        const report = await inPicker(page, checkRounds, { size, operations: 3000 });
        expect(report.violations).toEqual([]);
        // The run really crossed rounds and really changed the class under way.
        expect(report.rounds).toBeGreaterThan(size === 40 ? 20 : 100);
        if (size > 1) expect(report.joined + report.left).toBeGreaterThan(100);
      });
    }
  });

  test('a round of n single draws is a permutation, and the next round starts only after it', async ({ page }) => {
    const draws = await inPicker(page, (picker) => {
      const ids = ['a', 'b', 'c', 'd', 'e'];
      const source = picker.cryptoSource();
      let round = null;
      const out = [];
      for (let i = 0; i < 15; i += 1) {
        const result = picker.drawMembers(round, ids, 1, source);
        round = result.round;
        out.push({ id: result.picked[0], restarted: result.restarted });
      }
      return out;
    });
    for (let start = 0; start < 15; start += 5) {
      expect(draws.slice(start, start + 5).map((d) => d.id).sort()).toEqual(['a', 'b', 'c', 'd', 'e']);
    }
    expect(draws.map((d) => d.restarted)).toEqual(draws.map((_, i) => i === 5 || i === 10));
  });

  test('a group draw gives distinct members, also across the end of a round', async ({ page }) => {
    const cases = await inPicker(page, (picker) => {
      const ids = Array.from({ length: 7 }, (_, i) => `m${i}`);
      const source = picker.cryptoSource();
      const rows = [];
      // 5 of 7 drawn: a group of 4 takes the last 2 and 2 from a new round.
      let { round } = picker.drawMembers(null, ids, 5, source);
      const rest = round.remaining.slice();
      const group = picker.drawMembers(round, ids, 4, source);
      rows.push({
        name: 'across the end', picked: group.picked, restarted: group.restarted,
        restFirst: rest.every((id) => group.picked.slice(0, 2).includes(id)),
        newRound: group.round,
      });
      rows.push({ name: 'more than the class', picked: picker.drawMembers(null, ids.slice(0, 3), 10, source).picked });
      rows.push({ name: 'empty class', picked: picker.drawMembers(null, [], 3, source).picked });
      return rows;
    });
    const [across, more, empty] = cases;
    expect(new Set(across.picked).size).toBe(4);
    expect(across.restarted).toBe(true);
    expect(across.restFirst).toBe(true);
    // The two taken from the new round count in it; the two from the old round are still due in it.
    expect(across.newRound.picked).toEqual(across.picked.slice(2));
    expect(across.newRound.remaining).toHaveLength(5);
    expect(across.newRound.remaining).toEqual(expect.arrayContaining(across.picked.slice(0, 2)));
    expect(new Set(more.picked).size).toBe(3);
    expect(empty.picked).toEqual([]);
  });

  test('a skipped member goes back into the round; its replacement is someone else', async ({ page }) => {
    const result = await inPicker(page, (picker) => {
      const source = picker.cryptoSource();
      const ids = ['a', 'b', 'c'];
      const { round, picked: [first] } = picker.drawMembers(null, ids, 1, source);
      const back = picker.skipMember(round, first, source);
      const replaced = picker.drawReplacement(back, [first]);
      // Only the skipped member left: no replacement, and it stays due.
      const lone = picker.drawReplacement({ remaining: ['a'], picked: ['b', 'c'] }, ['a']);
      const notDrawn = picker.skipMember({ remaining: ['a'], picked: ['b'] }, 'a', source);
      return { first, back, replaced, lone, notDrawn };
    });
    expect(result.back.picked).toEqual([]);
    expect([...result.back.remaining].sort()).toEqual(['a', 'b', 'c']);
    expect(result.replaced.picked).not.toBe(result.first);
    expect(result.replaced.round.remaining).toContain(result.first);
    expect(result.lone).toEqual({ round: { remaining: ['a'], picked: ['b', 'c'] }, picked: null });
    expect(result.notDrawn).toEqual({ remaining: ['a'], picked: ['b'] });
  });

  test('a joining member takes a uniformly random place among those not yet drawn', async ({ page }) => {
    // 4 still due: the newcomer lands at each of the 5 places about equally often.
    const places = await inPicker(page, (picker) => {
      const source = picker.cryptoSource();
      const counts = [0, 0, 0, 0, 0];
      for (let i = 0; i < 20000; i += 1) {
        const round = picker.syncRound({ remaining: ['a', 'b', 'c', 'd'], picked: ['e'] }, ['a', 'b', 'c', 'd', 'e', 'new'], source);
        counts[round.remaining.indexOf('new')] += 1;
      }
      return counts;
    });
    expect(chiSquare(places)).toBeLessThan(CHI_SQUARE_BOUND[4]);
  });

  test('first draws of fresh rounds are uniform; a biased shuffle fails the same bound', async ({ page }) => {
    const counts = await inPicker(page, (picker) => {
      const ids = Array.from({ length: 40 }, (_, i) => i);
      const rounds = 20000;
      const firstDraws = (shuffle) => {
        const source = picker.cryptoSource();
        const tally = new Array(ids.length).fill(0);
        for (let i = 0; i < rounds; i += 1) tally[shuffle(ids, source)[0]] += 1;
        return tally;
      };
      // The textbook mistake: swap every place with any place, n^n paths onto n! orders.
      const biased = (items, source) => {
        const order = items.slice();
        for (let i = 0; i < order.length; i += 1) {
          const j = picker.randomBelow(order.length, source);
          [order[i], order[j]] = [order[j], order[i]];
        }
        return order;
      };
      return {
        fair: firstDraws((items, source) => picker.drawMembers(null, items, 1, source).picked),
        biased: firstDraws(biased),
      };
    });
    expect(counts.fair.reduce((a, b) => a + b)).toBe(20000);
    expect(chiSquare(counts.fair)).toBeLessThan(CHI_SQUARE_BOUND[39]);
    expect(chiSquare(counts.biased)).toBeGreaterThan(CHI_SQUARE_BOUND[39]);
  });

  test('every sequence of random answers gives each order exactly once (n = 3, 4); a shuffle that moves everyone fails', async ({ page }) => {
    const result = await inPicker(page, (picker) => {
      // Walks every sequence of answers the shuffle's randomBelow can give (each
      // call below(k) has k answers), like an odometer, and counts the orders.
      const everyOrder = (n, shuffle) => {
        const items = Array.from({ length: n }, (_, i) => String.fromCharCode(97 + i));
        const counts = {};
        let choices = [];
        for (;;) {
          const asked = [];
          const below = (k) => {
            const answer = choices[asked.length] ?? 0;
            asked.push(k);
            return answer;
          };
          const order = shuffle(items, () => 0, below).join('');
          counts[order] = (counts[order] ?? 0) + 1;
          choices = asked.map((k, i) => choices[i] ?? 0);
          let at = choices.length - 1;
          while (at >= 0 && choices[at] === asked[at] - 1) at -= 1;
          if (at < 0) return counts;
          choices = [...choices.slice(0, at), choices[at] + 1];
        }
      };
      // Sattolo's shuffle: j < i, so no member ever stays in its place.
      const movesEveryone = (items, source, below) => {
        const order = items.slice();
        for (let i = order.length - 1; i > 0; i -= 1) {
          const j = below(i, source);
          [order[i], order[j]] = [order[j], order[i]];
        }
        return order;
      };
      return [3, 4].map((n) => ({ n, fair: everyOrder(n, picker.shuffled), moving: everyOrder(n, movesEveryone) }));
    });
    for (const { n, fair, moving } of result) {
      const every = Object.fromEntries(permutations(n).map((order) => [order, 1]));
      expect(Object.keys(every)).toHaveLength(n === 3 ? 6 : 24);
      expect(fair, `n = ${n}`).toEqual(every);
      expect(moving, `n = ${n}`).not.toEqual(every);
    }
  });

  test('a class\'s first round is a shuffle, made as every later round is', async ({ page }) => {
    const result = await inPicker(page, (picker) => {
      const ids = Array.from({ length: 12 }, (_, i) => `m${i}`);
      const shuffle = picker.newRound(ids, picker.seededSource(7)).remaining;
      return {
        shuffle,
        firstDraw: picker.drawMembers(null, ids, 12, picker.seededSource(7)),
        firstSync: picker.syncRound({ remaining: [], picked: [] }, ids, picker.seededSource(7)),
        // Members who all left: the round that follows is a new one too.
        allLeft: picker.syncRound({ remaining: ['x'], picked: ['y'] }, ids, picker.seededSource(7)),
      };
    });
    expect(result.firstDraw.picked).toEqual(result.shuffle);
    expect(result.firstDraw.restarted).toBe(false);
    expect(result.firstSync).toEqual({ remaining: result.shuffle, picked: [] });
    expect(result.allLeft).toEqual({ remaining: result.shuffle, picked: [] });
  });

  test('randomBelow draws again above the last whole multiple instead of taking the word modulo n', async ({ page }) => {
    const result = await inPicker(page, (picker) => {
      // Scripted words: for n = 3 the word 2^32 - 1 lies above 3 * floor(2^32 / 3) - 1.
      const script = (words) => () => words.shift();
      const rejected = picker.randomBelow(3, script([0xffffffff, 7]));
      // n = 3 * 2^30: a word modulo n would give the lowest third of the values
      // half of all draws; drawing again keeps the three thirds equal.
      const n = 3 * 2 ** 30;
      const thirds = (below) => {
        const source = picker.cryptoSource();
        const tally = [0, 0, 0];
        for (let i = 0; i < 30000; i += 1) tally[Math.floor(below(n, source) / 2 ** 30)] += 1;
        return tally;
      };
      return {
        rejected,
        fair: thirds(picker.randomBelow),
        modulo: thirds((k, source) => source() % k),
        bounds: [0, 1, 2 ** 32].map((k) => { try { picker.randomBelow(k, () => 0); return 'ok'; } catch { return 'refused'; } }),
      };
    });
    expect(result.rejected).toBe(1);
    expect(chiSquare(result.fair)).toBeLessThan(CHI_SQUARE_BOUND[2]);
    expect(chiSquare(result.modulo)).toBeGreaterThan(CHI_SQUARE_BOUND[2]);
    expect(result.bounds).toEqual(['refused', 'ok', 'ok']);
  });

  test('a stored round is used only when it is well formed', async ({ page }) => {
    const cases = [
      { name: 'a good round', value: { remaining: ['a'], picked: ['b'] }, ok: true },
      { name: 'an empty round', value: { remaining: [], picked: [] }, ok: true },
      { name: 'null', value: null, ok: false },
      { name: 'a list', value: [], ok: false },
      { name: 'no picked list', value: { remaining: ['a'] }, ok: false },
      { name: 'a number as id', value: { remaining: [1], picked: [] }, ok: false },
      { name: 'a blank id', value: { remaining: [' '], picked: [] }, ok: false },
      // Blank by the host's rule, which String.prototype.trim does not know.
      ...['\u200b', '\u0085', '\u2060', '\ufeff\u200d'].map((id) => ({ name: `an id of ${[...id].map((c) => 'U+' + c.codePointAt(0).toString(16)).join(' ')}`, value: { remaining: ['a'], picked: [id] }, ok: false })),
      { name: 'an id twice', value: { remaining: ['a'], picked: ['a'] }, ok: false },
      { name: 'too many ids', value: { remaining: Array.from({ length: 10001 }, (_, i) => `m${i}`), picked: [] }, ok: false },
    ];
    const parsed = await inPicker(page, (picker, values) =>
      values.map((value) => picker.parseRound(value)), cases.map((c) => c.value));
    for (const [index, { name, value, ok }] of cases.entries()) {
      expect(parsed[index], name).toEqual(ok ? value : null);
    }
    const text = await inPicker(page, (picker) => picker.serializeRound({ remaining: ['a'], picked: ['b'], extra: 1 }));
    expect(JSON.parse(text)).toEqual({ remaining: ['a'], picked: ['b'] });
  });

  test('the highlight run slows down and stops on the drawn figure, the same for the same seed', async ({ page }) => {
    const runs = await inPicker(page, (picker) => [
      picker.highlightSchedule({ slots: 8, target: 3, seed: 7 }),
      picker.highlightSchedule({ slots: 8, target: 3, seed: 7 }),
      picker.highlightSchedule({ slots: 8, target: 3, seed: 8 }),
      picker.highlightSchedule({ slots: 1, target: 0, seed: 7 }),
      picker.highlightSchedule({ slots: 0, target: 0, seed: 7 }),
      picker.highlightSchedule({ slots: 50, target: 49, seed: 123, duration: 1500 }),
    ]);
    const [run, again, other, single, none, wide] = runs;
    expect(again).toEqual(run);
    expect(other).not.toEqual(run);
    expect(none).toEqual([]);
    expect(single.every((step) => step.slot === 0)).toBe(true);
    for (const steps of [run, wide]) {
      expect(steps.at(-1)).toEqual({ at: 1500, slot: steps === run ? 3 : 49 });
      expect(steps.at(-2).slot).not.toBe(steps.at(-1).slot);
      const gaps = steps.map((step, i) => step.at - (i ? steps[i - 1].at : 0));
      for (let i = 1; i < gaps.length; i += 1) expect(gaps[i]).toBeGreaterThanOrEqual(gaps[i - 1] - 1);
      expect(gaps.at(-1)).toBeGreaterThan(4 * gaps[0]);
      for (let i = 1; i < steps.length; i += 1) expect(steps[i].slot).not.toBe(steps[i - 1].slot);
      expect(steps.length).toBeGreaterThanOrEqual(8);
    }
    // Every figure can be lit: the run does not keep to a few of them.
    expect(new Set(wide.map((step) => step.slot)).size).toBeGreaterThan(6);
  });

  test('the sound: a tick at every hop but the stop, and the chime from the stop on', async ({ page }) => {
    const voices = await page.evaluate(async () => {
      const { pickerVoices } = await import('/picker-sound.js');
      return [pickerVoices([{ at: 40 }, { at: 100 }, { at: 1500 }]), pickerVoices([])];
    });
    const [run, still] = voices;
    expect(run.map((voice) => voice.at)).toEqual([0.04, 0.1, 1.5, 1.57]);
    expect(run.slice(0, 2).every((voice) => voice.waveform === 'triangle' && voice.duration < 0.05)).toBe(true);
    // Reduced motion has no run: the chime alone, at once.
    expect(still.map((voice) => voice.at)).toEqual([0, 0.07]);
    expect(still.map((voice) => voice.pitch)).toEqual([783.99, 1046.5]);
  });
});

// Upper 1e-6 points of the chi-square distribution by degrees of freedom:
// a fair source passes with that certainty, a biased one fails far above.
const CHI_SQUARE_BOUND = { 2: 27.63, 4: 33.38, 39: 96.6 };

function chiSquare(counts) {
  const total = counts.reduce((a, b) => a + b, 0);
  const expected = total / counts.length;
  return counts.reduce((sum, count) => sum + (count - expected) ** 2 / expected, 0);
}

// Random operations on a class (single and group draws, joins, departures,
// skips with replacement) against the round, checking after each one that
// nobody has been drawn twice in the round and that a new round begins only
// once everyone present has had their turn in the old one.
function checkRounds(picker, { size, operations }) {
  const source = picker.cryptoSource();
  const random = (n) => picker.randomBelow(n, source);
  let members = Array.from({ length: size }, (_, i) => `m${i}`);
  let nextId = size;
  let round = null;
  let drawn = new Set(); // members drawn in the current round
  const violations = [];
  let rounds = 0;
  let joined = 0;
  let left = 0;
  const note = (text) => { if (violations.length < 5) violations.push(text); };
  const mark = (id) => {
    if (drawn.has(id)) note(`${id} drawn twice in one round`);
    drawn.add(id);
  };

  // A group that crossed into a new round took its last members from the new one.
  const record = (result) => {
    const split = result.restarted ? result.picked.length - result.round.picked.length : result.picked.length;
    result.picked.slice(0, split).forEach(mark);
    if (result.restarted) {
      const due = members.filter((id) => !drawn.has(id));
      if (due.length) note(`new round while ${due.join(',')} still due`);
      drawn = new Set();
      rounds += 1;
      result.picked.slice(split).forEach(mark);
    }
    if (new Set(result.picked).size !== result.picked.length) note('a group holds a member twice');
    round = result.round;
  };

  for (let step = 0; step < operations; step += 1) {
    const choice = random(10);
    if (choice < 5 && members.length) {
      record(picker.drawMembers(round, members, 1, source));
    } else if (choice < 6 && members.length) {
      record(picker.drawMembers(round, members, 2 + random(9), source));
    } else if (choice < 7 && size > 1 && members.length < size * 2) {
      members = [...members, `m${nextId++}`];
      joined += 1;
    } else if (choice < 8 && members.length > 1) {
      members = members.filter((_, i) => i !== random(members.length));
      left += 1;
    } else if (choice < 9 && round && round.picked.length) {
      const id = round.picked.at(-1);
      round = picker.skipMember(round, id, source);
      drawn.delete(id);
      const replaced = picker.drawReplacement(round, [id]);
      round = replaced.round;
      if (replaced.picked) mark(replaced.picked);
    }
    if (round) {
      round = picker.syncRound(round, members, source);
      const all = [...round.remaining, ...round.picked];
      if (all.length !== members.length || new Set(all).size !== all.length) note('round and class differ');
      if (!round.picked.every((id) => drawn.has(id))) note('the round counts a member not drawn');
    }
  }
  return { violations, rounds, joined, left };
}

// Every order of the first n letters, as strings.
function permutations(n) {
  const letters = Array.from({ length: n }, (_, i) => String.fromCharCode(97 + i));
  const all = [];
  const extend = (prefix, rest) => {
    if (rest.length === 0) all.push(prefix);
    for (const letter of rest) extend(prefix + letter, rest.filter((other) => other !== letter));
  };
  extend('', letters);
  return all;
}
