// A lesson's worth of awards in the real window: the program's memory while a
// teacher keeps awarding, and once the board is left alone again.
//
// One class of 8 members in the farm theme, sound on as the page starts; one
// real pointer click (xdotool) on a figure after another every GAP ms, round
// the members. Not a script's click through WebDriver: each such call leaves
// memory of the driver's own in the web process, about 200 KiB (measured),
// more than the award itself. Every 100 awards: PSS of the
// process tree and of the web process; after the last award, the same again
// after 30 s without input. Prints the web process's growth per award over
// the session. Goals: the tree's peak PSS stays <= 240 MiB, as in
// bench/window/run.mjs, through the whole session; and no growth over a
// lesson: the tree's PSS after the last award at most 5 MiB above its PSS
// after the 100th. Exits 1 when one is missed.
//
//   node bench/window/session.mjs [awards] [gap ms]   (default 1000 awards, 60 ms)
// QUILVANE_BINARY names the test build.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import { launchDesktop } from '../../tests/e2e/webdriver.mjs';
import { pssKiB, treePssKiB, webProcess } from './processes.mjs';

const awards = Number(process.argv[2] ?? 1000);
const gap = Number(process.argv[3] ?? 60);
const GOAL_PEAK_MIB = 240;
const GOAL_GROWTH_MIB = 5; // the tree, from the 100th award to the last
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const mib = (kib) => kib / 1024;

const members = Array.from({ length: 8 }, (_, i) => ({ id: `m${i}`, name: `成员${i + 1}`, score: (i * 7) % 40 }));
const state = { classes: [{ id: 'c', name: '一班', members }], activeClassId: 'c', mode: 'farm', muted: false };
const app = await launchDesktop({ seed: { revision: 1, state } });
let failed;
try {
  const host = Number(fs.readFileSync(app.pidFile, 'utf8'));
  const web = webProcess(host);
  await sleep(2500);
  const rows = [];
  let peak = 0;
  const measure = (label) => {
    const tree = mib(treePssKiB(host));
    peak = Math.max(peak, tree);
    rows.push({ label, tree, web: mib(pssKiB(web)) });
  };
  measure('start');
  // The web view fills the window, so viewport points are window points.
  const spots = await app.execute(() => [...document.querySelectorAll('.character .figure')].map((figure) => {
    const r = figure.getBoundingClientRect();
    return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
  }));
  const env = { ...process.env, DISPLAY: app.display };
  const window = await app.windowId();
  const click = ([x, y]) => execFileSync('xdotool', ['mousemove', '--window', window, String(x), String(y), 'click', '1'], { env });
  for (let i = 1; i <= awards; i += 1) {
    click(spots[i % 8]);
    await sleep(gap);
    if (i % 100 === 0 || i === awards) measure(`${i} awards`);
  }
  await sleep(30000);
  measure('30 s later');
  const shown = await app.execute(() => document.querySelector('.character[data-scene-member="m0"] .nameplate b').textContent);
  if (Number(shown) !== members[0].score + Math.floor(awards / 8)) throw new Error(`member m0 shows ${shown} points after ${awards} awards`);

  console.log(`award session: ${awards} figure awards ${gap} ms apart, 8 members, farm, sound on; load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  console.log('  when            tree PSS MiB   web process PSS MiB');
  for (const row of rows) console.log(`  ${row.label.padEnd(14)}  ${row.tree.toFixed(1).padStart(12)}  ${row.web.toFixed(1).padStart(20)}`);
  const first = rows.find((row) => row.label === '100 awards');
  const last = rows.at(-2);
  if (first && last !== first) {
    const perAward = ((last.web - first.web) * 1024) / (awards - 100);
    console.log(`  the web process grew ${perAward.toFixed(0)} KiB an award from the 100th to the last`);
  }
  const peakMet = peak <= GOAL_PEAK_MIB;
  console.log(`goal: peak PSS of the process tree <= ${GOAL_PEAK_MIB} MiB; peak ${peak.toFixed(0)} MiB: ${peakMet ? 'met' : 'FAIL'}`);
  const growth = first && last !== first ? last.tree - first.tree : NaN;
  const growthMet = growth <= GOAL_GROWTH_MIB;
  console.log(`goal: the tree's PSS after award ${awards} <= ${GOAL_GROWTH_MIB} MiB above its PSS after award 100;`
    + ` ${Number.isNaN(growth) ? 'not measured (fewer than 200 awards)' : `${growth.toFixed(1)} MiB`}: ${growthMet ? 'met' : 'FAIL'}`);
  failed = !peakMet || !growthMet;
} finally {
  await app.cleanup();
}
process.exitCode = failed ? 1 : 0;
