// Award sounds in the program's own web view (WebKitGTK, no sound card under Xvfb):
// the click that awards makes the one audio context, which runs, and the theme's
// voices are scheduled on it.
import { test, expect, rosterDoc } from './fixtures.mjs';
import { desktopSuite } from './program-harness.mjs';

const launchDesktop = desktopSuite();

let app;

test('an award click makes one running context and schedules the theme\'s voices', async () => {
  app = await launchDesktop({ seed: { revision: 1, state: rosterDoc({ 一班: [['甲', 1], ['乙', 2]] }, { mode: 'balloon' }) } });
  // Count what the sound output asks of the platform, keeping the platform's own behaviour.
  await app.execute(() => {
    window.__sound = { contexts: [], oscillators: 0, noise: 0 };
    const Platform = window.AudioContext;
    window.AudioContext = class extends Platform {
      constructor(...args) {
        super(...args);
        window.__sound.contexts.push(this);
      }
      createOscillator() { window.__sound.oscillators += 1; return super.createOscillator(); }
      createBufferSource() { window.__sound.noise += 1; return super.createBufferSource(); }
    };
  });
  await app.click('[aria-label="勾选甲"]');
  await app.click('[data-points="1"]');
  await app.click('[data-points="3"]');

  const sound = () => app.execute(() => ({
    contexts: window.__sound.contexts.length,
    state: window.__sound.contexts[0]?.state,
    oscillators: window.__sound.oscillators,
    noise: window.__sound.noise,
  }));
  // balloon: two tone voices and two noise voices per award
  await expect.poll(sound).toEqual({ contexts: 1, state: 'running', oscillators: 4, noise: 4 });
  const first = await app.execute(() => window.__sound.contexts[0].currentTime);
  await expect.poll(() => app.execute(() => window.__sound.contexts[0].currentTime)).toBeGreaterThan(first);
  // The window shows an award's notice a few frames after its stage.
  await expect.poll(() => app.text('#toast-text')).toBe('给 甲 +3 分（2 → 5）');

  // Once the sounds have ended the context sleeps (a running one keeps the web
  // process rendering silence); the next award wakes it and is heard.
  const state = () => app.execute(() => window.__sound.contexts[0].state);
  await expect.poll(state, { timeout: 5000 }).toBe('suspended');
  await app.click('[data-points="1"]');
  await expect.poll(state, { timeout: 2000 }).toBe('running');
  await expect.poll(sound).toEqual({ contexts: 1, state: 'running', oscillators: 6, noise: 6 });
  await expect.poll(state, { timeout: 5000 }).toBe('suspended');
});
