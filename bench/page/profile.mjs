// Where one award's time goes in Chromium: per award, the page's own script
// and the style recalculation and layout the browser spends on it (CDP
// Performance metrics), averaged over the runs. A diagnostic beside award.mjs.
//   node bench/page/profile.mjs [members] [theme] [runs] [view]
// EXTRA_CSS="..." adds a style rule (to try a layout change without editing the sheet).
import { chromium } from '@playwright/test';
import { startPageServer } from '../../tests/page/fixtures.mjs';
import { benchRoster } from './board.mjs';

const count = Number(process.argv[2] ?? 50);
const mode = process.argv[3] ?? 'farm';
const runs = Number(process.argv[4] ?? 30);
const view = process.argv[5] ?? 'scene';

const server = await startPageServer();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
try {
  const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript((text) => localStorage.setItem('quilvane-v1', text), JSON.stringify(benchRoster(count, mode)));
  await page.goto(server.url + '/');
  if (process.env.EXTRA_CSS) await page.addStyleTag({ content: process.env.EXTRA_CSS });
  await page.waitForFunction(() => document.getElementById('title').textContent !== '');
  if (view === 'rank') await page.click('button[data-view=rank]');
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const award = (i) => page.evaluate(async ({ i, count }) => {
    const app = await import('/app.js');
    const start = performance.now();
    app.addPoints(1, [`m${(i * 13) % count}`]);
    const scripted = performance.now();
    void document.body.offsetHeight;
    return [scripted - start, performance.now() - start];
  }, { i, count });
  for (let i = 0; i < 5; i += 1) await award(i);
  const before = await metrics();
  let script = 0;
  let total = 0;
  for (let i = 0; i < runs; i += 1) {
    const [s, t] = await award(i);
    script += s;
    total += t;
  }
  const after = await metrics();
  const per = (name) => ((after[name] - before[name]) * 1000 / runs).toFixed(2);
  const countPer = (name) => ((after[name] - before[name]) / runs).toFixed(1);
  console.log(`${count} members, ${mode}, ${view}: award script ${(script / runs).toFixed(2)} ms, +style+layout ${(total / runs).toFixed(2)} ms (mean)`);
  console.log(`  per award: recalc-style ${per('RecalcStyleDuration')} ms (${countPer('RecalcStyleCount')}x), `
    + `layout ${per('LayoutDuration')} ms (${countPer('LayoutCount')}x), script ${per('ScriptDuration')} ms, task ${per('TaskDuration')} ms`);
  await context.close();
} finally {
  await browser.close();
  await server.close();
}
