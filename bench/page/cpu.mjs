// Self time per function over a number of awards (CDP Profiler), to find
// where the award's script goes. Diagnostic.
//   node bench/page/cpu.mjs [members] [theme] [runs]
import { chromium } from '@playwright/test';
import { startPageServer } from '../../tests/page/fixtures.mjs';
import { benchRoster } from './board.mjs';
const count = Number(process.argv[2] ?? 50);
const mode = process.argv[3] ?? 'farm';
const runs = Number(process.argv[4] ?? 40);
const doc = benchRoster(count, mode);
const server = await startPageServer();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
try {
  const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript((text) => localStorage.setItem('quilvane-v1', text), JSON.stringify(doc));
  await page.goto(server.url + '/');
  await page.waitForFunction(() => document.getElementById('title').textContent !== '');
  const cdp = await context.newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 50 });
  await cdp.send('Profiler.start');
  await page.evaluate(async ({ runs, count }) => {
    const app = await import('/app.js');
    for (let i = 0; i < runs; i += 1) {
      app.addPoints(1, [`m${(i * 13) % count}`]);
      void document.body.offsetHeight;
      await new Promise((done) => setTimeout(done, 0));
    }
  }, { runs, count });
  const { profile } = await cdp.send('Profiler.stop');
  const dt = new Map();
  for (let i = 0; i < profile.samples.length; i += 1) {
    dt.set(profile.samples[i], (dt.get(profile.samples[i]) ?? 0) + (profile.timeDeltas[i] ?? 0));
  }
  const self = new Map();
  for (const n of profile.nodes) {
    const key = `${n.callFrame.functionName || '(anon)'}:${n.callFrame.lineNumber + 1} ${n.callFrame.url.split('/').pop()}`;
    self.set(key, (self.get(key) ?? 0) + (dt.get(n.id) ?? 0));
  }
  const rows = [...self].sort((a, b) => b[1] - a[1]).slice(0, 30);
  for (const [key, us] of rows) console.log((us / 1000 / runs).toFixed(2).padStart(8), 'ms/award', key);
} finally {
  await browser.close();
  await server.close();
}
