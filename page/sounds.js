// Score sounds: every award plays a short figure of the current theme, built from
// oscillators and filtered noise at the moment of the award. Nothing here may hold
// up or break scoring, so every platform failure ends the sound silently.

const MASTER_LEVEL = 0.7;
const SCHEDULE_AHEAD = 0.01; // seconds: every voice of a sound keeps its offset exactly
const ENVELOPE_FLOOR = 0.001; // exponential ramps cannot start from or reach 0
const ENVELOPE_RISE = 0.028;
const MUTE_GLIDE = 0.008; // time constant of the master fade on mute / unmute
// A running context keeps the platform's audio thread rendering silence (about
// 7 % of a core in the desktop window); once the last voice has ended, the
// compressor's release has died away and a classroom's next award has had
// time to come, the context is suspended until the next award. Woken in an
// award's event, it held that award's frame back: at 8 members, clicks 2.5 s
// apart, the figure showed in 25 ms with a sleeping context against 16 with
// the sound off (a loaded machine; 500 ms after the last voice it slept).
const SUSPEND_AFTER_MS = 3000;
// Where no frame comes (a hidden window), what waits for one runs after this long.
const FRAME_WAIT_MS = 50;
// The noise buffer's samples are drawn ahead, once the page's first frame is
// drawn: drawn with the buffer, after the first award's frame, that second of
// samples (the loop still cold, then a collection) held up the frame after it
// by 5 to 11 ms in Chromium. This many cover the usual output rates of 44.1
// and 48 kHz; a faster rate draws the rest when the buffer is made.
const NOISE_DRAWN_AHEAD = 48000;

// One fixed list of voices for each theme but music (whose chord depends on the member).
// A voice with `noise` is band-passed white noise centred there; otherwise an oscillator
// at `pitch`. `end`, when present, is where that frequency glides to over the voice.
export const voiceTable = deepFreeze({
  farm: [
    { noise: 3200, at: 0.13, duration: 0.24, gain: 0.035 },
    { pitch: 420, end: 930, waveform: 'sine', at: 0.17, duration: 0.15, gain: 0.105 },
    { pitch: 365, end: 720, waveform: 'sine', at: 0.29, duration: 0.11, gain: 0.08 },
    { pitch: 590, end: 1200, waveform: 'sine', at: 0.37, duration: 0.09, gain: 0.05 },
  ],
  balloon: [
    { noise: 1400, at: 0, duration: 0.1, gain: 0.065 },
    { pitch: 105, end: 75, waveform: 'triangle', at: 0.12, duration: 0.095, gain: 0.08 },
    { noise: 2550, at: 0.22, duration: 0.28, gain: 0.105 },
    { pitch: 205, end: 368, waveform: 'sine', at: 0.25, duration: 0.21, gain: 0.09 },
  ],
  sky: [
    { noise: 4600, end: 2400, at: 0, duration: 0.2, gain: 0.045 },
    { pitch: 880, waveform: 'sine', at: 0.12, duration: 0.29, gain: 0.09 },
    { pitch: 1318.5, waveform: 'sine', at: 0.185, duration: 0.32, gain: 0.071 },
    { pitch: 1760, waveform: 'sine', at: 0.26, duration: 0.29, gain: 0.046 },
  ],
  garden: [
    { pitch: 523.25, waveform: 'triangle', at: 0, duration: 0.15, gain: 0.079 },
    { pitch: 659.25, waveform: 'triangle', at: 0.1, duration: 0.19, gain: 0.075 },
    { pitch: 783.99, waveform: 'triangle', at: 0.22, duration: 0.3, gain: 0.064 },
  ],
  race: [
    { noise: 640, end: 2100, at: 0, duration: 0.32, gain: 0.14 },
    { pitch: 84, end: 255, waveform: 'triangle', at: 0, duration: 0.29, gain: 0.135 },
  ],
  town: [
    { pitch: 640, end: 500, waveform: 'triangle', at: 0, duration: 0.1, gain: 0.05 },
    { pitch: 158, end: 91, waveform: 'triangle', at: 0.47, duration: 0.15, gain: 0.17 },
    { noise: 860, at: 0.47, duration: 0.09, gain: 0.085 },
  ],
  ocean: [
    { pitch: 312, end: 715, waveform: 'sine', at: 0.01, duration: 0.16, gain: 0.1 },
    { pitch: 490, end: 1120, waveform: 'sine', at: 0.115, duration: 0.14, gain: 0.081 },
    { pitch: 670, end: 1600, waveform: 'sine', at: 0.22, duration: 0.12, gain: 0.062 },
  ],
  rocket: [
    { noise: 330, end: 1240, at: 0, duration: 0.55, gain: 0.18 },
    { pitch: 48, end: 137, waveform: 'triangle', at: 0.025, duration: 0.44, gain: 0.15 },
  ],
});

// Music box: C4, D4, E4, G4, A4 by member position; the chord grows with the level.
export const chordRoots = Object.freeze([261.63, 293.66, 329.63, 392, 440]);
const CHORD_RATIOS = [1, 1.25, 1.5];

export function chordVoices(memberIndex = 0, tier = 0) {
  const root = chordRoots[memberIndex % chordRoots.length];
  return CHORD_RATIOS.slice(0, tier + 1).map((ratio, i) => ({
    pitch: root * ratio,
    waveform: 'sine',
    at: i * 0.065,
    duration: 0.43,
    gain: 0.13,
  }));
}

// The voices one award plays; an unknown theme key plays nothing.
export function voicesFor(mode, options) {
  if (mode === 'music') {
    return chordVoices(options?.memberIndex ?? 0, options?.tier ?? 0);
  }
  return Object.hasOwn(voiceTable, mode) ? voiceTable[mode] : [];
}

// Seconds from the sound's start time to the end of its last voice.
export function soundLength(voices) {
  return voices.reduce((longest, v) => Math.max(longest, v.at + v.duration), 0);
}

export function createScoreAudio() {
  // One context for the page's life, made on the first audible award or
  // ahead of it (prepare).
  let context = null;
  let master = null;
  let noiseBuffer = null;
  let noiseAhead = null; // samples drawn for the buffer, each used once
  let muted = false;
  let sounding = 0; // voices scheduled and not yet ended
  let suspendTimer = null;
  let asleep = false; // suspend() asked for and no resume since
  let starting = 0; // plays between their call and their scheduling
  afterNextFrame().then(() => {
    if (noiseBuffer) return;
    noiseAhead = new Float32Array(NOISE_DRAWN_AHEAD);
    fillNoise(noiseAhead);
  });

  function openContext() {
    const made = new globalThis.AudioContext();
    const gain = made.createGain();
    gain.gain.value = MASTER_LEVEL;
    const compressor = made.createDynamicsCompressor();
    gain.connect(compressor);
    compressor.connect(made.destination);
    context = made;
    master = gain;
  }

  function sharedNoise() {
    if (!noiseBuffer) {
      const rate = context.sampleRate;
      const buffer = context.createBuffer(1, rate, rate);
      const samples = buffer.getChannelData(0);
      const ahead = noiseAhead?.subarray(0, samples.length) ?? new Float32Array(0);
      noiseAhead = null;
      samples.set(ahead);
      fillNoise(samples.subarray(ahead.length));
      noiseBuffer = buffer;
    }
    return noiseBuffer;
  }

  function countVoiceEnd() {
    sounding -= 1;
    suspendWhenDone();
  }

  function suspendWhenDone() {
    if (sounding > 0) return;
    clearTimeout(suspendTimer);
    suspendTimer = setTimeout(suspendWhenSilent, SUSPEND_AFTER_MS);
  }

  function suspendWhenSilent() {
    suspendTimer = null;
    if (sounding > 0 || starting > 0 || !context || context.state !== 'running') return;
    asleep = true;
    try {
      Promise.resolve(context.suspend()).catch(() => {});
    } catch {
      // A platform that cannot suspend just keeps running.
    }
  }

  function schedule(voice, soundStart) {
    const start = soundStart + voice.at;
    const end = start + voice.duration;

    const envelope = context.createGain();
    envelope.gain.setValueAtTime(ENVELOPE_FLOOR, start);
    envelope.gain.exponentialRampToValueAtTime(voice.gain, start + Math.min(ENVELOPE_RISE, voice.duration / 3));
    envelope.gain.exponentialRampToValueAtTime(ENVELOPE_FLOOR, end);
    envelope.connect(master);

    let source;
    let filter = null;
    if (voice.noise !== undefined) {
      source = context.createBufferSource();
      source.buffer = sharedNoise();
      filter = context.createBiquadFilter();
      filter.type = 'bandpass';
      filter.frequency.setValueAtTime(voice.noise, start);
      if (voice.end !== undefined) filter.frequency.exponentialRampToValueAtTime(voice.end, end);
      source.connect(filter);
      filter.connect(envelope);
    } else {
      source = context.createOscillator();
      source.type = voice.waveform ?? 'sine';
      source.frequency.setValueAtTime(voice.pitch, start);
      if (voice.end !== undefined) source.frequency.exponentialRampToValueAtTime(voice.end, end);
      source.connect(envelope);
    }
    // Each voice's stages live only until it ends.
    source.addEventListener('ended', () => {
      filter?.disconnect();
      source.disconnect();
      envelope.disconnect();
      countVoiceEnd();
    });
    source.start(start);
    source.stop(end);
    sounding += 1;
  }

  async function play(mode, options) {
    return playVoices(() => voicesFor(mode, options));
  }

  // Any voices in the shape of the table's (`voicesOf()` gives them once the
  // context runs), through the same context, mute and suspension: the picker's
  // ticks and chime play here too.
  // The context is made, or asked to wake, inside the award's own input event,
  // with nothing awaited before: a browser lets a context run from there, and
  // the voices start 10 ms after the context runs. Made after the award's
  // frame instead, the first award of a page was heard 137 to 192 ms after
  // its click in Chromium, later ones 18 to 25 ms.
  async function playVoices(voicesOf) {
    if (muted) return;
    try {
      clearTimeout(suspendTimer);
      suspendTimer = null;
      if (!context) openContext();
      // A suspend this output asked for may still read "running" until it
      // settles, so its own flag counts too.
      const wake = asleep || context.state !== 'running';
      asleep = false;
      if (wake) {
        starting += 1;
        try {
          await context.resume();
        } finally {
          starting -= 1;
        }
        if (muted) {
          // A mute that landed during the resume keeps this award silent.
          suspendWhenDone();
          return;
        }
      }
      const voices = voicesOf();
      if (voices.some((voice) => voice.noise !== undefined)) sharedNoise();
      const soundStart = context.currentTime + SCHEDULE_AHEAD;
      for (const voice of voices) schedule(voice, soundStart);
      if (voices.length === 0) suspendWhenDone();
    } catch {
      // No audio platform, or one that refuses the context: the award stays silent.
    }
  }

  // Made ahead of the first award, from an input event that comes before it
  // (the pointer's first move over the page). In the GTK window the engine
  // opens the audio output in a task it queues as the context is made: 35 to
  // 50 ms (150 more without GStreamer's registry in the user's cache) that,
  // made in the first award's event, came before that award's frame and held
  // its sound back as long. Made early, it sleeps like a context after its
  // sounds; a browser that wants a user gesture first leaves it suspended
  // until the award's event resumes it. Nothing is made while muted.
  function prepare() {
    if (context || muted) return;
    try {
      openContext();
      // It may run only once the output has opened, after this timer.
      context.addEventListener?.('statechange', suspendWhenDone, { once: true });
      suspendWhenDone();
    } catch {
      // No audio platform: the first award tries again.
    }
  }

  function setMuted(value) {
    muted = value;
    if (!master) return; // a context made later starts audible at MASTER_LEVEL
    try {
      master.gain.setTargetAtTime(value ? 0 : MASTER_LEVEL, context.currentTime, MUTE_GLIDE);
    } catch {
      // A failing audio platform never stops the mute switch.
    }
  }

  return { play, playVoices, setMuted, prepare };
}

// Uniform over [-1, 1) on a grid of 2^24 steps that the buffer's 32-bit floats
// hold exactly (Math.random() * 2 - 1 could round up to 1 when stored). The
// platform's random source fills a second of samples in one call, several times
// faster than a Math.random() per sample; getRandomValues takes at most 64 KiB.
function fillNoise(samples) {
  const bits = new Uint32Array(Math.min(samples.length, 16384));
  for (let from = 0; from < samples.length; from += bits.length) {
    const chunk = Math.min(bits.length, samples.length - from);
    if (globalThis.crypto?.getRandomValues) globalThis.crypto.getRandomValues(bits);
    else for (let i = 0; i < chunk; i += 1) bits[i] = Math.floor(Math.random() * 0x100000000);
    for (let i = 0; i < chunk; i += 1) samples[from + i] = (bits[i] >>> 8) / 0x800000 - 1;
  }
}

// Resolves once the next frame has started and its task is done (a task queued
// from inside the frame callback runs after the frame's drawing work), or after
// FRAME_WAIT_MS when the page gets no frames.
function afterNextFrame() {
  return new Promise((done) => {
    const fallback = setTimeout(done, FRAME_WAIT_MS);
    if (typeof globalThis.requestAnimationFrame !== 'function') return;
    globalThis.requestAnimationFrame(() => setTimeout(() => {
      clearTimeout(fallback);
      done();
    }, 0));
  });
}

function deepFreeze(table) {
  for (const voices of Object.values(table)) {
    voices.forEach(Object.freeze);
    Object.freeze(voices);
  }
  return Object.freeze(table);
}
