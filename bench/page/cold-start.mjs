// A cold start of the page: from a fresh load (a new browser context, the
// files served without caching) until the stage's page of figures and the
// roster's rows are in the document, at 8, 50, 1000 and 5000 members, for the
// page before and the page now in turns. Beside it, when the last page module
// arrived (the fetch waterfall: every module a page imports is fetched only
// once the module that imports it has arrived, unless the entry document
// announces it). Goal: at 8 and 50 members the page now at most 0.65x the
// page before. Exits 1 when a goal is missed.
//   node bench/page/cold-start.mjs [loads] [base ref]   (default 10 main)
//   BEFORE_ROOT=dir uses those page files as the page before instead of the ref's.
import { chromium } from '@playwright/test';
import { loadavg } from 'node:os';
import { startPageServer, pageRoot } from '../../tests/page/fixtures.mjs';
import { beforePage, benchRoster, summary } from './board.mjs';

const loads = Number(process.argv[2] ?? 10);
const baseRef = process.argv[3] ?? 'main';
const sizes = [8, 50, 1000, 5000];
const goal = { 8: 0.65, 50: 0.65 };

const servers = { before: await startPageServer(beforePage(baseRef)), now: await startPageServer(pageRoot) };
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });

// One fresh load: ms from the navigation's start until both the stage's page
// and the roster's first rows are drawn, and until the last script arrived.
async function coldLoad(which, count) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(({ roster, figures }) => {
    localStorage.setItem('quilvane-v1', JSON.stringify(roster));
    const drawn = () => document.querySelectorAll('#stage-content .plot').length === figures
      && document.querySelector('#roster-list .roster-row') !== null;
    const observer = new MutationObserver(() => {
      if (!drawn()) return;
      window.__drawnAt = performance.now();
      observer.disconnect();
    });
    observer.observe(document, { childList: true, subtree: true });
  }, { roster: benchRoster(count), figures: Math.min(count, 50) });
  await page.goto(servers[which].url + '/');
  await page.waitForFunction(() => window.__drawnAt !== undefined);
  const times = await page.evaluate(() => ({
    drawn: window.__drawnAt,
    scripts: Math.max(...performance.getEntriesByType('resource')
      .filter((entry) => entry.name.endsWith('.js')).map((entry) => entry.responseEnd)),
  }));
  await context.close();
  return times;
}

let missed = false;
try {
  const load = () => loadavg().map((value) => value.toFixed(2)).join(' ');
  console.log(`cold start: ${loads} fresh loads of each page in turns per size (ms); load average ${load()}`);
  console.log('members   before-drawn  now-drawn  now/before   before-scripts  now-scripts   goal');
  for (const count of sizes) {
    const samples = { before: { drawn: [], scripts: [] }, now: { drawn: [], scripts: [] } };
    await coldLoad('before', count); // warm the server and the browser's process
    await coldLoad('now', count);
    for (let i = 0; i < loads; i += 1) {
      for (const which of ['before', 'now']) {
        const { drawn, scripts } = await coldLoad(which, count);
        samples[which].drawn.push(drawn);
        samples[which].scripts.push(scripts);
      }
    }
    const median = (list) => summary(list).median;
    const ratio = median(samples.now.drawn) / median(samples.before.drawn);
    const wanted = goal[count];
    const verdict = wanted === undefined ? '(reported)' : ratio <= wanted ? `<= ${wanted}x: met` : `<= ${wanted}x: MISSED`;
    if (wanted !== undefined && ratio > wanted) missed = true;
    console.log(`${String(count).padStart(7)}  ${median(samples.before.drawn).toFixed(1).padStart(13)}  ${median(samples.now.drawn).toFixed(1).padStart(9)}`
      + `  ${ratio.toFixed(2).padStart(10)}  ${median(samples.before.scripts).toFixed(1).padStart(15)}  ${median(samples.now.scripts).toFixed(1).padStart(11)}   ${verdict}`);
  }
  console.log(`load average after: ${load()}`);
} finally {
  await browser.close();
  await servers.before.close();
  await servers.now.close();
}
process.exit(missed ? 1 : 0);
