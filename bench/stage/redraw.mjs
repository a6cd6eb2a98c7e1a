// Stage benchmark in Chromium (browser mode, viewport 1280 x 820).
//
// 1. A full stage redraw (renderStage into an emptied stage) of a 50-member
//    compact page in each of the nine themes: median and 95th percentile of
//    the call itself and with the style and layout the browser does for it;
//    once idle and once with an award effect on every member (all overlays
//    drawn). Goal: at most 8 ms (median), checked against both the call and
//    the call with style and layout.
// 2. A performance trace of one award in each theme, from the click until the
//    effects are cleared 2000 ms later: no long task (50 ms or more) on the
//    page's main thread and no animation-frame callback, since all motion is CSS.
//
//   node bench/stage/redraw.mjs [runs]      (default 40 redraws per theme)
// PAGE_ROOT=dir serves the page files from dir (to compare two versions in one run).
import { chromium } from '@playwright/test';
import { loadavg } from 'node:os';
import { startPageServer } from '../../tests/page/fixtures.mjs';
import { benchRoster, summary } from '../page/board.mjs';

const themes = ['farm', 'balloon', 'sky', 'garden', 'race', 'town', 'ocean', 'rocket', 'music'];
const runs = Number(process.argv[2] ?? 40);
const goalMs = 8;
const longTaskMs = 50;

async function openBoard(browser, server, mode) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  await page.addInitScript((text) => localStorage.setItem('quilvane-v1', text), JSON.stringify(benchRoster(50, mode)));
  await page.goto(`${server.url}/`);
  await page.waitForFunction(() => document.querySelectorAll('.scene-grid.compact > .plot').length === 50);
  return { context, page };
}

// Times renderStage in the page; `withEffects` first awards a point to all 50.
function timeRedraws(page, withEffects) {
  return page.evaluate(async ({ runs, withEffects }) => {
    const app = await import('/app.js');
    const everyone = [...document.querySelectorAll('.character')].map((figure) => figure.dataset.sceneMember);
    const script = [];
    const rendered = [];
    for (let i = 0; i < runs + 5; i += 1) {
      if (withEffects) {
        // Untimed: a fresh award keeps every member's effect alive (the effects
        // timer would clear them 2000 ms after the first).
        app.addPoints(1, everyone);
        if (document.querySelectorAll('.float-points').length !== 50) throw new Error('effects not drawn');
        void document.body.offsetHeight;
      }
      // A redraw keeps the plots it finds unchanged: taking them away first
      // (untimed, no layout in between) makes this a redraw from nothing.
      document.getElementById('stage-content').replaceChildren();
      const start = performance.now();
      app.renderStage();
      const scripted = performance.now();
      void document.getElementById('stage-content').offsetHeight; // style and layout of the new content
      const laidOut = performance.now();
      if (i >= 5) {
        script.push(scripted - start);
        rendered.push(laidOut - start);
      }
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    }
    return { script, rendered };
  }, { runs, withEffects });
}

// Main-thread tasks and animation-frame callbacks while the award's effects
// play: from the end of the click's own task (a user-timing mark) until 300 ms
// after the effects timer has cleared them. The click task is reported apart.
async function traceAward(browser, page) {
  await browser.startTracing(page, {
    categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing'],
  });
  await page.evaluate(() => {
    const started = performance.now();
    document.querySelector('.character').click();
    performance.mark('stage-award-done');
    return performance.now() - started;
  });
  // A plain wait: polling with waitForFunction would itself run animation frames.
  await page.waitForTimeout(2300);
  const cleared = await page.evaluate(() => document.querySelectorAll('.score-gesture, .float-points').length === 0);
  const trace = JSON.parse((await browser.stopTracing()).toString());
  const events = trace.traceEvents ?? trace;
  const mark = events.find((event) => event.name === 'stage-award-done');
  const mainThreads = new Set(events
    .filter((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain')
    .map((event) => `${event.pid}:${event.tid}`));
  const onMain = events.filter((event) => mainThreads.has(`${event.pid}:${event.tid}`));
  const tasks = onMain.filter((event) => event.ph === 'X' && /RunTask$/.test(event.name));
  const clickTask = tasks.find((event) => event.ts <= mark.ts && mark.ts <= event.ts + event.dur);
  const after = tasks.filter((event) => event.ts > mark.ts);
  return {
    cleared,
    clickMs: clickTask ? clickTask.dur / 1000 : NaN,
    longTasks: after.filter((event) => event.dur / 1000 >= longTaskMs).length,
    longest: Math.max(0, ...after.map((event) => event.dur / 1000)),
    frames: onMain.filter((event) => event.name === 'FireAnimationFrame' && event.ts > mark.ts).length,
    timers: onMain.filter((event) => event.name === 'TimerFire' && event.ts > mark.ts).length,
  };
}

const server = await startPageServer(process.env.PAGE_ROOT);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
let failed = false;
const callOver = [];
const laidOutOver = [];
try {
  const load = () => loadavg().map((value) => value.toFixed(2)).join(' ');
  console.log(`stage redraw, 50-member compact page, ${runs} redraws per theme (ms; goal: median <= ${goalMs}); `
    + `load average ${load()}`);
  console.log('theme      script-med  script-p95  +layout-med  +layout-p95 | effects: script-med  +layout-med  +layout-p95');
  for (const mode of themes) {
    const idle = await openBoard(browser, server, mode);
    const plain = await timeRedraws(idle.page, false);
    await idle.context.close();
    const busy = await openBoard(browser, server, mode);
    const effects = await timeRedraws(busy.page, true);
    await busy.context.close();
    const s = summary(plain.script);
    const r = summary(plain.rendered);
    const e = summary(effects.rendered);
    const es = summary(effects.script);
    if (s.median > goalMs) callOver.push(mode);
    if (r.median > goalMs) laidOutOver.push(mode);
    console.log(`${mode.padEnd(9)}  ${s.median.toFixed(2).padStart(10)}  ${s.p95.toFixed(2).padStart(10)}  `
      + `${r.median.toFixed(2).padStart(11)}  ${r.p95.toFixed(2).padStart(11)} | `
      + `${es.median.toFixed(2).padStart(19)}  ${e.median.toFixed(2).padStart(11)}  ${e.p95.toFixed(2).padStart(11)}`);
  }

  console.log(`\naward trace, click until the effects are cleared (long task >= ${longTaskMs} ms)`);
  console.log('theme      click-task-ms | then: long-tasks  longest-task-ms  animation-frames  timers  cleared');
  for (const mode of themes) {
    const { context, page } = await openBoard(browser, server, mode);
    const result = await traceAward(browser, page);
    if (result.longTasks > 0 || result.frames > 0 || !result.cleared) failed = true;
    console.log(`${mode.padEnd(9)}  ${result.clickMs.toFixed(1).padStart(13)} | ${String(result.longTasks).padStart(16)}  `
      + `${result.longest.toFixed(1).padStart(15)}  ${String(result.frames).padStart(16)}  `
      + `${String(result.timers).padStart(6)}  ${String(result.cleared).padStart(7)}`);
    await context.close();
  }
  console.log(`load average ${load()}`);
  // The goal holds for the call and for the call with its style and layout (a
  // redraw the browser cannot draw in time is not fast however quick its script).
  if (callOver.length || laidOutOver.length) failed = true;
  const over = (modes) => (modes.length ? `over ${goalMs} ms in ${modes.join(', ')}` : 'met in every theme');
  console.log(`\nredraw goal on the call: ${over(callOver)}; `
    + `with style and layout: ${over(laidOutOver)}`);
  console.log(failed ? 'FAIL: a goal was missed' : 'all goals met');
} finally {
  await browser.close();
  await server.close();
}
process.exitCode = failed ? 1 : 0;
