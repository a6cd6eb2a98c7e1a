// The picker's sound: one soft tick for every hop of the highlight, then a
// two-note chime when it stops on the drawn member. The voices have the shape
// of the award sounds' table (sounds.js) and play through the same output, all
// scheduled at once on the audio clock, so the run needs no timer for its
// sound; silent when muted, and a failing audio platform ends it without a word.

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

// The picker's sound through the award sounds' output (createScoreAudio in
// sounds.js): one context, one mute switch, one suspension for both.
export function createPickerAudio(scoreAudio) {
  return {
    play: (steps) => scoreAudio.playVoices(() => pickerVoices(steps)),
    // The board mutes the score output itself; the picker follows it.
    setMuted() {},
  };
}
