// Class size in the real window: how start-up and one award grow with the
// number of members in the active class, in the test build under Xvfb.
//
// For 1 000, 5 000 and 10 000 members (one class, stored before the start):
// - start: WebDriver session request -> the frame that shows the first redraw
//   (the render probe's console line), median of 3 starts;
// - award: a figure click run in the page -> the frame that shows the whole
//   award (a timer queued from the frame callback runs after that frame's
//   style, layout and paint), median of 15 awards 250 ms apart; painted in
//   software the window draws the clicked figure first and the roster panel
//   and action bar in the frame after, so the figure counts to that one (the
//   wait for it included);
// - award, stage hidden: the same with the stage section not displayed, so the
//   frame holds the award's script, the roster panel and the action bar but
//   not the stage's style, layout and paint.
// Goals: the cost grows no faster than the class (10 000 members cost at most
// 1.5x ten times what 1 000 do, above a fixed allowance), start at most 3 s and an
// award at most 50 ms at 10 000 members. Exits 1 when a goal is missed.
// The 50 ms award goal is checked against the award with the stage hidden: the
// window paints the stage in software, and that paint alone takes 50-200 ms on
// this machine at any class size (a stage page holds at most 50 members), so
// the full award figure says more about the stage's paint than about the class
// size. It is printed beside it and checked only for its growth with the class.
//
//   node bench/window/class-size.mjs [sizes...]     (QUILVANE_BINARY: a test build)
import { launchDesktop } from '../../tests/e2e/webdriver.mjs';
import { benchRoster, summary } from '../page/board.mjs';

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
const SIZES = sizes.length ? sizes : [1000, 5000, 10000];
const STARTS = 3;
const AWARDS = 15;
const PROBE_LINE = /quilvane:first-frame (\d+)/;
const GOALS = { startMs: 3000, awardMs: 50, perMemberGrowth: 1.5, allowanceMs: { start: 600, award: 8 } };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function oneStart(count) {
  const requested = Date.now();
  const app = await launchDesktop({ seed: { revision: 1, state: benchRoster(count) } });
  try {
    await app.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));
    const line = app.stderr().split('\n').map((text) => PROBE_LINE.exec(text)).find(Boolean);
    if (!line) throw new Error('no render probe line: is this a test build?');
    return { app, startMs: Number(line[1]) - requested };
  } catch (error) {
    await app.cleanup();
    throw error;
  }
}

async function awards(app, { stageHidden = false } = {}) {
  await app.execute((hidden) => { document.querySelector('.stage').style.display = hidden ? 'none' : ''; }, stageHidden);
  const timings = [];
  for (let i = 0; i < AWARDS; i += 1) {
    timings.push(await app.evaluate(async () => {
      const figure = document.querySelector('#stage-content [data-scene-member]');
      const started = performance.now();
      const panelsLater = document.documentElement.dataset.paint === 'software';
      figure.click();
      const afterFrame = (resolve) => requestAnimationFrame(() => setTimeout(resolve, 0));
      await new Promise((resolve) => (panelsLater ? requestAnimationFrame(() => afterFrame(resolve)) : afterFrame(resolve)));
      return performance.now() - started;
    }));
    await sleep(250);
  }
  await app.execute(() => { document.querySelector('.stage').style.display = ''; });
  return summary(timings).median;
}

const rows = [];
for (const count of SIZES) {
  const starts = [];
  let award = null;
  let rosterAward = null;
  for (let run = 0; run < STARTS; run += 1) {
    const { app, startMs } = await oneStart(count);
    starts.push(startMs);
    if (run === 0) {
      award = await awards(app);
      rosterAward = await awards(app, { stageHidden: true });
    }
    await app.cleanup();
  }
  rows.push({ count, startMs: summary(starts).median, awardMs: award, rosterAwardMs: rosterAward });
  console.log(`${String(count).padStart(6)} members  start ${String(Math.round(summary(starts).median)).padStart(5)} ms`
    + `  award ${award.toFixed(1).padStart(6)} ms  award, stage hidden ${rosterAward.toFixed(1).padStart(6)} ms`);
}

const failures = [];
const largest = rows.at(-1);
const smallest = rows[0];
if (largest.startMs > GOALS.startMs) failures.push(`start at ${largest.count}: ${largest.startMs} ms > ${GOALS.startMs} ms`);
if (largest.rosterAwardMs > GOALS.awardMs) {
  failures.push(`award with the stage hidden at ${largest.count}: ${largest.rosterAwardMs.toFixed(1)} ms > ${GOALS.awardMs} ms`);
}
if (rows.length > 1) {
  for (const [key, allowance] of [['startMs', GOALS.allowanceMs.start], ['awardMs', GOALS.allowanceMs.award]]) {
    // Linear growth: the larger class costs at most its size ratio times the
    // smaller one's figure (1.5x slack), plus a fixed allowance.
    const growth = Math.max(largest[key] - allowance, 0) / (smallest[key] * (largest.count / smallest.count));
    console.log(`${key === 'startMs' ? 'start' : 'award'} per member at ${largest.count} vs ${smallest.count}: ${growth.toFixed(2)}x (goal <= ${GOALS.perMemberGrowth}x)`);
    if (growth > GOALS.perMemberGrowth) failures.push(`${key} grows faster than the class (${growth.toFixed(2)}x per member)`);
  }
}
if (failures.length) {
  console.log(`goals missed:\n  ${failures.join('\n  ')}`);
  process.exit(1);
}
console.log('all goals met');
