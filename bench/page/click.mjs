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
// And when each award's sound starts on the output's clock, from the click
// (bench/page/voice-probe.mjs), the first award of a fresh load included.
// The page before (`base ref`, default main, taken with git archive;
// BEFORE_ROOT=dir for a folder) and the page now are measured in turns in
// one run: the goal is no regression.
//   node bench/page/click.mjs [clicks] [base ref]        (default 30 per size, main)
// PAGE_ROOT=dir serves the page now from dir.
// Exits non-zero when a goal is missed.
import { chromium } from '@playwright/test';
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import { startPageServer, pageRoot } from '../../tests/page/fixtures.mjs';
import { beforePage, benchRoster, summary } from './board.mjs';
import { installVoiceProbe, takeVoiceLatencies } from './voice-probe.mjs';

const clicks = Number(process.argv[2] ?? 30);
const baseRef = process.argv[3] ?? 'main';
const sizes = [8, 50, 1000, 5000];
const ratioGoal = 1.1; // each median now <= this x the page before's, in the same run
const voiceGoal = 30; // ms from the click to its sound's start, every award
const farmLeadMs = 130; // the farm's first voice begins 0.13 s into its sound (page/sounds.js)
const loads = 5; // fresh loads for the first award

const servers = {
  before: await startPageServer(beforePage(baseRef)),
  now: await startPageServer(process.env.PAGE_ROOT ? resolve(process.env.PAGE_ROOT) : pageRoot),
};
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

async function openBoard(which, count) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
  const page = await context.newPage();
  const doc = { ...benchRoster(count), muted: false };
  await page.addInitScript((text) => localStorage.setItem('quilvane-v1', text), JSON.stringify(doc));
  await page.addInitScript(installClickProbe);
  await page.addInitScript(installVoiceProbe);
  await page.goto(servers[which].url + '/');
  await page.waitForFunction(() => document.getElementById('title').textContent !== '');
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return { context, page };
}

// `rest`: ms the pointer rests on the figure before the press, as a hand's
// does (bench/window's probe rests 300 ms).
async function clickFigure(page, index, rest = 0) {
  const box = await page.locator(`.character[data-scene-member="m${index}"]`).boundingBox();
  const before = await page.evaluate(() => window.__clicks.length);
  if (rest) {
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 3);
    await page.waitForTimeout(rest);
  }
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

// One page's figures at one size: the clicks' records, the hit test, the
// longest task and the sounds' starts.
async function measureSize(which, members) {
  const { context, page } = await openBoard(which, members);
  try {
    const hitTest = await hitTestMs(page); // before any award's effects add their layers
    await clickFigure(page, 0); // the audio context is made here, untimed
    await page.evaluate(() => { window.__clicks.length = 0; window.__longest = 0; });
    for (let i = 0; i < clicks; i += 1) {
      await clickFigure(page, (i * 7 + 3) % Math.min(members, 50));
      await page.waitForTimeout(60);
    }
    await page.waitForTimeout(300); // the last sound's output clock is read 150 ms after its start
    const records = await page.evaluate(() => window.__clicks);
    if (records.some((record) => !record.shown)) throw new Error(`an award at ${members} members was not shown (${which})`);
    const voices = (await page.evaluate(takeVoiceLatencies, farmLeadMs)).slice(1);
    return { records, hitTest, longest: await page.evaluate(() => window.__longest), voices };
  } finally {
    await context.close();
  }
}

// The first audible award after a fresh load: until its second frame, and
// its sound. The pointer comes to the figure and rests 300 ms first, as a
// hand's does: the page may prepare for the award meanwhile (the page now
// makes its audio context at the pointer's first move).
async function measureFirst(which) {
  const { context, page } = await openBoard(which, 8);
  try {
    await clickFigure(page, 1, 300);
    await page.waitForTimeout(300);
    const [record] = await page.evaluate(() => window.__clicks);
    if (!record.shown) throw new Error(`the first award was not shown (${which})`);
    const [voice] = await page.evaluate(takeVoiceLatencies, farmLeadMs);
    return { secondFrame: record.secondFrame, voice: voice ?? NaN };
  } finally {
    await context.close();
  }
}

const fixed = (value, digits = 2) => (Number.isNaN(value) ? 'none' : value.toFixed(digits));

let failed = false;
try {
  const load = () => loadavg().map((value) => value.toFixed(2)).join(' ');
  console.log(`award click benchmark (Chromium, sound on), ${clicks} clicks per size and page, two rounds in turns;`
    + ` before: ${process.env.BEFORE_ROOT ?? baseRef}; load average ${load()}`);
  console.log('what (ms, median/p95)              before          now     ratio  goal: now <= 1.10 x before');
  const guard = (what, before, now) => {
    const ratio = now.median / before.median;
    const met = ratio <= ratioGoal;
    if (!met) failed = true;
    console.log(`${what.padEnd(32)}  ${`${fixed(before.median)}/${fixed(before.p95)}`.padStart(12)}  `
      + `${`${fixed(now.median)}/${fixed(now.p95)}`.padStart(12)}  ${ratio.toFixed(2).padStart(5)}  ${met ? 'met' : 'MISSED'}`);
  };
  const voiceLine = (what, values) => {
    const measured = values.filter((value) => !Number.isNaN(value));
    const s = summary(measured);
    const met = measured.length === values.length && s.p95 <= voiceGoal;
    return { met, text: `${what}: median/p95 ${fixed(s.median, 1)}/${fixed(s.p95, 1)} ms (${measured.length} of ${values.length} measured)` };
  };

  const runs = { before: {}, now: {} };
  for (const members of sizes) {
    for (const which of ['before', 'now']) runs[which][members] = [];
    for (const order of [['before', 'now'], ['now', 'before']]) {
      for (const which of order) runs[which][members].push(await measureSize(which, members));
    }
    const of = (which) => {
      const measured = runs[which][members];
      const records = measured.flatMap((m) => m.records);
      return {
        records,
        click: summary(records.map((record) => record.ms)),
        hitTest: summary(measured.map((m) => m.hitTest)).median,
        longest: Math.max(...measured.map((m) => m.longest)),
        voices: measured.flatMap((m) => m.voices).map((v) => v ?? NaN),
      };
    };
    const before = of('before');
    const now = of('now');
    guard(`${members} members: click -> shown`, before.click, now.click);
    for (const [which, m] of [['before', before], ['now', now]]) {
      const part = (take) => summary(m.records.map(take)).median.toFixed(2);
      console.log(`  ${which.padEnd(6)} where it goes: ${part((r) => r.dispatched)} before the page's click handler (the input, hover and press, `
        + `each hit-tested), ${part((r) => r.handled - r.dispatched)} the handler, ${part((r) => r.ms - r.handled)} style and layout; `
        + `one hit test at a figure ${m.hitTest.toFixed(2)}`);
    }
    if (members === 5000) {
      const ratio = now.longest / Math.max(before.longest, 50);
      const met = ratio <= ratioGoal;
      if (!met) failed = true;
      console.log(`${'5000 members: longest task'.padEnd(32)}  ${before.longest.toFixed(2).padStart(12)}  ${now.longest.toFixed(2).padStart(12)}  `
        + `${ratio.toFixed(2).padStart(5)}  ${met ? 'met' : 'MISSED'} (PerformanceObserver longtask, 0 = none over 50; a ratio to 50 at least)`);
    }
    const voices = voiceLine(`  now: click -> its sound's start, later awards (goal p95 <= ${voiceGoal})`, now.voices);
    if (!voices.met) failed = true;
    console.log(`${voices.text} ${voices.met ? 'met' : 'MISSED'}; before: ${voiceLine('', before.voices).text.slice(2)}`);
  }

  const firsts = { before: [], now: [] };
  for (let run = 0; run < loads; run += 1) {
    for (const which of run % 2 ? ['now', 'before'] : ['before', 'now']) firsts[which].push(await measureFirst(which));
  }
  guard('first award -> second frame', summary(firsts.before.map((f) => f.secondFrame)), summary(firsts.now.map((f) => f.secondFrame)));
  for (const which of ['before', 'now']) {
    console.log(`  ${which.padEnd(6)} first award, each load: second frame ${firsts[which].map((f) => f.secondFrame.toFixed(1)).join(', ')};`
      + ` its sound ${firsts[which].map((f) => fixed(f.voice, 1)).join(', ')}`);
  }
  const first = voiceLine(`first award of a load: click -> its sound's start (goal every one <= ${voiceGoal})`, firsts.now.map((f) => f.voice));
  const everyFirst = first.met && firsts.now.every((f) => f.voice <= voiceGoal);
  if (!everyFirst) failed = true;
  console.log(`${first.text} ${everyFirst ? 'met' : 'MISSED'}`);
  console.log(`load average ${load()}`);
  console.log(failed ? 'FAIL: a goal was missed' : 'all goals met');
} finally {
  await browser.close();
  await servers.before.close();
  await servers.now.close();
}
process.exitCode = failed ? 1 : 0;
