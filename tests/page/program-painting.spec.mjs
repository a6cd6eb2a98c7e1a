// How the window paints, chosen at start from the machine's GL renderer: in
// software where it draws on the CPU or there is none (this machine: Xvfb,
// Mesa's llvmpipe at most), the page's idle motion then stepped; composited
// where it is a GPU, the motion as designed. Test builds take the renderer's
// answer from QUILVANE_GL_RENDERER, so a GPU's can be faked here.
import { readdirSync } from 'node:fs';
import { test, expect, rosterDoc } from './fixtures.mjs';
import { desktopSuite } from './program-harness.mjs';

const launchDesktop = desktopSuite();

const hasRenderNode = (() => {
  try {
    return readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
  } catch {
    return false;
  }
})();

async function launchWith(renderer) {
  const saved = process.env.QUILVANE_GL_RENDERER;
  if (renderer === undefined) delete process.env.QUILVANE_GL_RENDERER;
  else process.env.QUILVANE_GL_RENDERER = renderer;
  try {
    return await launchDesktop({ seed: { revision: 1, state: rosterDoc({ 一班: [['甲', 1]] }, { mode: 'sky' }) } });
  } finally {
    if (saved === undefined) delete process.env.QUILVANE_GL_RENDERER;
    else process.env.QUILVANE_GL_RENDERER = saved;
  }
}

// The root's mark and reason, and how the sky's twinkling steps.
const painting = (app) => app.execute(() => ({
  paint: document.documentElement.dataset.paint ?? null,
  reason: document.documentElement.dataset.paintReason ?? null,
  twinkle: getComputedStyle(document.querySelector('#confetti i')).animationTimingFunction,
}));

const cases = [
  { name: 'a faked GPU composites, its motion smooth', renderer: 'AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)',
    paint: null, reason: /AMD Radeon RX 6600.*composites/, stepped: false },
  { name: 'a faked llvmpipe paints in software, its motion stepped', renderer: 'llvmpipe (LLVM 15.0.6, 256 bits)',
    paint: 'software', reason: /llvmpipe.*software/, stepped: true },
  { name: 'no GL renderer paints in software', renderer: '', paint: 'software', reason: /no GPU/, stepped: true },
];

for (const c of cases) {
  test(c.name, async () => {
    const app = await launchWith(c.renderer);
    const found = await painting(app);
    expect(found.paint).toBe(c.paint);
    expect(found.reason).toMatch(c.reason);
    expect(found.twinkle.startsWith('steps(')).toBe(c.stepped);
  });
}

test('this machine, asked for real: in software where it has no GPU device', async () => {
  const app = await launchWith(undefined);
  const found = await painting(app);
  expect(found.reason).toBeTruthy();
  if (!hasRenderNode) expect(found).toEqual({ paint: 'software', reason: expect.stringMatching(/no GPU/), twinkle: expect.stringMatching(/^steps\(/) });
});
