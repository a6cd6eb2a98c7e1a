// Start-up, memory and save benchmark of the real program under Xvfb.
//
// 1. Start -> first redraw done: 10 cold starts of Quilvane (fresh folder and
//    web profile each time) interleaved with 10 of Chromium opening the same
//    page files in browser mode (fresh profile each time). Both pages carry the
//    same probe (host/shell/gtk/render_probe.js) that logs the time when the
//    body first gets data-view; the start time is taken just before spawning.
// 2. Peak PSS of Quilvane's process tree (host, web and network processes),
//    sampled every 20 ms from the start until 2 s after the first redraw, and
//    then the tree's distinct resident pages (not lowered by other programs),
//    broken down by process and by library; and the same for the engine alone
//    (engine_floor.c: the same window settings, a one-line page), so that the
//    board's own share shows. Then the same resident figure before and after
//    every theme has been shown, once the web process has given memory back.
// 3. Save round trip: 200 saves of a 3 x 40 roster through the real bridge
//    from the page, against the bare store UPDATE with the same pragmas on the
//    same file system, in turns, the bare side both paced like the page's saves
//    and back to back; then 30 saves 250 ms apart on each side. The page's
//    clock counts whole milliseconds in this engine, so the bridge side is best
//    read from its mean.
//
// Needs a test build (probe and automation): QUILVANE_BINARY or build/test/host/quilvane.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { binaryPath, launchDesktop, makeFolder, startScreen } from '../../tests/e2e/webdriver.mjs';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const RUNS = 10;
const SAVES = 200;
const IDLE_SAVES = 30;
const IDLE_MS = 250;
const probe = fs.readFileSync(path.join(repo, 'host/shell/gtk/render_probe.js'), 'utf8');
const PROBE_LINE = /quilvane:first-render (\d+) navigation (\d+)/;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const mean = (values) => values.reduce((sum, v) => sum + v, 0) / values.length;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every goal missed, by name; any of them makes the run exit non-zero.
const missed = [];
const verdict = (met, goal) => {
  if (!met) missed.push(goal);
  return met ? 'met' : 'MISSED';
};

// The C helpers (engine_floor.c, sqlite_update.c) are the CMake targets of
// bench/startup (-DQUILVANE_BENCH=ON), built once a run in a folder of their own.
const HELPERS_BUILD = path.join(repo, 'build/bench-startup');
let helpersBuilt;
async function benchHelper(target) {
  helpersBuilt ??= (async () => {
    await run('cmake', ['-S', repo, '-B', HELPERS_BUILD, '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
      '-DQUILVANE_BENCH=ON', '-DQUILVANE_TESTS=OFF']);
    await run('cmake', ['--build', HELPERS_BUILD, '--target', 'quilvane_engine_floor', 'quilvane_sqlite_update']);
  })();
  await helpersBuilt;
  return path.join(HELPERS_BUILD, 'bench/startup', target);
}

// ---- process tree memory ----

function children() {
  const byParent = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!byParent.has(parent)) byParent.set(parent, []);
      byParent.get(parent).push(Number(entry));
    } catch {}
  }
  return byParent;
}

function treePssKiB(root) {
  const byParent = children();
  let total = 0;
  const pending = [root];
  while (pending.length) {
    const pid = pending.pop();
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {}
    pending.push(...(byParent.get(pid) ?? []));
  }
  return total;
}

// Resident memory of the tree as if nothing else ran: every distinct physical
// page mapped by any of its processes counted once (from /proc/PID/pagemap,
// which gives page frame numbers to root). Unlike PSS it does not fall when
// other programs map the same libraries, and it counts the shared ones in full,
// so it is the figure's upper bound. Slow (about a second): taken once a run.
// Each page is also charged to the first mapping that maps it (host first),
// for a breakdown by library or kind of memory; and each process's own PSS
// ("host", "web", "network") is summed on the way.
function treeResidentAlone(root) {
  const byParent = children();
  const frames = new Set();
  const byProcess = new Map();
  const byMapping = new Map();
  const add = (map, key, kib) => map.set(key, (map.get(key) ?? 0) + kib);
  const pending = [root];
  while (pending.length) {
    const pid = pending.shift();
    pending.push(...(byParent.get(pid) ?? []));
    let smaps;
    let fd;
    let role;
    try {
      smaps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
      fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
      const comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8');
      role = pid === root ? 'host' : comm.startsWith('WebKitWebProces') ? 'web' : comm.startsWith('WebKitNetwork') ? 'network' : comm.trim();
    } catch {
      continue;
    }
    try {
      let start = 0;
      let end = 0;
      let name = '';
      for (const line of smaps.split('\n')) {
        const range = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
        if (range) {
          start = parseInt(range[1], 16);
          end = parseInt(range[2], 16);
          name = mappingName(range[3]);
        } else if (line.startsWith('Rss:') && !/^Rss:\s+0 /.test(line)) {
          const pages = (end - start) / 4096;
          const entries = Buffer.alloc(pages * 8);
          fs.readSync(fd, entries, 0, entries.length, (start / 4096) * 8);
          let fresh = 0;
          for (let i = 0; i < pages; i++) {
            const entry = entries.readBigUInt64LE(i * 8);
            if (!(entry >> 63n)) continue;  // not present
            const frame = entry & 0x7fffffffffffffn;
            if (frames.has(frame)) continue;
            frames.add(frame);
            fresh++;
          }
          add(byMapping, name, fresh * 4);
        } else if (line.startsWith('Pss:')) {
          add(byProcess, role, Number(/^Pss:\s+(\d+)/.exec(line)[1]));
        }
      }
    } finally {
      fs.closeSync(fd);
    }
  }
  return { kib: frames.size * 4, byProcess, byMapping };
}

// A library by its file name without version ("libLLVM-15"), the speech
// synthesis voices as one, anonymous memory and the heap as "anonymous".
function mappingName(field) {
  if (!field || field === '[heap]' || field.startsWith('[anon')) return 'anonymous';
  if (field.startsWith('[')) return field;
  const base = path.basename(field.replace(/ \(deleted\)$/, ''));
  if (base.startsWith('libflite')) return 'libflite (speech synthesis voices)';
  if (base.startsWith('SYSV')) return 'X shared memory (window frames)';
  return base.replace(/\.so[.\d]*$/, '');
}

// PSS splits shared library pages among every process mapping them, so other
// programs mapping the engine's or the GL driver's libraries (another WebKit
// program, another X server with Mesa) make ours look smaller. The screen this
// benchmark starts for itself is not counted: a user's display server maps the
// same driver.
const SHARED_LIBRARIES = /libwebkit2gtk|libLLVM/;

function foreignSharers(root) {
  const byParent = children();
  const ours = new Set([process.pid, ...(byParent.get(process.pid) ?? [])]);
  const pending = [root];
  while (pending.length) {
    const pid = pending.pop();
    ours.add(pid);
    pending.push(...(byParent.get(pid) ?? []));
  }
  const names = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || ours.has(Number(entry))) continue;
    try {
      if (SHARED_LIBRARIES.test(fs.readFileSync(`/proc/${entry}/maps`, 'utf8'))) {
        names.push(fs.readFileSync(`/proc/${entry}/comm`, 'utf8').trim());
      }
    } catch {}
  }
  return names;
}

// ---- one cold start ----

function waitForProbe(stream, timeoutMs) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`no first redraw within ${timeoutMs} ms:\n${text.slice(-2000)}`)), timeoutMs);
    stream.on('data', (chunk) => {
      text += chunk;
      const found = PROBE_LINE.exec(text);
      if (found) {
        clearTimeout(timer);
        resolve({ rendered: Number(found[1]), navigation: Number(found[2]) });
      }
    });
  });
}

async function killTree(child) {
  const byParent = children();
  const all = [];
  const pending = [child.pid];
  while (pending.length) {
    const pid = pending.pop();
    all.push(pid);
    pending.push(...(byParent.get(pid) ?? []));
  }
  for (const pid of all) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
  await new Promise((resolve) => (child.exitCode !== null || child.signalCode ? resolve() : child.on('exit', resolve)));
}

async function quilvaneStart(display) {
  const dir = await makeFolder();
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: path.join(dir, 'xdg/data'),
    XDG_CACHE_HOME: path.join(dir, 'xdg/cache'),
  };
  const started = Date.now();
  // Test builds copy the page's console to standard error.
  const child = spawn(path.join(dir, 'quilvane'), [], { cwd: dir, env, stdio: ['ignore', 'ignore', 'pipe'] });
  const sampler = samplePeakPss(child.pid);
  try {
    const { rendered, navigation } = await waitForProbe(child.stderr, 15000);
    await sleep(2000);  // the first save and anything the page does right after
    const foreign = foreignSharers(child.pid);
    const peakMiB = (await sampler.stop()) / 1024;
    const alone = treeResidentAlone(child.pid);
    return { ms: rendered - started, beforePage: navigation - started, peakMiB, foreign, aloneMiB: alone.kib / 1024, alone };
  } finally {
    await sampler.stop();
    await killTree(child);
    await fsp.rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

// The engine alone (engine_floor.c): the same window and drawing settings with a
// one-line page, measured like a start of the program.
const FLOOR_RUNS = 3;


async function engineFloorStart(display, tool) {
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'quilvane-bench-floor-'));
  const env = { ...process.env, DISPLAY: display, XDG_DATA_HOME: path.join(dir, 'data'), XDG_CACHE_HOME: path.join(dir, 'cache') };
  const child = spawn(tool, [], { cwd: dir, env, stdio: ['ignore', 'pipe', 'ignore'] });
  const sampler = samplePeakPss(child.pid);
  try {
    await new Promise((resolve, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error('the engine floor page did not load within 15 s')), 15000);
      child.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('engine-floor:loaded')) {
          clearTimeout(timer);
          resolve();
        }
      });
    });
    await sleep(2000);
    const peakMiB = (await sampler.stop()) / 1024;
    return { peakMiB, aloneMiB: treeResidentAlone(child.pid).kib / 1024 };
  } finally {
    await sampler.stop();
    await killTree(child);
    await fsp.rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

// Samples the PSS of a process tree every 20 ms until stopped; stop() gives the peak in KiB.
function samplePeakPss(pid) {
  let peak = 0;
  let sampling = true;
  const loop = (async () => {
    while (sampling) {
      peak = Math.max(peak, treePssKiB(pid));
      await sleep(20);
    }
  })();
  return {
    async stop() {
      sampling = false;
      await loop;
      return peak;
    },
  };
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.jpg': 'image/jpeg', '.png': 'image/png', '.svg': 'image/svg+xml' };

// The page files as a browser would get them, with the probe first in the head.
function pageServer() {
  const root = path.join(repo, 'page');
  const server = http.createServer((request, response) => {
    const route = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, route === '/' ? 'index.html' : route);
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(file);
    if (file.endsWith('index.html')) {
      body = Buffer.from(body.toString('utf8').replace('<head>', `<head><script>${probe}</script>`));
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' }).end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function chromiumStart(display, url) {
  const profile = await fsp.mkdtemp(path.join(os.tmpdir(), 'quilvane-bench-chromium-'));
  const args = [
    // Chromium refuses to start as root with its sandbox on.
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    `--user-data-dir=${profile}`, '--window-size=1280,820', '--enable-logging=stderr', '--v=0', `--app=${url}`,
  ];
  const started = Date.now();
  const child = spawn('/usr/bin/chromium', args, { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'] });
  const sampler = samplePeakPss(child.pid);
  try {
    const { rendered, navigation } = await waitForProbe(child.stderr, 15000);
    await sleep(2000);
    return { ms: rendered - started, beforePage: navigation - started, peakMiB: (await sampler.stop()) / 1024 };
  } finally {
    await sampler.stop();
    await killTree(child);
    await fsp.rm(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

// ---- saves ----

function roster(classes, members) {
  const list = Array.from({ length: classes }, (_, c) => ({
    id: `class-${c}`,
    name: `${c + 1} 班`,
    members: Array.from({ length: members }, (_, m) => ({ id: `m-${c}-${m}`, name: `成员 ${c}-${m}`, score: (m * 7) % 40 })),
  }));
  return { members: null, classes: list, activeClassId: 'class-0', mode: 'farm', muted: false };
}

// The sides run in turns of 50 so that a busy machine weighs on them alike,
// on the program's own database file while the page waits (each page turn
// starts by loading the revision): a journal created and deleted on every
// write costs what the file system makes it cost in that folder. The bare
// UPDATE runs twice per turn: back to back (hot), and paced so that its
// updates start as far apart as the page's saves of the turn before did; the
// paced run is the fair floor, since the store also idles between saves.
async function saves() {
  const TURN = 50;
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'quilvane-bench-sqlite-'));
  const app = await launchDesktop();
  try {
    const tool = await benchHelper('quilvane_sqlite_update');
    const payload = path.join(dir, 'payload.json');
    await fsp.writeFile(payload, JSON.stringify(roster(3, 40)));
    await app.waitForRevision(1);
    const bridge = [];
    const hot = [];
    const paced = [];
    const loads = [];
    let revision = 0;
    const bare = async (count, interval) => {
      const args = [app.dbPath, payload, String(count), String(revision)];
      if (interval) args.push(interval.toFixed(3));
      const { stdout } = await run(tool, args);
      revision += count;
      return stdout.trim().split('\n').map(Number);
    };
    for (let done = 0; done < SAVES; done += TURN) {
      const turn = await app.evaluate(async (document, count) => {
        let { revision } = await window.quilvaneShell.call('main.Desktop.Load');
        const times = [];
        for (let i = 0; i < count; i++) {
          document.classes[0].members[0].score = revision;
          const start = performance.now();
          revision = await window.quilvaneShell.call('main.Desktop.Save', document, revision);
          times.push(performance.now() - start);
        }
        // The same round trip without the disk: Load reads the row back.
        const reads = [];
        for (let i = 0; i < count; i++) {
          const start = performance.now();
          await window.quilvaneShell.call('main.Desktop.Load');
          reads.push(performance.now() - start);
        }
        return { times, reads, revision };
      }, roster(3, 40), TURN);
      ({ revision } = turn);
      bridge.push(...turn.times);
      loads.push(...turn.reads);
      hot.push(...(await bare(TURN, 0)));
      paced.push(...(await bare(TURN, mean(turn.times))));
    }
    // A teacher's saves come seconds apart, and a disk that has gone idle syncs
    // more slowly: both sides again, each save IDLE_MS after the last.
    const idle = await app.evaluate(async (document, count, gap) => {
      let { revision } = await window.quilvaneShell.call('main.Desktop.Load');
      const times = [];
      for (let i = 0; i < count; i++) {
        await new Promise((resolve) => setTimeout(resolve, gap));
        document.classes[0].members[0].score = revision;
        const start = performance.now();
        revision = await window.quilvaneShell.call('main.Desktop.Save', document, revision);
        times.push(performance.now() - start);
      }
      return { times, revision };
    }, roster(3, 40), IDLE_SAVES, IDLE_MS);
    ({ revision } = idle);
    const idleBare = await bare(IDLE_SAVES, IDLE_MS);
    return { bridge, hot, paced, loads, idleBridge: idle.times, idleBare };
  } finally {
    await app.cleanup();
    await fsp.rm(dir, { recursive: true, force: true });
  }
}

// ---- report ----

const format = (values) => `median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`;

async function reportStarts(display, url) {
  const quilvane = [];
  const chromium = [];
  await quilvaneStart(display);  // warm the page cache once for both, not counted
  await chromiumStart(display, url);
  for (let i = 0; i < RUNS; i++) {
    quilvane.push(await quilvaneStart(display));
    chromium.push(await chromiumStart(display, url));
  }
  const qMs = quilvane.map((r) => r.ms);
  const cMs = chromium.map((r) => r.ms);
  const qPeak = Math.max(...quilvane.map((r) => r.peakMiB));
  console.log(`start -> first redraw, ${RUNS} cold starts each (load now ${os.loadavg()[0].toFixed(2)}):`);
  const before = (runs) => median(runs.map((r) => r.beforePage)).toFixed(0);
  const startMet = verdict(median(qMs) <= 500 && median(qMs) <= median(cMs), 'start <= 500 ms and <= Chromium');
  console.log(`  Quilvane  ${format(qMs)}, of which ${before(quilvane)} ms before the page's navigation;` +
    ` goal <= 500 ms and <= Chromium: ${startMet}`);
  console.log(`  Chromium  ${format(cMs)}, of which ${before(chromium)} ms before the page's navigation`);
  const foreign = quilvane.map((r) => r.foreign).reduce((most, names) => (names.length > most.length ? names : most), []);
  console.log(`peak PSS, process tree: Quilvane ${qPeak.toFixed(0)} MiB (median of peaks ${median(quilvane.map((r) => r.peakMiB)).toFixed(0)}),` +
    ` goal <= 200 MiB: ${verdict(qPeak <= 200, 'peak PSS <= 200 MiB')};` +
    ` Chromium ${median(chromium.map((r) => r.peakMiB)).toFixed(0)} MiB`);
  if (foreign.length > 0) {
    console.log(`  (note: ${foreign.length} other processes shared the engine's or the GL driver's libraries` +
      ` (${[...new Set(foreign)].join(', ')}); they lower the PSS figure)`);
  }
  console.log(`resident alone (distinct pages of the tree, 2 s after the first redraw): Quilvane median` +
    ` ${median(quilvane.map((r) => r.aloneMiB)).toFixed(0)} MiB (max ${Math.max(...quilvane.map((r) => r.aloneMiB)).toFixed(0)})`);
  reportBreakdown(quilvane);
  const tool = await benchHelper('quilvane_engine_floor');
  const floors = [];
  for (let i = 0; i < FLOOR_RUNS; i++) floors.push(await engineFloorStart(display, tool));
  const floorAlone = median(floors.map((r) => r.aloneMiB));
  console.log(`the engine alone (same window and drawing settings, a one-line page, ${FLOOR_RUNS} starts): peak PSS median` +
    ` ${median(floors.map((r) => r.peakMiB)).toFixed(0)} MiB, resident alone median ${floorAlone.toFixed(0)} MiB;` +
    ` the board adds ${(median(quilvane.map((r) => r.aloneMiB)) - floorAlone).toFixed(0)} MiB to that`);
}

// What the median run is made of: each process's PSS, and the resident-alone
// figure by library (each page charged once).
function reportBreakdown(runs) {
  const sorted = [...runs].sort((a, b) => a.aloneMiB - b.aloneMiB);
  const { byProcess, byMapping } = sorted[(sorted.length - 1) >> 1].alone;
  const mib = (kib) => (kib / 1024).toFixed(1);
  const largest = (map, count) => [...map].sort((a, b) => b[1] - a[1]).slice(0, count);
  console.log(`  PSS by process (median run): ${largest(byProcess, 5).map(([name, kib]) => `${name} ${mib(kib)}`).join(', ')} MiB`);
  console.log(`  resident alone, largest parts: ${largest(byMapping, 10).map(([name, kib]) => `${name} ${mib(kib)}`).join(', ')} MiB`);
}

async function reportSaves() {
  const { bridge, hot, paced, loads, idleBridge, idleBare } = await saves();
  const line = (values) => `median ${median(values).toFixed(2)} ms, mean ${mean(values).toFixed(2)} ms`;
  console.log(`save of a 3 x 40 roster, ${SAVES} each (load now ${os.loadavg()[0].toFixed(2)}):`);
  console.log(`  through the bridge        ${line(bridge)}`);
  console.log(`  bare UPDATE, paced alike  ${line(paced)}; ratio (means) ${(mean(bridge) / mean(paced)).toFixed(2)}x,` +
    ` goal <= 2x: ${verdict(mean(bridge) / mean(paced) <= 2, 'save <= 2x the paced UPDATE')}`);
  console.log(`  bare UPDATE, back to back ${line(hot)}; ratio (means) ${(mean(bridge) / mean(hot)).toFixed(2)}x`);
  console.log(`  Load through the bridge   ${line(loads)} (the round trip without a disk write)`);
  console.log(`${IDLE_SAVES} saves each ${IDLE_MS} ms apart (an idle disk, as in use):`);
  console.log(`  through the bridge        ${line(idleBridge)}`);
  console.log(`  bare UPDATE               ${line(idleBare)}; ratio (means) ${(mean(idleBridge) / mean(idleBare)).toFixed(2)}x`);
}

// ---- memory in use ----

// A teacher switches themes: every theme shown twice, half a second each, then
// back to the first one, and the memory of the tree measured again once the web
// process has had time to give back what it no longer shows (it checks every
// 30 s).
const THEME_ROUNDS = 2;
const SETTLE_MS = 35000;

async function reportThemes() {
  const app = await launchDesktop();
  try {
    await app.waitForRevision(1);
    await sleep(1500);
    const pid = Number(fs.readFileSync(app.pidFile, 'utf8'));
    const before = treeResidentAlone(pid);
    const modes = await app.evaluate(() => [...document.querySelectorAll('.modes button[data-mode]')].map((b) => b.dataset.mode));
    for (let round = 0; round < THEME_ROUNDS; round++) {
      for (const mode of modes) {
        await app.evaluate((m) => document.querySelector(`.modes button[data-mode="${m}"]`).click(), mode);
        await sleep(500);
      }
    }
    await app.evaluate((m) => document.querySelector(`.modes button[data-mode="${m}"]`).click(), modes[0]);
    const shown = treeResidentAlone(pid);
    await sleep(SETTLE_MS);
    const settled = treeResidentAlone(pid);
    const mib = (figure) => (figure.kib / 1024).toFixed(0);
    const web = (figure) => ((figure.byProcess.get('web') ?? 0) / 1024).toFixed(0);
    console.log(`resident alone after showing all ${modes.length} themes ${THEME_ROUNDS} times: ${mib(before)} MiB before,` +
      ` ${mib(shown)} MiB right after, ${mib(settled)} MiB ${SETTLE_MS / 1000} s later` +
      ` (web process PSS ${web(before)}, ${web(shown)}, ${web(settled)} MiB)`);
  } finally {
    await app.cleanup();
  }
}

// `node run.mjs starts`, `node run.mjs themes` or `node run.mjs saves` runs one part alone.
const part = process.argv[2] ?? 'all';
const screen = await startScreen('1920x1080', false);
const server = await pageServer();
try {
  console.log(`binary: ${binaryPath()}; load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  if (part === 'all' || part === 'starts') await reportStarts(screen.display, `http://127.0.0.1:${server.address().port}/`);
  if (part === 'all' || part === 'themes') await reportThemes();
  if (part === 'all' || part === 'saves') await reportSaves();
} finally {
  server.close();
  screen.stop();
}
console.log(missed.length ? `FAIL: goal missed: ${missed.join('; ')}` : 'all goals met');
process.exitCode = missed.length ? 1 : 0;
