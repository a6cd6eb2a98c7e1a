// Pictures of the real window (the test build under its own Xvfb screen) with
// a class of 50, at a projector's size, a laptop's work area and a monitor:
// the scene in the middle of an award, the leaderboard, the class record, the
// picker's result, a refused save (another writer moved the stored revision
// on), and projecting (fullscreen under a window manager) mid-award.
//
//   node tools/screenshots/window-sizes.mjs [output folder]   (default build/window-sizes)
//   QUILVANE_BINARY=path draws another build.
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { launchDesktop, waitFor } from '../../tests/e2e/webdriver.mjs';

const sizes = process.env.SIZES ? JSON.parse(process.env.SIZES) : [[1024, 768, '1024x768'], [1366, 705, '1366x768'], [1920, 1080, '1920x1080']];
const surnames = ['王', '李', '张', '刘', '陈', '杨', '黄', '赵', '吴', '周'];
const members = Array.from({ length: 50 }, (_, i) => ({
  id: `m${i}`, name: `${surnames[i % 10]}子${'涵轩琪睿萱'[i % 5]}${i}`, score: (i * 7) % 31,
}));
const seed = { revision: 1, state: { classes: [{ id: 'c', name: '三年级一班', members }], activeClassId: 'c', mode: 'farm', muted: true } };
const output = resolve(process.argv[2] ?? 'build/window-sizes');
await mkdir(output, { recursive: true });

const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const shown = (app, css) => waitFor(() => app.execute((selector) => document.querySelector(selector)?.getClientRects().length > 0, css),
  8000, css);

async function shoot(app, file) {
  await app.screenshot(`${output}/${file}`);
  console.log(`${output}/${file}`);
}

for (const [width, height, screen] of sizes) {
  const name = `${width}x${height}`;
  const app = await launchDesktop({ seed, screen });
  try {
    await app.session('POST', '/window/rect', { x: 0, y: 0, width, height });
    await waitFor(() => app.execute((w, h) => innerWidth === w && innerHeight === h, width, height), 5000, 'the window size');
    await app.click('.character[data-scene-member="m46"]');
    await pause(300);
    await shoot(app, `${name}-award.png`);
    await app.click('.view-switch [data-view="rank"]');
    await pause(300);
    await shoot(app, `${name}-leaderboard.png`);
    await app.click('.view-switch [data-view="record"]');
    await pause(300);
    await shoot(app, `${name}-record.png`);
    await app.click('.view-switch [data-view="scene"]');
    await app.click('#pick');
    await shown(app, '.picker-card');
    await pause(300);
    await shoot(app, `${name}-picker.png`);
    await app.click('.picker-close');
    await app.sql('UPDATE roster SET revision = revision + 1;');
    await app.click('.character[data-scene-member="m3"]');
    await shown(app, '#save-warning');
    await pause(8000); // the notice has gone; the warning stays
    await shoot(app, `${name}-refused-save.png`);
  } finally {
    await app.cleanup();
  }
  const projecting = await launchDesktop({ seed, screen: `${width}x${height}`, windowManager: true });
  try {
    await projecting.click('#project');
    await waitFor(() => projecting.execute((w) => innerWidth === w, width), 5000, 'fullscreen');
    await pause(500);
    await projecting.click('.character[data-scene-member="m46"]');
    await pause(300);
    await shoot(projecting, `${name}-projecting-award.png`);
  } finally {
    await projecting.cleanup();
  }
}
