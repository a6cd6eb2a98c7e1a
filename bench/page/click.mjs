// One award as a teacher makes it, in Chromium (browser mode, sound on as the
// page starts): a real mouse click at a figure's coordinates, timed from the
// click event's own time stamp (the moment the input reached the page) until
// both the figure's nameplate and its roster row show the new score, with the
// style and layout the browser must do before it can draw that (read back
// through a layout query after the handler). With 8, 50, 1000 and 5000 members,
// plus the longest main-thread task at 5000 and, after a fresh load, the first
// audible award (the one that makes the audio context) timed until its second
// frame starts, so that work queued behind the first frame counts too. Under
// each size, where the time goes: before the page's click handler runs, the
// handler, the style and layout after it, and what one hit test at a figure
// costs (the engine makes several for one click, one per pointer event).
//   node bench/page/click.mjs [clicks]        (default 30 per size)
// PAGE_ROOT=dir serves the page files from dir (to compare two versions in one run).
// Exits non-zero when a goal is missed.
import { chromium } from '@playwright/test';
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import { startPageServer } from '../../tests/page/fixtures.mjs';
import { benchRoster, summary } from './board.mjs';

const clicks = Number(process.argv[2] ?? 30);
// Goals (ms, median); "best peer" is the figure the goal was set from, measured
// on other points boards elsewhere and quoted here as a constant: nothing else is run.
const rows = [
  { members: 8, goal: 3.5, peer: '6-7' },
  { members: 50, goal: 5, peer: '9.8-12' },
  { members: 1000, goal: 15, peer: '45-53' },
  { members: 5000, goal: 35, peer: '160-207' },
];
const firstGoal = 30;
const firstPeer = '36-56';
const longTaskGoal = 50;

const server = await startPageServer(process.env.PAGE_ROOT ? resolve(process.env.PAGE_ROOT) : undefined);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });

// Installed before the page's scripts: times every figure click. The capture
// listener on window runs first, the bubble one after the figure's handler.
function installClickProbe() {
  window.__clicks = [];
  window.__longest = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longest = Math.max(window.__longest, entry.duration);
  }).observe({ type: 'longtask' });
  let pending = null;
  window.addEventListener('click', (event) => {
    const figure = event.target.closest?.('.character');
    if (!figure) return;
    const id = figure.dataset.sceneMember;
    const before = Number(figure.querySelector('.nameplate b').textContent);
    pending = { id, want: String(before + 1), start: event.timeStamp, dispatched: performance.now() - event.timeStamp };
    const record = pending;
    requestAnimationFrame(() => requestAnimationFrame(() => { record.secondFrame = performance.now() - record.start; }));
  }, true);
  window.addEventListener('click', () => {
    if (!pending) return;
    const record = pending;
    pending = null;
    const plate = document.querySelector(`.character[data-scene-member="${record.id}"] .nameplate b`);
    const row = document.querySelector(`#roster-list input[data-member="${record.id}"]`)?.closest('.roster-row')?.querySelector('.score');
    record.shown = plate?.textContent === record.want && row?.textContent === record.want;
    record.handled = performance.now() - record.start;
    void document.body.offsetHeight;
    record.ms = performance.now() - record.start;
    window.__clicks.push(record);
  });
}

async function openBoard(count) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
  const page = await context.newPage();
  const doc = { ...benchRoster(count), muted: false };
  await page.addInitScript((text) => localStorage.setItem('quilvane-v1', text), JSON.stringify(doc));
  await page.addInitScript(installClickProbe);
  await page.goto(server.url + '/');
  await page.waitForFunction(() => document.getElementById('title').textContent !== '');
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return { context, page };
}

async function clickFigure(page, index) {
  const box = await page.locator(`.character[data-scene-member="m${index}"]`).boundingBox();
  const before = await page.evaluate(() => window.__clicks.length);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 3);
  await page.waitForFunction((n) => window.__clicks.length > n && window.__clicks.at(-1).secondFrame !== undefined, before);
}

// One hit test at a figure, as the engine makes for each pointer event, with
// the layout clean: elementFromPoint at points that differ (the engine keeps
// the last two answers).
function hitTestMs(page) {
  return page.evaluate(() => {
    const box = document.querySelector('.character[data-scene-member="m3"]').getBoundingClientRect();
    const times = [];
    for (let round = 0; round < 20; round += 1) {
      void document.body.offsetHeight;
      const start = performance.now();
      for (let i = 0; i < 20; i += 1) document.elementFromPoint(box.x + box.width / 2 + i / 2, box.y + box.height / 3 + (i % 3));
      times.push((performance.now() - start) / 20);
    }
    return times.sort((a, b) => a - b)[10];
  });
}

let failed = false;
try {
  const load = () => loadavg().map((value) => value.toFixed(2)).join(' ');
  console.log(`award click benchmark (Chromium, sound on), ${clicks} clicks per size; load average ${load()}`);
  console.log('what (ms)                         Quilvane now   p95      goal   best peer (measured elsewhere)  verdict');
  const line = (what, now, p95, goal, peer) => {
    const met = now <= goal;
    if (!met) failed = true;
    console.log(`${what.padEnd(32)}  ${now.toFixed(2).padStart(11)}  ${p95 === null ? '     -' : p95.toFixed(2).padStart(6)}  `
      + `${String(goal).padStart(7)}  ${peer.padStart(30)}  ${met ? 'met' : 'MISSED'}`);
  };

  // The first audible award after a fresh load, five fresh loads.
  const firsts = [];
  for (let run = 0; run < 5; run += 1) {
    const { context, page } = await openBoard(8);
    await clickFigure(page, 1);
    const [record] = await page.evaluate(() => window.__clicks);
    if (!record.shown) throw new Error('the first award was not shown');
    firsts.push(record.secondFrame);
    await context.close();
  }

  for (const { members, goal, peer } of rows) {
    const { context, page } = await openBoard(members);
    const hitTest = await hitTestMs(page); // before any award's effects add their layers
    await clickFigure(page, 0); // the audio context is made here, untimed
    await page.evaluate(() => { window.__clicks.length = 0; window.__longest = 0; });
    for (let i = 0; i < clicks; i += 1) {
      await clickFigure(page, (i * 7 + 3) % Math.min(members, 50));
      await page.waitForTimeout(60);
    }
    const records = await page.evaluate(() => window.__clicks);
    if (records.some((record) => !record.shown)) throw new Error(`an award at ${members} members was not shown`);
    const s = summary(records.map((record) => record.ms));
    line(`${members} members: click -> shown`, s.median, s.p95, goal, peer);
    const part = (of) => summary(records.map(of)).median.toFixed(2);
    console.log(`  where it goes: ${part((r) => r.dispatched)} before the page's click handler (the input, hover and press, `
      + `each hit-tested), ${part((r) => r.handled - r.dispatched)} the handler, ${part((r) => r.ms - r.handled)} style and layout; `
      + `one hit test at a figure ${hitTest.toFixed(2)}`);
    if (members === 5000) {
      const longest = await page.evaluate(() => window.__longest);
      const met = longest <= longTaskGoal;
      if (!met) failed = true;
      console.log(`${'5000 members: longest task'.padEnd(32)}  ${longest.toFixed(2).padStart(11)}       -  `
        + `${String(longTaskGoal).padStart(7)}  ${'-'.padStart(30)}  ${met ? 'met' : 'MISSED'} (PerformanceObserver longtask, 0 = none over 50)`);
    }
    await context.close();
  }
  const f = summary(firsts);
  line('first award -> second frame', f.median, f.p95, firstGoal, firstPeer);
  console.log(`  (first award, each load: ${firsts.map((ms) => ms.toFixed(1)).join(', ')})`);
  console.log(`load average ${load()}`);
  console.log(failed ? 'FAIL: a goal was missed' : 'all goals met');
} finally {
  await browser.close();
  await server.close();
}
process.exitCode = failed ? 1 : 0;
