// A performance trace of one award in Chromium: each style recalculation
// (elements styled, and what forced it), each layout (objects laid out) and the
// paint steps of the frame, in ms from the award's start. Diagnostic.
//   node bench/page/trace.mjs [members] [theme]
// SEL=1 CATS=disabled-by-default-blink.debug adds the slowest selectors of each recalculation.
// EXTRA_CSS="..." adds a style rule first.
import { chromium } from '@playwright/test';
import { startPageServer } from '../../tests/page/fixtures.mjs';
import { benchRoster } from './board.mjs';
const count = Number(process.argv[2] ?? 50);
const mode = process.argv[3] ?? 'farm';
const doc = benchRoster(count, mode);
const server = await startPageServer(process.env.PAGE_ROOT);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
const page = await context.newPage();
await page.addInitScript((text) => localStorage.setItem('quilvane-v1', text), JSON.stringify(doc));
await page.goto(server.url + '/');
if (process.env.EXTRA_CSS) await page.addStyleTag({ content: process.env.EXTRA_CSS });
await page.waitForFunction(() => document.getElementById('title').textContent !== '');
const award = (i) => page.evaluate(async ({ i, count }) => {
  const app = await import('/app.js');
  performance.mark('a-start');
  app.addPoints(1, [`m${(i * 13) % count}`]);
  performance.mark('a-script');
  void document.body.offsetHeight;
  performance.mark('a-end');
}, { i, count });
for (let i = 0; i < 5; i += 1) await award(i);
await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing', ...(process.env.CATS ? process.env.CATS.split(',') : [])] });
await award(7);
const trace = JSON.parse((await browser.stopTracing()).toString());
const ev = trace.traceEvents;
const main = new Set(ev.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
const on = ev.filter((e) => main.has(`${e.pid}:${e.tid}`));
const t0 = on.find((e) => e.name === 'a-start').ts;
for (const e of on) {
  if (!['UpdateLayoutTree', 'Layout', 'RecalculateStyles', 'ParseAuthorStyleSheet', 'a-start', 'a-script', 'a-end', 'UpdateLayerTree', 'PrePaint', 'Paint', 'Layerize', 'SelectorStats'].includes(e.name)) continue;
  if (e.ts < t0) continue;
  const d = e.args?.data ?? e.args?.beginData ?? {};
  const st = (e.args?.beginData?.stackTrace ?? d.stackTrace ?? []).slice(0, 3).map((f) => `${f.functionName}:${f.lineNumber}`).join(' < ');
  console.log(((e.ts - t0) / 1000).toFixed(2).padStart(8), e.name.padEnd(18), e.dur ? (e.dur / 1000).toFixed(2) : '', JSON.stringify({ el: d.elementCount ?? e.args?.elementCount, dirty: d.dirtyObjects, total: d.totalObjects, partial: d.partialLayout }), st);
  if (e.name === 'SelectorStats' && process.env.SEL && e.args?.selector_stats) {
    const rows = e.args.selector_stats.selector_timings.sort((a, b) => b['elapsed (us)'] - a['elapsed (us)']).slice(0, 25);
    for (const r of rows) console.log('   ', r['elapsed (us)'], r.match_attempts, r.match_count, r.fast_reject_count, r.selector);
  }
}
await browser.close(); await server.close();
