// The real window as the teacher sees it: the test build under its own Xvfb
// screen, driven through WebKitWebDriver (tests/e2e/webdriver.mjs), measured
// from outside the program.
//
// - Award click -> frame shown: a real pointer click (XTest) on a figure, timed
//   until the pixels of the score in that figure's nameplate on the X screen
//   have changed (the X server's Damage events, then the region read back), so
//   the frame counts only once it is on the screen; and, from the same click,
//   until the member's roster score has changed (the window draws the clicked
//   figure and its roster score in one frame). 8, 50 and 1000 members, farm;
//   the clicks come 250 ms apart, within the last award's effects, and then
//   at a classroom pace (clicks 2.5 s apart, each after the last award's
//   effects are taken off). And at 50 and 1000 members the whole class at
//   once: 全选, then a click on +1 in the action bar, timed until the first
//   and the last figure's scores and the roster's first and last scores in
//   view have changed on screen (every plot draws its effects at once).
// - When each award's sound starts, from the click event's time stamp to the
//   sound's start on the audio output's clock (bench/page/voice-probe.mjs),
//   for the awards at 8 members and for the first award of fresh starts.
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
import { installVoiceProbe, takeVoiceLatencies } from '../page/voice-probe.mjs';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const clicks = Number(process.argv[2] ?? 15);
const pacedClicks = 15;
const classAwards = 15;
const firstStarts = 3; // fresh starts whose first award is timed apart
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
// Figure and roster: median and 95th percentile, and how far apart the two
// may show; the whole class by its size; the sound's start after the click.
const GOALS = {
  latencyMs: 20, latencyP95Ms: 40, apartMs: 20, classMs: { 50: 50, 1000: 250 }, voiceMs: 30,
  effectsFps: 50, idleCpu: 10, peakPssMiB: 240,
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Of the figures measured; a click never shown is counted apart (NaN would
// make the sort's order undefined).
const quantile = (values, q) => {
  const sorted = values.filter((value) => !Number.isNaN(value)).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : NaN;
};
const summary = (values) => {
  const shown = values.filter((time) => !Number.isNaN(time));
  return { median: quantile(values, 0.5), p95: quantile(values, 0.95), max: Math.max(...shown), missed: values.length - shown.length };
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
// the click on +1 until the first and the last plot's scores on the stage and
// the first and the last roster score in view are on screen.
async function classAwardLatency(probe, board) {
  await board.app.click('#select-all');
  await sleep(2500);
  const regions = await board.app.execute(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height) };
    };
    const plates = [...document.querySelectorAll('#stage-content .character .nameplate b')];
    const list = document.getElementById('roster-list').getBoundingClientRect();
    const scores = [...document.querySelectorAll('#roster-list .roster-row .score')].filter((score) => {
      const r = score.getBoundingClientRect();
      return r.top >= list.top && r.bottom <= list.bottom;
    });
    const r = document.querySelector('button[data-points="1"]').getBoundingClientRect();
    return {
      button: { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) },
      boxes: [plates[0], plates.at(-1), scores[0], scores.at(-1)].map(box),
    };
  });
  const times = [];
  for (let i = 0; i < classAwards; i += 1) {
    const shown = await probeClick(probe, board, regions.button.x, regions.button.y, regions.boxes, 3000);
    times.push({ first: shown[0], last: Math.max(shown[0], shown[1]), roster: Math.max(shown[2], shown[3]) });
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
  const result = { key, label: setup.label, latency: {}, pacedLatency: {}, classAward: {}, themes: {}, peakPssMiB: 0 };
  if (setup.reducedMotion) {
    // GTK's setting is how a desktop asks for less motion; say so when this
    // engine does not pass it on to the page rather than print a default run.
    const board = await open(setup, 8, 'farm');
    const reduced = await board.app.execute(() => matchMedia('(prefers-reduced-motion: reduce)').matches).finally(() => close(board));
    if (!reduced) return { ...result, skipped: 'gtk-enable-animations=false did not reach the page (prefers-reduced-motion stays off)' };
  }
  // Per award: figure and roster, and how far apart they showed.
  const awardSummary = (times) => ({
    plate: summary(times.map((time) => time.plate)),
    roster: summary(times.map((time) => time.roster)),
    apart: summary(times.map((time) => Math.abs(time.roster - time.plate))),
  });
  for (const count of [8, 50, 1000]) {
    const board = await open(setup, count, 'farm');
    try {
      await sleep(1500);
      if (count === 8) await board.app.execute(installVoiceProbe);
      const members = await clickable(board, count);
      const times = [];
      for (let i = 0; i < clicks; i += 1) {
        times.push(await clickLatency(probe, board, `m${(i * 3) % members}`));
        result.peakPssMiB = Math.max(result.peakPssMiB, treePssKiB(board.pid) / 1024);
        await sleep(250);
      }
      if (count === 8) {
        result.firstAward = times[0];
        await sleep(300); // the last sound's output clock is read 150 ms after its start
        result.voices = await board.app.execute(takeVoiceLatencies, leadMs('farm'));
      }
      result.latency[count] = awardSummary(times);
      // At a classroom pace: each award's effects are over and taken off
      // (after 2 s) before the next click, which the clicks above never wait for.
      const paced = [];
      for (let i = 0; i < pacedClicks; i += 1) {
        await sleep(2500);
        paced.push(await clickLatency(probe, board, `m${(i * 3 + 1) % members}`));
      }
      result.pacedLatency[count] = awardSummary(paced);
      if (count !== 8) {
        const times = await classAwardLatency(probe, board);
        result.classAward[count] = {
          first: summary(times.map((time) => time.first)),
          last: summary(times.map((time) => time.last)),
          roster: summary(times.map((time) => time.roster)),
        };
        result.peakPssMiB = Math.max(result.peakPssMiB, treePssKiB(board.pid) / 1024);
      }
    } finally {
      await close(board);
    }
  }
  // The first award of a start opens the audio output: a few fresh starts.
  result.firstStarts = [];
  for (let i = 0; i < firstStarts; i += 1) {
    const board = await open(setup, 8, 'farm');
    try {
      await sleep(1500);
      await board.app.execute(installVoiceProbe);
      const shown = await clickLatency(probe, board, 'm1');
      await sleep(300);
      const [voice] = await board.app.execute(takeVoiceLatencies, leadMs('farm'));
      result.firstStarts.push({ ...shown, voice: voice ?? NaN });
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

// Where a theme's sound starts before its first voice, in ms (the farm's
// first voice begins 0.13 s into its sound: voiceTable in page/sounds.js).
const leadMsOf = { farm: 130 };
const leadMs = (mode) => leadMsOf[mode];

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
    const ms = (x) => `${x.median.toFixed(1)}/${x.p95.toFixed(1)}${x.missed ? ` (${x.missed} never shown)` : ''}`;
    console.log(`\n${result.label}: peak PSS ${result.peakPssMiB.toFixed(0)} MiB`);
    console.log('  award click -> new score on screen, ms median/p95    figure        roster        apart');
    for (const [what, table] of [['250 ms apart', result.latency], [`classroom pace (2.5 s apart)`, result.pacedLatency]]) {
      for (const n of [8, 50, 1000]) {
        const l = table[n];
        console.log(`  ${`${what}, ${n} members`.padEnd(46)}  ${ms(l.plate).padStart(12)}  ${ms(l.roster).padStart(12)}  ${ms(l.apart).padStart(11)}`);
      }
    }
    console.log(`  the whole class at once (全选, +1; ${classAwards} awards 2.5 s apart), ms median/p95:`);
    for (const n of [50, 1000]) {
      const c = result.classAward[n];
      console.log(`    ${String(n).padStart(4)} members: first figure ${ms(c.first)}, last figure ${ms(c.last)}, roster ${ms(c.roster)}`);
    }
    const voices = result.voices.filter((v) => v !== null);
    const later = summary(voices.slice(1));
    console.log(`  click -> the sound's start on the output clock, 8 members: later awards median/p95/max ${later.median.toFixed(1)}/${later.p95.toFixed(1)}/${later.max.toFixed(1)} ms`
      + ` (${voices.length} of ${result.voices.length} measured)`);
    console.log(`  the first award of a start (it opens the audio output), ${result.firstStarts.length} starts:`
      + ` figure ${result.firstStarts.map((f) => f.plate.toFixed(1)).join(', ')} ms; roster ${result.firstStarts.map((f) => f.roster.toFixed(1)).join(', ')} ms;`
      + ` sound ${result.firstStarts.map((f) => f.voice.toFixed(1)).join(', ')} ms`);
    console.log('  theme     idle fps  idle CPU %  effects fps  effects CPU %  idle CPU % after the sound');
    for (const [mode, t] of Object.entries(result.themes)) {
      console.log(`  ${mode.padEnd(8)}  ${t.idleFps.toFixed(1).padStart(8)}  ${t.idleCpu.toFixed(1).padStart(10)}  `
        + `${t.effectsFps.toFixed(1).padStart(11)}  ${t.effectsCpu.toFixed(1).padStart(13)}  ${t.afterSoundCpu.toFixed(1).padStart(8)}`);
    }
  }
  // The goals hold for the set-up the program uses (the first measured).
  const own = results[0];
  const misses = [];
  const over = (what, value, goal) => {
    if (!(value <= goal)) misses.push(`${what} ${Number.isNaN(value) ? 'never' : value.toFixed(1)} ms > ${goal}`);
  };
  for (const [pace, table] of [['250 ms apart', own.latency], ['at a classroom pace', own.pacedLatency]]) {
    for (const n of [8, 50, 1000]) {
      const l = table[n];
      for (const part of ['plate', 'roster']) {
        const what = `${part === 'plate' ? 'figure' : 'roster'} at ${n} members ${pace}`;
        over(`${what}: median`, l[part].median, GOALS.latencyMs);
        over(`${what}: p95`, l[part].p95, GOALS.latencyP95Ms);
        if (l[part].missed) misses.push(`${l[part].missed} awards ${what} never shown`);
      }
      over(`figure and roster apart at ${n} members ${pace}: p95`, l.apart.p95, GOALS.apartMs);
    }
  }
  for (const n of [50, 1000]) {
    const c = own.classAward[n];
    over(`the whole class at ${n} members, last figure: median`, c.last.median, GOALS.classMs[n]);
    over(`the whole class at ${n} members, roster: median`, c.roster.median, GOALS.classMs[n]);
  }
  const voices = own.voices.slice(1);
  over('later awards\' sound start: p95', summary(voices.map((v) => v ?? NaN)).p95, GOALS.voiceMs);
  for (const first of own.firstStarts) over('a start\'s first award, its sound', first.voice, GOALS.voiceMs);
  for (const [mode, t] of Object.entries(own.themes)) {
    if (!(t.effectsFps >= GOALS.effectsFps)) misses.push(`${mode} effects ${t.effectsFps.toFixed(1)} fps < ${GOALS.effectsFps}`);
    if (!(t.idleCpu <= GOALS.idleCpu)) misses.push(`${mode} idle CPU ${t.idleCpu.toFixed(1)} % > ${GOALS.idleCpu}`);
    if (!(t.afterSoundCpu <= GOALS.idleCpu)) misses.push(`${mode} idle CPU after the sound ${t.afterSoundCpu.toFixed(1)} % > ${GOALS.idleCpu}`);
  }
  if (!(own.peakPssMiB <= GOALS.peakPssMiB)) misses.push(`peak PSS ${own.peakPssMiB.toFixed(0)} MiB > ${GOALS.peakPssMiB}`);
  console.log(`\ngoals for ${own.label}: figure and roster <= ${GOALS.latencyMs} ms median and <= ${GOALS.latencyP95Ms} p95 at 8, 50`
    + ` and 1000 members, both paces, at most ${GOALS.apartMs} ms apart (p95); the whole class <= ${GOALS.classMs[50]} ms at 50 members`
    + ` and <= ${GOALS.classMs[1000]} at 1000 (median); every sound <= ${GOALS.voiceMs} ms after its click (p95, and each first award);`
    + ` effects >= ${GOALS.effectsFps} fps, idle <= ${GOALS.idleCpu} % of a core, peak PSS <= ${GOALS.peakPssMiB} MiB`);
  console.log(misses.length ? `FAIL: ${misses.join('; ')}` : 'all goals met');
  failed = misses.length > 0;
} finally {
  await fsp.rm(probeDir, { recursive: true, force: true });
}
process.exitCode = failed ? 1 : 0;
