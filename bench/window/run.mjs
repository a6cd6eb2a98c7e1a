// The real window as the teacher sees it: the test build under its own Xvfb
// screen, driven through WebKitWebDriver (tests/e2e/webdriver.mjs), measured
// from outside the program.
//
// - Award click -> frame shown: a real pointer click (XTest) on a figure, timed
//   until the pixels of the score in that figure's nameplate on the X screen
//   have changed (the X server's Damage events, then the region read back), so
//   the frame counts only once it is on the screen; and, from the same click,
//   until the member's roster score has changed (the window draws the clicked
//   figure first and the panels a frame later). 8, 50 and 1000 members, farm;
//   the clicks come 250 ms apart, within the last award's effects. Then, at 8
//   and 50 members, the figure's score at a classroom pace (clicks 2.5 s
//   apart, each after the last award's effects are taken off), reported.
//   And at 50 members the whole class at once, reported: 全选, then a click
//   on +1 in the action bar, timed until the first and the last figure's
//   scores have changed on screen (every plot draws its effects at once).
// - Frames per second that reach the screen, idle and during an award's
//   effects (the 1.5 s after the click), and the web process's CPU over the
//   same time (/proc/PID/stat), in the farm, balloon and sky themes; and idle
//   CPU once the award sounds have ended (the audio context then sleeps).
// - Peak PSS of the program's process tree over the whole run.
// Every start gets a fresh folder, as the tests do, but all share one
// GStreamer registry, built by a warm-up start before the first measure: a
// machine keeps it in the user's cache once anything has played sound, while
// a start without it rebuilds it inside its first audible award (about 150 ms
// here). The first award of each start is shown apart: it opens the audio
// output.
// Each drawing set-up in turn: the hardware-acceleration policies (test builds
// read QUILVANE_ACCELERATION; QUILVANE_GL_DEFAULTS=1 keeps the engine's own GL
// set-up), and the chosen one with the page's motion reduced (GTK's
// gtk-enable-animations off, which the engine reports as prefers-reduced-motion).
//
//   node bench/window/run.mjs [clicks] [setups] [themes]   (default 15 clicks; themes
//       default farm,balloon,sky; setups
//       a comma list of: default, never, always, always-gl, on-demand-gl, reduced, before;
//       default all but before; the goals are checked against the first one listed)
// QUILVANE_BINARY names the test build. Exits non-zero when a goal is missed
// for the first set-up listed (by default the program's own).
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { binaryPath, launchDesktop } from '../../tests/e2e/webdriver.mjs';
import { cpuPercent, treePssKiB, webProcess } from './processes.mjs';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const clicks = Number(process.argv[2] ?? 15);
const pacedClicks = 8;
const classAwards = 5;
const SETUPS = {
  never: { label: 'never (compositor off)', env: { QUILVANE_ACCELERATION: 'never' } },
  always: { label: 'always, GL off', env: { QUILVANE_ACCELERATION: 'always' } },
  'always-gl': { label: 'always, engine GL', env: { QUILVANE_ACCELERATION: 'always', QUILVANE_GL_DEFAULTS: '1' } },
  'on-demand-gl': { label: 'on-demand, engine GL', env: { QUILVANE_ACCELERATION: 'on-demand', QUILVANE_GL_DEFAULTS: '1' } },
  reduced: { label: 'default, reduced motion (GTK gtk-enable-animations=false)', env: {}, reducedMotion: true },
  default: { label: 'program default', env: {} },
  // QUILVANE_BINARY_BEFORE: an earlier build, measured with its own default set-up in the same run.
  before: { label: 'earlier build (QUILVANE_BINARY_BEFORE), its default', env: {}, binary: process.env.QUILVANE_BINARY_BEFORE },
};
const chosen = (process.argv[3] ?? 'default,never,always,always-gl,on-demand-gl,reduced').split(',');
const themes = (process.argv[4] ?? 'farm,balloon,sky').split(',');
const GOALS = { latencyMs: 33, effectsFps: 50, idleCpu: 10, peakPssMiB: 240 };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Of the figures measured; a click never shown is counted apart (NaN would
// make the sort's order undefined).
const median = (values) => {
  const sorted = values.filter((value) => !Number.isNaN(value)).sort((a, b) => a - b);
  return sorted.length ? sorted[sorted.length >> 1] : NaN;
};

async function buildProbe() {
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'quilvane-xprobe-'));
  const tool = path.join(dir, 'xprobe');
  await run('cc', ['-O2', '-o', tool, path.join(here, 'xprobe.c'), '-lX11', '-lXdamage', '-lXtst', '-lXfixes']);
  return { tool, dir };
}

function roster(count, mode) {
  const members = Array.from({ length: count }, (_, i) => ({ id: `m${i}`, name: `成员${i + 1}`, score: (i * 7) % 40 }));
  return { classes: [{ id: 'c', name: '一班', members }], activeClassId: 'c', mode, muted: false };
}

// ---- one start of the window ----

let gstRegistry = null;

async function open(setup, count, mode) {
  const saved = { ...process.env };
  Object.assign(process.env, setup.env, gstRegistry ? { GST_REGISTRY: gstRegistry } : {});
  let config = null;
  if (setup.reducedMotion) {
    config = await fsp.mkdtemp(path.join(os.tmpdir(), 'quilvane-gtk-config-'));
    await fsp.mkdir(path.join(config, 'gtk-3.0'));
    await fsp.writeFile(path.join(config, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-enable-animations=false\n');
    process.env.XDG_CONFIG_HOME = config;
  }
  try {
    const app = await launchDesktop({ seed: { revision: 1, state: roster(count, mode) }, binary: setup.binary });
    const pid = Number(fs.readFileSync(app.pidFile, 'utf8'));
    const env = { ...process.env, DISPLAY: app.display };
    return { app, pid, env, window: await app.windowId(), config };
  } finally {
    for (const key of Object.keys(process.env)) if (!(key in saved)) delete process.env[key];
    Object.assign(process.env, saved);
  }
}

async function close(board) {
  await board.app.cleanup();
  if (board.config) await fsp.rm(board.config, { recursive: true, force: true });
}

// Viewport rectangles of a member's figure, of the score on its nameplate and
// of its roster score (the web view fills the window, so they are window
// coordinates too).
function targets(board, id) {
  return board.app.execute((id) => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height) };
    };
    const figure = document.querySelector(`.character[data-scene-member="${id}"]`);
    const plate = figure?.querySelector('.nameplate b');
    const score = document.querySelector(`#roster-list input[data-member="${id}"]`)?.closest('.roster-row')?.querySelector('.score');
    return plate && score ? { figure: box(figure), plate: box(plate), score: box(score) } : null;
  }, id);
}

// The members clicked: at most 8, among those whose roster score is on screen
// (a score scrolled out of the roster list changes no pixel).
async function clickable(board, count) {
  const shown = await board.app.execute(() => {
    const list = document.getElementById('roster-list').getBoundingClientRect();
    return [...document.querySelectorAll('#roster-list .roster-row')].filter((row) => {
      const r = row.querySelector('.score').getBoundingClientRect();
      return r.top >= list.top && r.bottom <= list.bottom;
    }).length;
  });
  return Math.max(1, Math.min(count, 8, shown));
}

// An XTest click at x,y through the probe: for each region (a box of
// targets()), the milliseconds until its pixels changed, NaN for one that
// did not within timeoutMs.
async function probeClick(probe, board, x, y, regions, timeoutMs) {
  const box = (r) => [r.x, r.y, Math.max(1, r.w), Math.max(1, r.h)].map(String);
  const [firstBox, ...others] = regions.map(box);
  const { stdout } = await run(probe, ['click', board.window, String(x), String(y),
    ...firstBox, String(timeoutMs), ...others.flat()], { env: board.env })
    .catch((error) => ({ stdout: error.stdout ?? '' }));
  const times = stdout.trim().split(' ');
  return regions.map((_, i) => (times[i] === undefined || times[i] === 'timeout' ? NaN : Number(times[i])));
}

// Milliseconds from the click to the figure's new score on screen, and to
// the roster's; NaN for one never shown.
async function clickLatency(probe, board, id) {
  const t = await targets(board, id);
  if (!t) throw new Error(`member ${id} is not on the stage and in the roster`);
  const [plate, roster] = await probeClick(probe, board, t.figure.x + (t.figure.w >> 1),
    t.figure.y + Math.round(t.figure.h / 3), [t.plate, t.score], 2000);
  return { plate, roster };
}

// The whole class at once, `classAwards` times 2.5 s apart: milliseconds from
// the click on +1 until the first and the last plot's scores are on screen.
async function classAwardLatency(probe, board, count) {
  await board.app.click('#select-all');
  await sleep(2500);
  const first = await targets(board, 'm0');
  const last = await targets(board, `m${count - 1}`);
  const button = await board.app.execute(() => {
    const r = document.querySelector('button[data-points="1"]').getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
  });
  const times = [];
  for (let i = 0; i < classAwards; i += 1) {
    const [firstShown, lastShown] = await probeClick(probe, board, button.x, button.y, [first.plate, last.plate], 3000);
    times.push({ first: firstShown, last: lastShown });
    await sleep(2500);
  }
  return times;
}

async function frames(probe, board, seconds, clickId) {
  const args = ['frames', board.window, String(seconds)];
  if (clickId) {
    const t = await targets(board, clickId);
    args.push('click', String(t.figure.x + (t.figure.w >> 1)), String(t.figure.y + Math.round(t.figure.h / 3)));
  }
  const { stdout } = await run(probe, args, { env: board.env });
  return Number(stdout);
}

async function measureSetup(probe, key) {
  const setup = SETUPS[key];
  const result = { key, label: setup.label, latency: {}, rosterLatency: {}, pacedLatency: {}, classAward: {}, themes: {}, peakPssMiB: 0 };
  if (setup.reducedMotion) {
    // GTK's setting is how a desktop asks for less motion; say so when this
    // engine does not pass it on to the page rather than print a default run.
    const board = await open(setup, 8, 'farm');
    const reduced = await board.app.execute(() => matchMedia('(prefers-reduced-motion: reduce)').matches).finally(() => close(board));
    if (!reduced) return { ...result, skipped: 'gtk-enable-animations=false did not reach the page (prefers-reduced-motion stays off)' };
  }
  for (const count of [8, 50, 1000]) {
    const board = await open(setup, count, 'farm');
    try {
      await sleep(1500);
      const members = await clickable(board, count);
      const times = [];
      for (let i = 0; i < clicks; i += 1) {
        times.push(await clickLatency(probe, board, `m${(i * 3) % members}`));
        result.peakPssMiB = Math.max(result.peakPssMiB, treePssKiB(board.pid) / 1024);
        await sleep(250);
      }
      const summary = (values) => {
        const shown = values.filter((time) => !Number.isNaN(time));
        return { median: median(values), max: Math.max(...shown), missed: values.length - shown.length };
      };
      if (count === 8) result.firstAward = times[0];
      result.latency[count] = summary(times.map((time) => time.plate));
      result.rosterLatency[count] = summary(times.map((time) => time.roster));
      if (count !== 1000) {
        // At a classroom pace: each award's effects are over and taken off
        // (after 2 s) before the next click, which the clicks above never wait for.
        const paced = [];
        for (let i = 0; i < pacedClicks; i += 1) {
          await sleep(2500);
          paced.push(await clickLatency(probe, board, `m${(i * 3 + 1) % members}`));
        }
        result.pacedLatency[count] = summary(paced.map((time) => time.plate));
      }
      if (count === 50) {
        const times = await classAwardLatency(probe, board, count);
        result.classAward = { first: summary(times.map((time) => time.first)), last: summary(times.map((time) => time.last)) };
        result.peakPssMiB = Math.max(result.peakPssMiB, treePssKiB(board.pid) / 1024);
      }
    } finally {
      await close(board);
    }
  }
  for (const mode of themes) {
    const board = await open(setup, 8, mode);
    try {
      // Builds that still draw the engine's overlay scrollbars show them
      // after the first redraw and fade them out over about 5 s, repainting
      // their strips at the display rate: idle starts after that.
      await sleep(6000);
      const web = webProcess(board.pid);
      let idleFps = 0;
      let effectsFps = 0;
      const idleCpu = await cpuPercent(web, async () => { idleFps = await frames(probe, board, 3); });
      const effectsCpu = await cpuPercent(web, async () => { effectsFps = await frames(probe, board, 1.5, 'm2'); });
      // The effects and the sound are over, and so are the notice's hide at
      // 7 s and (in such builds) the scrollbar fade that its relayout starts.
      await sleep(12500);
      const afterSoundCpu = await cpuPercent(web, () => sleep(3000));
      result.peakPssMiB = Math.max(result.peakPssMiB, treePssKiB(board.pid) / 1024);
      result.themes[mode] = { idleFps, effectsFps, idleCpu, effectsCpu, afterSoundCpu };
    } finally {
      await close(board);
    }
  }
  return result;
}

// One start and one audible award, so that the shared GStreamer registry exists.
async function warmUp() {
  const board = await open(SETUPS.default, 8, 'farm');
  try {
    await sleep(1500);
    await clickLatency(probe, board, 'm0');
  } finally {
    await close(board);
  }
}

const { tool: probe, dir: probeDir } = await buildProbe();
gstRegistry = path.join(probeDir, 'gstreamer-registry.bin');
let failed;
try {
  await warmUp();
  console.log(`window benchmark: ${binaryPath()}; ${clicks} clicks per size; load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  const results = [];
  for (const key of chosen) {
    const result = await measureSetup(probe, key);
    if (result.skipped) {
      console.log(`\n${result.label}: not measured: ${result.skipped}`);
      continue;
    }
    results.push(result);
    const lat = (l, n) => `${l[n].median.toFixed(1)} (max ${l[n].max.toFixed(0)}${l[n].missed ? `, ${l[n].missed} never shown` : ''})`;
    const sizes = (l) => `8 members ${lat(l, 8)}, 50 ${lat(l, 50)}, 1000 ${lat(l, 1000)}`;
    console.log(`\n${result.label}: award click -> the figure's new score on screen, median ms: ${sizes(result.latency)};`
      + ` peak PSS ${result.peakPssMiB.toFixed(0)} MiB`);
    console.log(`  the same click -> the roster's new score on screen, median ms: ${sizes(result.rosterLatency)}`);
    console.log(`  the figure's score at a classroom pace (${pacedClicks} clicks 2.5 s apart), median ms:`
      + ` 8 members ${lat(result.pacedLatency, 8)}, 50 ${lat(result.pacedLatency, 50)}`);
    console.log(`  the whole class at once (全选, +1; ${classAwards} awards 2.5 s apart), 50 members, median ms:`
      + ` first figure's score ${lat(result.classAward, 'first')}, last figure's ${lat(result.classAward, 'last')}`);
    console.log(`  the first award of a start, 8 members (it opens the audio output) -> figure ${result.firstAward.plate.toFixed(1)} ms,`
      + ` roster ${result.firstAward.roster.toFixed(1)} ms`);
    console.log('  theme     idle fps  idle CPU %  effects fps  effects CPU %  idle CPU % after the sound');
    for (const [mode, t] of Object.entries(result.themes)) {
      console.log(`  ${mode.padEnd(8)}  ${t.idleFps.toFixed(1).padStart(8)}  ${t.idleCpu.toFixed(1).padStart(10)}  `
        + `${t.effectsFps.toFixed(1).padStart(11)}  ${t.effectsCpu.toFixed(1).padStart(13)}  ${t.afterSoundCpu.toFixed(1).padStart(8)}`);
    }
  }
  // The goals hold for the set-up the program uses (the first measured).
  const own = results[0];
  const misses = [];
  for (const n of [8, 50]) if (!(own.latency[n].median <= GOALS.latencyMs)) misses.push(`award -> frame at ${n} members ${own.latency[n].median.toFixed(1)} ms > ${GOALS.latencyMs}`);
  for (const n of [8, 50, 1000]) {
    if (own.latency[n].missed) misses.push(`${own.latency[n].missed} awards at ${n} members never shown on the figure`);
    if (own.rosterLatency[n].missed) misses.push(`${own.rosterLatency[n].missed} awards at ${n} members never shown in the roster`);
  }
  for (const [mode, t] of Object.entries(own.themes)) {
    if (!(t.effectsFps >= GOALS.effectsFps)) misses.push(`${mode} effects ${t.effectsFps.toFixed(1)} fps < ${GOALS.effectsFps}`);
    if (!(t.idleCpu <= GOALS.idleCpu)) misses.push(`${mode} idle CPU ${t.idleCpu.toFixed(1)} % > ${GOALS.idleCpu}`);
    if (!(t.afterSoundCpu <= GOALS.idleCpu)) misses.push(`${mode} idle CPU after the sound ${t.afterSoundCpu.toFixed(1)} % > ${GOALS.idleCpu}`);
  }
  if (!(own.peakPssMiB <= GOALS.peakPssMiB)) misses.push(`peak PSS ${own.peakPssMiB.toFixed(0)} MiB > ${GOALS.peakPssMiB}`);
  console.log(`\ngoals for ${own.label}: award -> frame <= ${GOALS.latencyMs} ms at 8 and 50 members, effects >= ${GOALS.effectsFps} fps,`
    + ` idle <= ${GOALS.idleCpu} % of a core, peak PSS <= ${GOALS.peakPssMiB} MiB`);
  console.log(misses.length ? `FAIL: ${misses.join('; ')}` : 'all goals met');
  failed = misses.length > 0;
} finally {
  await fsp.rm(probeDir, { recursive: true, force: true });
}
process.exitCode = failed ? 1 : 0;
