// The picker's sound: one soft tick for every hop of the highlight, then a
// two-note chime when it stops on the drawn member. Built like the award
// sounds (sounds.js): voices of the same shape, scheduled all at once on the
// audio clock, so the run needs no timer for its sound; silent when muted, and
// any failure of the audio platform ends the sound without a word. Like the
// award sounds, the context is suspended once its last voice has died away,
// so an idle board keeps no audio thread busy.

const MASTER_LEVEL = 0.7;
const SCHEDULE_AHEAD = 0.01;
const ENVELOPE_FLOOR = 0.001;
const ENVELOPE_RISE = 0.028;
const MUTE_GLIDE = 0.008;
const SUSPEND_AFTER_MS = 500; // past the compressor's release

const TICK = Object.freeze({ pitch: 1320, end: 990, waveform: 'triangle', duration: 0.035, gain: 0.045 });
// The stop: G5 then C6, the second held a little longer.
const CHIME = Object.freeze([
  Object.freeze({ pitch: 783.99, waveform: 'sine', at: 0, duration: 0.22, gain: 0.1 }),
  Object.freeze({ pitch: 1046.5, waveform: 'sine', at: 0.07, duration: 0.36, gain: 0.085 }),
]);

// The voices of one run: `steps` is the highlight schedule ([{ at: ms }],
// the last step being the stop); an empty schedule is the stop alone.
export function pickerVoices(steps) {
  const stop = steps.length ? steps.at(-1).at / 1000 : 0;
  const ticks = steps.slice(0, -1).map((step) => ({ ...TICK, at: step.at / 1000 }));
  return [...ticks, ...CHIME.map((voice) => ({ ...voice, at: stop + voice.at }))];
}

export function createPickerAudio() {
  let context = null;
  let master = null;
  let muted = false;
  let sounding = 0; // voices scheduled and not yet ended
  let suspendTimer = null;
  let asleep = false; // suspend() asked for and no resume since

  function voiceEnded() {
    sounding -= 1;
    if (sounding > 0) return;
    clearTimeout(suspendTimer);
    suspendTimer = setTimeout(() => {
      suspendTimer = null;
      if (sounding > 0 || context.state !== 'running') return;
      asleep = true;
      try {
        Promise.resolve(context.suspend()).catch(() => {});
      } catch {
        // A platform that cannot suspend just keeps running.
      }
    }, SUSPEND_AFTER_MS);
  }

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

  function schedule(voice, soundStart) {
    const start = soundStart + voice.at;
    const end = start + voice.duration;
    const envelope = context.createGain();
    envelope.gain.setValueAtTime(ENVELOPE_FLOOR, start);
    envelope.gain.exponentialRampToValueAtTime(voice.gain, start + Math.min(ENVELOPE_RISE, voice.duration / 3));
    envelope.gain.exponentialRampToValueAtTime(ENVELOPE_FLOOR, end);
    envelope.connect(master);
    const source = context.createOscillator();
    source.type = voice.waveform ?? 'sine';
    source.frequency.setValueAtTime(voice.pitch, start);
    if (voice.end !== undefined) source.frequency.exponentialRampToValueAtTime(voice.end, end);
    source.connect(envelope);
    source.addEventListener('ended', () => {
      source.disconnect();
      envelope.disconnect();
      voiceEnded();
    });
    source.start(start);
    source.stop(end);
    sounding += 1;
  }

  // Resolves once the voices are scheduled (or at once when muted); never rejects.
  async function play(steps) {
    if (muted) return;
    try {
      // Made inside the click or key that asked for the pick, before any await.
      if (!context) openContext();
      clearTimeout(suspendTimer);
      suspendTimer = null;
      if (asleep || context.state !== 'running') {
        asleep = false;
        await context.resume();
      }
      if (muted) return;
      const soundStart = context.currentTime + SCHEDULE_AHEAD;
      for (const voice of pickerVoices(steps)) schedule(voice, soundStart);
    } catch {
      // No audio platform: the pick stands, silently.
    }
  }

  function setMuted(value) {
    muted = value;
    if (!master) return;
    try {
      master.gain.setTargetAtTime(value ? 0 : MASTER_LEVEL, context.currentTime, MUTE_GLIDE);
    } catch {
      // A failing audio platform never stops the mute switch.
    }
  }

  return { play, setMuted };
}
