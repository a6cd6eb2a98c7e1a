// One award (addPoints through the redraw) in Chromium, with 8, 50, 1000 and
// 5000 members in the active class, awarding members on the stage page shown.
// Browser mode: the save is the local storage write. Prints the median and 95th
// percentile per size, for the call itself (addPoints through render, what the
// goal names) and with the style recalculation and layout the browser does
// for it before the next frame (read back through a layout query). The goal is
// checked against both medians.
// The load average is printed first and last: figures from a busy machine mean little.
//   node bench/page/award.mjs [runs]
// EXTRA_CSS="..." adds a style rule first (to try a layout change without editing the sheet).
// PAGE_ROOT=dir serves the page files from dir (to compare two versions in one run).
import { chromium } from '@playwright/test';
import { loadavg } from 'node:os';
import { startPageServer } from '../../tests/page/fixtures.mjs';
import { benchRoster, summary } from './board.mjs';

const sizes = [8, 50, 1000, 5000];
const goals = { 50: 8, 1000: 16 };
const runs = Number(process.argv[2] ?? 40);
const missed = [];

const server = await startPageServer(process.env.PAGE_ROOT);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
try {
  const load = () => loadavg().map((value) => value.toFixed(2)).join(' ');
  console.log(`award benchmark, ${runs} awards per size (ms); load average ${load()}`);
  console.log('members  script-median  script-p95  +layout-median  +layout-p95  goal: script / +layout');
  for (const count of sizes) {
    const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
    const page = await context.newPage();
    await page.addInitScript((text) => localStorage.setItem('quilvane-v1', text), JSON.stringify(benchRoster(count)));
    await page.goto(server.url + '/');
    if (process.env.EXTRA_CSS) await page.addStyleTag({ content: process.env.EXTRA_CSS });
    await page.waitForFunction(() => document.getElementById('title').textContent !== '');
    const times = await page.evaluate(async ({ runs, count }) => {
      const app = await import('/app.js');
      const script = [];
      const withLayout = [];
      for (let i = 0; i < runs + 5; i += 1) {
        // A member on the stage page shown, so its figure is drawn anew as well as its row.
        const id = `m${(i * 13) % Math.min(count, 50)}`;
        const start = performance.now();
        app.addPoints(1, [id]);
        const scripted = performance.now();
        void document.body.offsetHeight; // the layout of the redrawn page
        const laidOut = performance.now();
        if (i >= 5) {
          script.push(scripted - start);
          withLayout.push(laidOut - start);
        }
        await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      }
      return { script, withLayout };
    }, { runs, count });
    const s = summary(times.script);
    const l = summary(times.withLayout);
    const verdict = (median) => {
      if (median <= goals[count]) return 'met';
      missed.push(`${count} members`);
      return 'MISSED';
    };
    const goal = goals[count] ? `<= ${goals[count]}: ${verdict(s.median)} / ${verdict(l.median)}` : '';
    console.log(`${String(count).padStart(7)}  ${s.median.toFixed(2).padStart(13)}  ${s.p95.toFixed(2).padStart(10)}  `
      + `${l.median.toFixed(2).padStart(14)}  ${l.p95.toFixed(2).padStart(11)}  ${goal}`);
    await context.close();
  }
  console.log(`load average ${load()}`);
} finally {
  await browser.close();
  await server.close();
}
console.log(missed.length ? `FAIL: goal missed at ${[...new Set(missed)].join(', ')}` : 'all goals met');
process.exitCode = missed.length ? 1 : 0;
