// What the class record adds to an award: click-to-new-value (a click on a
// figure through its handler, the redraw and the style and layout of the new
// value) with 8, 50 and 1000 members, for the page before the record and the
// page now, in turns in one run. Browser mode; the page now starts with a full
// record of 20 000 entries (which the page before ignores), and its record
// write, 400 ms after an award, is not in the click. Goal: each median at most
// 10 % above the page before. Exits 1 when a goal is missed.
//   node bench/page/record-click.mjs [runs] [base ref]   (default 60 main)
//   BEFORE_ROOT=dir uses those page files as the page before instead of the ref's.
import { chromium } from '@playwright/test';
import { loadavg } from 'node:os';
import { startPageServer, pageRoot } from '../../tests/page/fixtures.mjs';
import { beforePage, benchRoster, summary } from './board.mjs';

const runs = Number(process.argv[2] ?? 60);
const baseRef = process.argv[3] ?? 'main';
const sizes = [8, 50, 1000];
const rounds = 3;   // each size alternates before / now this many times

const servers = { before: await startPageServer(beforePage(baseRef)), now: await startPageServer(pageRoot) };
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
let missed = false;

async function measure(which, count) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(({ roster, fill }) => {
    localStorage.setItem('quilvane-v1', JSON.stringify(roster));
    if (!fill) return;
    // A full record, written in the stored form of the page now.
    const who = roster.classes[0].members.map((m) => ['c', '一班', m.id, m.name]);
    const rows = Array.from({ length: 20000 }, (_, i) => [crypto.randomUUID(),
      new Date(Date.now() - (20000 - i) * 60000).toISOString().slice(0, 19) + '+00:00', i % who.length, 1, 'award', 0]);
    localStorage.setItem('quilvane-record-v1', JSON.stringify({ who, reasons: [''], rows }));
  }, { roster: benchRoster(count), fill: which === 'now' });
  await page.goto(servers[which].url + '/');
  await page.waitForFunction(() => document.getElementById('title').textContent !== '');
  const samples = await page.evaluate(async (runs) => {
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    const times = [];
    for (let i = 0; i < runs + 5; i += 1) {
      const id = `m${(i * 13) % 8}`;
      const figure = document.querySelector(`.character[data-scene-member="${id}"]`);
      const start = performance.now();
      figure.click();
      void document.body.offsetHeight;
      const end = performance.now();
      if (i >= 5) times.push(end - start);
      await frame();
    }
    return times;
  }, runs);
  await context.close();
  return samples;
}

try {
  const load = () => loadavg().map((value) => value.toFixed(2)).join(' ');
  console.log(`click-to-new-value, ${runs} clicks x ${rounds} rounds per size and page (ms); before: ${process.env.BEFORE_ROOT ?? baseRef}; load average ${load()}`);
  console.log('members  before-median  now-median  ratio  goal: now <= 1.10 x before');
  for (const count of sizes) {
    const all = { before: [], now: [] };
    for (let round = 0; round < rounds; round += 1) {
      for (const which of round % 2 ? ['now', 'before'] : ['before', 'now']) all[which].push(...await measure(which, count));
    }
    const before = summary(all.before).median;
    const now = summary(all.now).median;
    const ratio = now / before;
    if (ratio > 1.1) missed = true;
    console.log(`${String(count).padStart(7)}  ${before.toFixed(2).padStart(13)}  ${now.toFixed(2).padStart(10)}  ${ratio.toFixed(2).padStart(5)}  ${ratio <= 1.1 ? 'met' : 'MISSED'}`);
  }
  console.log(`load average ${load()}`);
} finally {
  await browser.close();
  await servers.before.close();
  await servers.now.close();
}
process.exit(missed ? 1 : 0);
