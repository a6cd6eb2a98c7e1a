// Score sounds: what the sound output schedules on the audio platform, checked
// against an instrumented AudioContext that records every node and parameter call.
import { test, expect, openBoard, storedDocument, rosterDoc } from './fixtures.mjs';

// The voice table, one row per voice: [noise centre, pitch, end, waveform, at, duration, gain].
const VOICES = {
  farm: [
    [3200, null, null, null, 0.13, 0.24, 0.035],
    [null, 420, 930, 'sine', 0.17, 0.15, 0.105],
    [null, 365, 720, 'sine', 0.29, 0.11, 0.08],
    [null, 590, 1200, 'sine', 0.37, 0.09, 0.05],
  ],
  balloon: [
    [1400, null, null, null, 0, 0.10, 0.065],
    [null, 105, 75, 'triangle', 0.12, 0.095, 0.08],
    [2550, null, null, null, 0.22, 0.28, 0.105],
    [null, 205, 368, 'sine', 0.25, 0.21, 0.09],
  ],
  sky: [
    [4600, null, 2400, null, 0, 0.20, 0.045],
    [null, 880, null, 'sine', 0.12, 0.29, 0.09],
    [null, 1318.5, null, 'sine', 0.185, 0.32, 0.071],
    [null, 1760, null, 'sine', 0.26, 0.29, 0.046],
  ],
  garden: [
    [null, 523.25, null, 'triangle', 0, 0.15, 0.079],
    [null, 659.25, null, 'triangle', 0.10, 0.19, 0.075],
    [null, 783.99, null, 'triangle', 0.22, 0.30, 0.064],
  ],
  race: [
    [640, null, 2100, null, 0, 0.32, 0.14],
    [null, 84, 255, 'triangle', 0, 0.29, 0.135],
  ],
  town: [
    [null, 640, 500, 'triangle', 0, 0.10, 0.05],
    [null, 158, 91, 'triangle', 0.47, 0.15, 0.17],
    [860, null, null, null, 0.47, 0.09, 0.085],
  ],
  ocean: [
    [null, 312, 715, 'sine', 0.01, 0.16, 0.10],
    [null, 490, 1120, 'sine', 0.115, 0.14, 0.081],
    [null, 670, 1600, 'sine', 0.22, 0.12, 0.062],
  ],
  rocket: [
    [330, null, 1240, null, 0, 0.55, 0.18],
    [null, 48, 137, 'triangle', 0.025, 0.44, 0.15],
  ],
};

const CLOCK = 5; // the fake context's current time: voices start at CLOCK + 0.01 + at

test.describe('score sounds', () => {
  test.beforeEach(async ({ page, pageServer }) => {
    await page.addInitScript(installFakeAudio);
    await page.goto(pageServer.url + '/sounds.js');
  });

  for (const [theme, rows] of Object.entries(VOICES)) {
    test(`${theme} schedules its voices from the table`, async ({ page }) => {
      const audio = await playSounds(page, [[theme]]);
      expectVoices(audio.voices, rows);
      expect(audio.contexts).toBe(1);
    });
  }

  test('music chord: root by member position, one note per level', async ({ page }) => {
    // Member at index 7 (7 mod 5 = 2: E4); tier 2 is a score of 30, tier 0 one of 9.
    const cases = [
      { options: { memberIndex: 7, tier: 2 }, pitches: [329.63, 412.0375, 494.445] },
      { options: { memberIndex: 7, tier: 0 }, pitches: [329.63] },
      { options: { memberIndex: 1, tier: 1 }, pitches: [293.66, 367.075] },
      { options: undefined, pitches: [261.63] },
    ];
    for (const { options, pitches } of cases) {
      await test.step(JSON.stringify(options), async () => {
        const audio = await playSounds(page, [['music', options]]);
        expectVoices(audio.voices, pitches.map((pitch, i) => [null, pitch, null, 'sine', i * 0.065, 0.43, 0.13]));
      });
    }
  });

  test('one context for the page: master 0.7 through a default compressor, one shared noise buffer', async ({ page }) => {
    const audio = await playSounds(page, [['farm'], ['balloon'], ['unknown-theme'], ['race']]);
    expect(audio.contexts).toBe(1);
    expect(audio.master).toEqual({ value: 0.7, events: [], feedsCompressor: true });
    expect(audio.compressor).toEqual({
      threshold: -24, knee: 30, ratio: 12, attack: 0.003, release: 0.25, changed: false, toDestination: true,
    });
    // farm 4 + balloon 4 + nothing for an unknown key + race 2
    expect(audio.voices).toHaveLength(10);
    expect(audio.buffers).toEqual([{ channels: 1, length: 44100, sampleRate: 44100, min: expect.any(Number), max: expect.any(Number), distinct: true, tailDistinct: true }]);
    const [noise] = audio.buffers;
    expect(noise.min).toBeGreaterThanOrEqual(-1);
    expect(noise.min).toBeLessThan(-0.99);
    expect(noise.max).toBeLessThan(1);
    expect(noise.max).toBeGreaterThan(0.99);
    expect(audio.voices.filter((v) => v.kind === 'buffer').every((v) => v.buffer === 0 && !v.loop)).toBe(true);
  });

  // Most of a second's samples are drawn ahead (as many as 48 kHz needs); a
  // faster output draws the rest with the buffer.
  for (const rate of [44100, 96000]) {
    test(`the noise buffer at ${rate} Hz: one second, every sample drawn`, async ({ page }) => {
      await page.evaluate((sampleRate) => { window.__audio.sampleRate = sampleRate; }, rate);
      const [noise] = (await playSounds(page, [['farm']])).buffers;
      expect(noise).toMatchObject({ length: rate, sampleRate: rate, distinct: true, tailDistinct: true });
      expect(noise.min).toBeGreaterThanOrEqual(-1);
      expect(noise.max).toBeLessThan(1);
    });
  }

  test('a voice disconnects its source, filter and envelope when it ends', async ({ page }) => {
    const stages = await page.evaluate(async () => {
      const { createScoreAudio } = await import('/sounds.js');
      await createScoreAudio().play('town');
      const [context] = window.__audio.contexts;
      const sources = context.nodes.filter((n) => n.kind === 'oscillator' || n.kind === 'buffer');
      const chain = (source) => {
        const nodes = [source];
        while (nodes.at(-1).kind !== 'gain') nodes.push(nodes.at(-1).outputs[0]);
        return nodes;
      };
      const before = sources.flatMap(chain).some((n) => n.disconnected);
      sources.forEach((source) => source.dispatchEvent(new Event('ended')));
      return { before, after: sources.map((s) => chain(s).map((n) => n.disconnected)) };
    });
    expect(stages.before).toBe(false);
    expect(stages.after).toEqual([[true, true], [true, true], [true, true, true]]);
  });

  test('the context is made inside the caller\'s event, and a running one has its voices scheduled there', async ({ page }) => {
    const made = await page.evaluate(async () => {
      const { createScoreAudio } = await import('/sounds.js');
      const output = createScoreAudio();
      const pending = output.play('sky');
      const inEvent = { contexts: window.__audio.contexts.length, voices: window.__describeAudio().voices.length };
      await pending;
      return { inEvent, contexts: window.__audio.contexts.length };
    });
    expect(made).toEqual({ inEvent: { contexts: 1, voices: 4 }, contexts: 1 });
  });

  test('prepare makes the context ahead of the award, none while muted; the award resumes and uses it', async ({ page }) => {
    const result = await page.evaluate(async () => {
      const { createScoreAudio } = await import('/sounds.js');
      const output = createScoreAudio();
      output.setMuted(true);
      output.prepare();
      const whileMuted = window.__audio.contexts.length;
      output.setMuted(false);
      window.__audio.state = 'suspended'; // as a browser leaves a context made before a user gesture
      output.prepare();
      output.prepare();
      const prepared = window.__audio.contexts.length;
      const [context] = window.__audio.contexts;
      const voicesBefore = context.nodes.filter((n) => n.kind === 'oscillator').length;
      await output.play('garden');
      return {
        whileMuted, prepared, voicesBefore, contexts: window.__audio.contexts.length,
        resumes: context.resumes, voices: context.nodes.filter((n) => n.kind === 'oscillator').length,
      };
    });
    expect(result).toEqual({ whileMuted: 0, prepared: 1, voicesBefore: 0, contexts: 1, resumes: 1, voices: 3 });
  });

  test('muting: no context while muted; a made context glides its master gain', async ({ page }) => {
    const result = await page.evaluate(async () => {
      const { createScoreAudio } = await import('/sounds.js');
      const output = createScoreAudio();
      output.setMuted(true);
      await output.play('farm');
      const whileMuted = window.__audio.contexts.length;
      output.setMuted(false);
      await output.play('farm');
      const [context] = window.__audio.contexts;
      const master = context.nodes.find((n) => n.kind === 'gain' && n.outputs[0]?.kind === 'compressor');
      const startValue = master.gain.value;
      context.currentTime = 7;
      output.setMuted(true);
      const sourcesBefore = context.nodes.length;
      await output.play('farm');
      const nodesWhileMutedAgain = context.nodes.length - sourcesBefore;
      context.currentTime = 8;
      output.setMuted(false);
      return { whileMuted, startValue, glides: master.gain.events, nodesWhileMutedAgain };
    });
    expect(result.whileMuted).toBe(0);
    expect(result.startValue).toBe(0.7);
    expect(result.glides).toEqual([['target', 0, 7, 0.008], ['target', 0.7, 8, 0.008]]);
    expect(result.nodesWhileMutedAgain).toBe(0);
  });

  test('a suspended context is asked to resume inside the award\'s event, before its voices; a mute during the resume keeps that award silent', async ({ page }) => {
    const result = await page.evaluate(async () => {
      const { createScoreAudio } = await import('/sounds.js');
      const output = createScoreAudio();
      await output.play('garden');
      const [context] = window.__audio.contexts;
      const tones = () => context.nodes.filter((n) => n.kind === 'oscillator').length;
      const heard = tones();
      context.state = 'suspended'; // as the platform leaves it between awards
      let finishResume = null;
      window.__audio.resume = (suspended) => new Promise((done) => {
        finishResume = () => { suspended.state = 'running'; done(); };
      });
      const first = output.play('garden');
      const resumesInEvent = context.resumes;
      const frame = new Promise((done) => requestAnimationFrame(() => done(context.resumes)));
      const resumesInFrame = await frame;
      while (!finishResume) await new Promise((done) => setTimeout(done, 1));
      output.setMuted(true);
      finishResume();
      await first;
      const silent = tones() - heard;
      output.setMuted(false);
      await output.play('garden');
      return { resumesInEvent, resumesInFrame, resumes: context.resumes, silent, afterUnmute: tones() - heard };
    });
    expect(result).toEqual({ resumesInEvent: 1, resumesInFrame: 1, resumes: 1, silent: 0, afterUnmute: 3 });
  });

  test('audio failures are silent and the next award tries again', async ({ page }) => {
    const result = await page.evaluate(async () => {
      const { createScoreAudio } = await import('/sounds.js');
      const output = createScoreAudio();
      const outcomes = [];
      const settle = (promise) => promise.then(() => 'resolved', () => 'rejected');

      window.__audio.refuse = true; // the constructor throws
      outcomes.push(await settle(output.play('farm')));
      window.__audio.refuse = false;
      window.__audio.state = 'suspended';
      window.__audio.resume = () => Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
      outcomes.push(await settle(output.play('farm')));
      const voicesAfterRefusedResume = window.__audio.contexts[0].nodes.filter((n) => n.kind === 'oscillator').length;
      window.__audio.resume = null;
      outcomes.push(await settle(output.play('farm')));

      const saved = window.AudioContext;
      delete window.AudioContext;
      const bare = createScoreAudio();
      outcomes.push(await settle(bare.play('farm')));
      bare.setMuted(true);
      bare.setMuted(false);
      window.AudioContext = saved;
      return {
        outcomes,
        contexts: window.__audio.contexts.length,
        voicesAfterRefusedResume,
        voices: window.__audio.contexts[0].nodes.filter((n) => n.kind === 'oscillator').length,
      };
    });
    // A refused constructor leaves no context, so the next award makes one; that one is kept.
    expect(result).toEqual({
      outcomes: ['resolved', 'resolved', 'resolved', 'resolved'],
      contexts: 1,
      voicesAfterRefusedResume: 0,
      voices: 3,
    });
  });
});

test.describe('the audio context between sounds', () => {
  // The platform's own context: a running one renders silence on the audio
  // thread for as long as the page lives, so it sleeps between awards.
  test('is suspended once its sounds have ended and running again for the next award', async ({ page, pageServer }) => {
    await page.goto(pageServer.url + '/sounds.js');
    const states = await page.evaluate(async () => {
      const made = [];
      const Platform = window.AudioContext;
      window.AudioContext = class extends Platform {
        constructor(...args) {
          super(...args);
          made.push(this);
        }
      };
      const { createScoreAudio } = await import('/sounds.js');
      const output = createScoreAudio();
      const waitFor = async (state) => {
        const deadline = performance.now() + 4000;
        while (made[0].state !== state && performance.now() < deadline) await new Promise((done) => setTimeout(done, 25));
        return made[0].state;
      };
      await output.play('race'); // 0.32 s
      const playing = made[0].state;
      const afterSound = await waitFor('suspended');
      const next = output.play('garden');
      const nextScheduled = await next.then(() => made[0].state);
      const afterNext = await waitFor('suspended');
      return { contexts: made.length, playing, afterSound, nextScheduled, afterNext };
    });
    expect(states).toEqual({
      contexts: 1, playing: 'running', afterSound: 'suspended', nextScheduled: 'running', afterNext: 'suspended',
    });
  });
});

test.describe('award sounds on the board', () => {
  test.beforeEach(async ({ page }) => {
    await page.addInitScript(installFakeAudio);
  });

  test('an award plays one sound, for the first receiving member in class order at its new level', async ({ page, pageServer }) => {
    const scores = [0, 0, 0, 9, 0, 0, 0, 29];
    await openBoard(page, pageServer, {
      storage: rosterDoc({ 音乐班: scores.map((score, i) => [`成员${i}`, score]) }, { mode: 'music' }),
    });
    // The eighth member reaches 30 points: E4 (7 mod 5 = 2) as a full triad.
    await page.getByRole('checkbox', { name: '勾选成员7' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    const first = await scheduledAudio(page, 3);
    expectVoices(first.voices, [329.63, 412.0375, 494.445].map((pitch, i) => [null, pitch, null, 'sine', i * 0.065, 0.43, 0.13]));

    // +3 to three members picked out of order: one sound, for member 3 (9 -> 12, level 1).
    await page.getByRole('button', { name: '清空选择' }).click();
    for (const name of ['成员6', '成员3', '成员5']) await page.getByRole('checkbox', { name: '勾选' + name }).check();
    await page.getByRole('button', { name: '+3', exact: true }).click();
    const both = await scheduledAudio(page, 5);
    expectVoices(both.voices.slice(3), [392, 490].map((pitch, i) => [null, pitch, null, 'sine', i * 0.065, 0.43, 0.13]));
  });

  test('the first pointer move over the board makes the sound output, silent, and the first award sounds on it', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 1]] }) });
    expect(await page.evaluate(() => window.__audio.contexts.length)).toBe(0);
    await page.mouse.move(20, 20);
    await page.mouse.move(30, 30);
    expect(await page.evaluate(() => window.__describeAudio()).then((a) => [a.contexts, a.voices.length])).toEqual([1, 0]);
    await page.getByRole('checkbox', { name: '勾选甲' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    const audio = await scheduledAudio(page, 4);
    expect(audio.contexts).toBe(1);
  });

  test('while the saved mute flag is on, awards make no audio context; unmuting lets the next one make it', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 1]] }, { muted: true }) });
    await page.getByRole('checkbox', { name: '勾选甲' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await expect(page.locator('#toast-text')).toHaveText('给 甲 +1 分（1 → 2）');
    expect(await page.evaluate(() => window.__audio.contexts.length)).toBe(0);

    await page.getByRole('button', { name: '开启声音' }).click();
    expect(await page.evaluate(() => window.__audio.contexts.length)).toBe(0);
    await page.getByRole('button', { name: '+1', exact: true }).click();
    const audio = await scheduledAudio(page, 4);
    expect(audio.contexts).toBe(1);
    expect(audio.master.value).toBe(0.7);
    expect(audio.voices).toHaveLength(4);
  });

  test('without Web Audio an award works as usual and shows nothing about sound', async ({ page, pageServer }) => {
    await page.addInitScript(() => { delete window.AudioContext; });
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 9]] }, { mode: 'rocket' }) });
    await page.getByRole('checkbox', { name: '勾选甲' }).check();
    await page.getByRole('button', { name: '+5', exact: true }).click();
    await expect(page.locator('#toast-text')).toHaveText('给 甲 +5 分（9 → 14）');
    await expect(page.getByRole('button', { name: '撤销' })).toBeVisible();
    expect((await storedDocument(page)).classes[0].members[0].score).toBe(14);
    expect(await page.evaluate(() => typeof window.AudioContext)).toBe('undefined');
  });
});

// ---- helpers ----

// Plays each [mode, options] on one sound output and describes what was scheduled.
async function playSounds(page, calls) {
  return page.evaluate(async (calls) => {
    const { createScoreAudio } = await import('/sounds.js');
    window.__audio.contexts.length = 0; // describe only this output's context
    const output = createScoreAudio();
    for (const [mode, options] of calls) await output.play(mode, options);
    return window.__describeAudio();
  }, calls);
}

function expectVoices(voices, rows) {
  expect(voices).toHaveLength(rows.length);
  rows.forEach(([noise, pitch, end, waveform, at, duration, gain], i) => {
    const voice = voices[i];
    const start = CLOCK + 0.01 + at;
    const stop = start + duration;
    const where = `voice ${i + 1}`;
    expect(voice.start, where).toBeCloseTo(start, 9);
    expect(voice.stop, where).toBeCloseTo(stop, 9);
    expectEvents(voice.envelope, [['set', 0.001, start], ['exp', gain, start + 0.028], ['exp', 0.001, stop]], where);
    expect(voice.toMaster, where).toBe(true);
    const glide = end === null ? [] : [['exp', end, stop]];
    if (noise !== null) {
      expect(voice.kind, where).toBe('buffer');
      expect(voice.filter, where).toEqual({ type: 'bandpass', q: 1, qChanged: false });
      expectEvents(voice.frequency, [['set', noise, start], ...glide], where);
    } else {
      expect(voice.kind, where).toBe('oscillator');
      expect(voice.type, where).toBe(waveform);
      expectEvents(voice.frequency, [['set', pitch, start], ...glide], where);
    }
  });
}

function expectEvents(actual, expected, where) {
  expect(actual.map((e) => e[0]), where).toEqual(expected.map((e) => e[0]));
  actual.forEach((event, i) => {
    expect(event[1], `${where} value ${i}`).toBeCloseTo(expected[i][1], 9);
    expect(event[2], `${where} time ${i}`).toBeCloseTo(expected[i][2], 9);
  });
}

// The recorded audio once `voices` voices are scheduled: an award schedules
// its sound after its frame.
async function scheduledAudio(page, voices) {
  await expect.poll(() => page.evaluate(() => window.__describeAudio().voices.length)).toBe(voices);
  return page.evaluate(() => window.__describeAudio());
}

// Runs in the page before any script: replaces AudioContext with a recorder.
// window.__audio: contexts made; `refuse` makes the constructor throw; `state` and
// `sampleRate` are those of new contexts; `resume(context)`, when set, answers resume().
function installFakeAudio() {
  const log = { contexts: [], refuse: false, state: 'running', resume: null, sampleRate: 44100 };
  window.__audio = log;

  class Param {
    constructor(value) { this.value = value; this.events = []; }
    setValueAtTime(v, t) { this.events.push(['set', v, t]); return this; }
    exponentialRampToValueAtTime(v, t) {
      if (!(v > 0)) throw new RangeError('exponential ramp to a non-positive value');
      this.events.push(['exp', v, t]);
      return this;
    }
    setTargetAtTime(v, t, c) { this.events.push(['target', v, t, c]); return this; }
    linearRampToValueAtTime(v, t) { this.events.push(['linear', v, t]); return this; }
  }
  class Stage extends EventTarget {
    constructor(context, kind) {
      super();
      this.kind = kind;
      this.outputs = [];
      this.disconnected = false;
      context.nodes.push(this);
    }
    connect(target) { this.outputs.push(target); return target; }
    disconnect() { this.disconnected = true; }
  }
  class Source extends Stage {
    start(t) { this.startAt = t; }
    stop(t) { this.stopAt = t; }
  }
  class FakeAudioContext {
    constructor() {
      if (log.refuse) throw new DOMException('no audio device', 'NotSupportedError');
      this.state = log.state;
      this.currentTime = 5;
      this.sampleRate = log.sampleRate;
      this.nodes = [];
      this.buffers = [];
      this.resumes = 0;
      this.destination = new Stage(this, 'destination');
      log.contexts.push(this);
    }
    resume() {
      this.resumes += 1;
      if (log.resume) return log.resume(this);
      this.state = 'running';
      return Promise.resolve();
    }
    createGain() { const n = new Stage(this, 'gain'); n.gain = new Param(1); return n; }
    createDynamicsCompressor() {
      const n = new Stage(this, 'compressor');
      Object.assign(n, { threshold: new Param(-24), knee: new Param(30), ratio: new Param(12), attack: new Param(0.003), release: new Param(0.25) });
      return n;
    }
    createBuffer(channels, length, sampleRate) {
      const data = new Float32Array(length);
      const buffer = { numberOfChannels: channels, length, sampleRate, getChannelData: () => data };
      this.buffers.push(buffer);
      return buffer;
    }
    createBufferSource() { const n = new Source(this, 'buffer'); n.buffer = null; n.loop = false; return n; }
    createBiquadFilter() {
      const n = new Stage(this, 'biquad');
      n.type = 'lowpass';
      n.frequency = new Param(350);
      n.Q = new Param(1);
      return n;
    }
    createOscillator() { const n = new Source(this, 'oscillator'); n.type = 'sine'; n.frequency = new Param(440); return n; }
  }
  window.AudioContext = FakeAudioContext;

  // What the first context holds, as plain data.
  window.__describeAudio = () => {
    const context = log.contexts[0];
    if (!context) return { contexts: 0, voices: [], buffers: [] };
    const master = context.nodes.find((n) => n.kind === 'gain' && n.outputs[0]?.kind === 'compressor');
    const compressor = context.nodes.find((n) => n.kind === 'compressor');
    const params = ['threshold', 'knee', 'ratio', 'attack', 'release'];
    const voices = context.nodes
      .filter((n) => n.kind === 'oscillator' || n.kind === 'buffer')
      .map((source) => {
        const filter = source.kind === 'buffer' ? source.outputs[0] : null;
        const envelope = (filter ?? source).outputs[0];
        return {
          kind: source.kind,
          type: source.type,
          start: source.startAt,
          stop: source.stopAt,
          loop: source.loop,
          buffer: source.kind === 'buffer' ? context.buffers.indexOf(source.buffer) : undefined,
          frequency: (filter ?? source).frequency.events,
          filter: filter && { type: filter.type, q: filter.Q.value, qChanged: filter.Q.events.length > 0 },
          envelope: envelope.gain.events,
          toMaster: envelope.kind === 'gain' && envelope.outputs.length === 1 && envelope.outputs[0] === master,
        };
      });
    return {
      contexts: log.contexts.length,
      master: { value: master.gain.value, events: master.gain.events, feedsCompressor: master.outputs.length === 1 },
      compressor: {
        ...Object.fromEntries(params.map((p) => [p, compressor[p].value])),
        changed: params.some((p) => compressor[p].events.length > 0),
        toDestination: compressor.outputs.length === 1 && compressor.outputs[0] === context.destination,
      },
      voices,
      buffers: context.buffers.map((b) => {
        const data = b.getChannelData(0);
        let min = Infinity;
        let max = -Infinity;
        for (const v of data) { min = Math.min(min, v); max = Math.max(max, v); }
        const distinct = (samples) => new Set(samples).size > 90;
        return {
          channels: b.numberOfChannels, length: b.length, sampleRate: b.sampleRate, min, max,
          distinct: distinct(data.slice(0, 100)), tailDistinct: distinct(data.slice(-100)),
        };
      }),
    };
  };
}
