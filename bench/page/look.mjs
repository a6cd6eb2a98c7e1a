// Renders the board in fixed states with every animation paused at the same
// moment, so two runs can be compared pixel for pixel (a speed change to the
// page or style sheet must not change a single one):
//   node bench/page/look.mjs build/look-before   (then change, then)
//   node bench/page/look.mjs build/look-after
//   for f in build/look-before/*.png; do compare -metric AE $f build/look-after/${f##*/} null:; echo " $f"; done
import { chromium } from '@playwright/test';
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { startPageServer } from '../../tests/page/fixtures.mjs';

const themes = ['farm', 'balloon', 'sky', 'garden', 'race', 'town', 'ocean', 'rocket', 'music'];
const output = resolve(process.argv[2] ?? 'build/look');
await mkdir(output, { recursive: true });

function roster(count, mode) {
  const members = Array.from({ length: count }, (_, i) => ({ id: `m${i}`, name: i % 7 === 3 ? `很长很长的名字成员${i + 1}号同学` : `成员${i + 1}`, score: (i * 7) % 40 }));
  return { classes: [{ id: 'c', name: '一班', members }], activeClassId: 'c', mode, muted: true };
}

// PAGE_ROOT=dir draws another copy of the page files (to compare two versions in one run).
const server = await startPageServer(process.env.PAGE_ROOT ? resolve(process.env.PAGE_ROOT) : undefined);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });

async function shoot(file, doc, prepare, { width = 1280, height = 820 } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  await page.addInitScript((text) => localStorage.setItem('quilvane-v1', text), JSON.stringify(doc));
  await page.goto(`${server.url}/`);
  await page.waitForFunction(() => document.getElementById('title').textContent !== '');
  await page.evaluate(() => document.fonts.ready);
  if (prepare) await page.evaluate(prepare);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.evaluate(() => {
    for (const animation of document.getAnimations()) {
      animation.pause();
      animation.currentTime = 400;
    }
  });
  await page.screenshot({ path: `${output}/${file}.png`, caret: 'initial' });
  await context.close();
}

async function award() {
  const app = await import('/app.js');
  app.addPoints(3, ['m0', 'm5', 'm9', 'm21', 'm22', 'm40']);
}

async function rank() {
  document.querySelector('button[data-view=rank]').click();
}

try {
  for (const mode of themes) {
    await shoot(`${mode}-8`, roster(8, mode));
    await shoot(`${mode}-8-award`, roster(8, mode), async () => {
      const app = await import('/app.js');
      app.addPoints(3, ['m0', 'm3', 'm5']);
    });
    await shoot(`${mode}-50`, roster(50, mode));
    await shoot(`${mode}-50-award`, roster(50, mode), award);
  }
  await shoot('rank-8', roster(8, 'farm'), rank);
  await shoot('rank-50-award', roster(50, 'farm'), async () => {
    document.querySelector('button[data-view=rank]').click();
    const app = await import('/app.js');
    app.addPoints(3, ['m0', 'm5']);
  });
  await shoot('roster-1000-scrolled', roster(1000, 'farm'), async () => {
    const list = document.getElementById('roster-list');
    list.scrollTop = 20000;
    // The list draws the rows a scroll reaches in the next frame.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    document.querySelector('#roster-list input[data-member=m420]')?.focus();
  });
  await shoot('roster-focus', roster(8, 'farm'), async () => {
    document.querySelector('#roster-list .locate').focus();
  });
  await shoot('narrow-760', roster(50, 'garden'), award, { width: 760, height: 900 });
  await shoot('narrow-420', roster(8, 'race'), award, { width: 420, height: 900 });
} finally {
  await browser.close();
  await server.close();
}
