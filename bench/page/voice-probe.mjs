// When an award's sound starts, as the listener hears it: from the click
// event's own time stamp to the sound's start on the audio output's clock.
// Both functions run in the page (a browser's init script, or WebDriver in
// the window); the probe records each trusted click and the first source the
// page starts after it, and reads the output's clock (getOutputTimestamp)
// 150 ms later, while that sound plays. The sound's start is that source's
// start less its voice's offset in the sound (`leadMs`: the farm's first
// voice begins 130 ms into its sound).
// WebKitGTK 2.50 answers getOutputTimestamp with the moment it was asked plus
// the context time (measured: contextTime 0.174 s asked at 2155 ms gave
// performanceTime 2327 ms, and so on every call), a time still to come; so a
// stamp that lies ahead of its asking is read as the context time at the
// moment of asking, which is what that engine's clock gives.
export function installVoiceProbe() {
  if (window.__voiceProbe || !window.AudioScheduledSourceNode) return;
  const probe = { clicks: [] };
  window.__voiceProbe = probe;
  addEventListener('click', (event) => {
    if (event.isTrusted) probe.clicks.push({ at: event.timeStamp, first: null });
  }, true);
  const wrap = (prototype) => {
    const start = prototype.start;
    prototype.start = function startProbed(when = 0, ...rest) {
      const click = probe.clicks.at(-1);
      if (click && !click.first) {
        const context = this.context;
        const first = { when: Math.max(when, context.currentTime), stamp: null };
        click.first = first;
        setTimeout(() => {
          const asked = performance.now();
          const stamp = context.getOutputTimestamp?.();
          if (!stamp) return;
          const ahead = stamp.performanceTime > asked + 1;
          first.stamp = { contextTime: stamp.contextTime, performanceTime: ahead ? asked : stamp.performanceTime };
        }, 150);
      }
      return start.call(this, when, ...rest);
    };
  };
  wrap(AudioScheduledSourceNode.prototype);
  if (Object.hasOwn(AudioBufferSourceNode.prototype, 'start')) wrap(AudioBufferSourceNode.prototype);
}

// Milliseconds from each click to its sound's start (null: no sound, or no
// output clock), in the order of the clicks, and forgets them.
export function takeVoiceLatencies(leadMs) {
  const probe = window.__voiceProbe;
  if (!probe) return [];
  return probe.clicks.splice(0).map(({ at, first }) => {
    if (!first?.stamp || !(first.stamp.performanceTime > 0)) return null;
    const startsAt = first.stamp.performanceTime + (first.when - first.stamp.contextTime) * 1000;
    return startsAt - leadMs - at;
  });
}
