// The real program in a real window under Xvfb: start-up, the folder it makes,
// the page booting through the real bridge, closing, fatal start-up errors,
// fullscreen events, and the window's refusals (other frames, navigation).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import http from 'node:http';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { launchDesktop, makeFolder, runBinary, startBinary, startScreen, waitFor } from './webdriver.mjs';
import { answerWith, mainWindow, programWindows, waitForDialog } from './x-windows.mjs';
import { heldHeights, statusLine, actionBar, recordAwardFrames } from '../page/painted-in-software.mjs';
import { barControls, cardFaults, faults, footerControls, measure } from '../page/screen-fit.mjs';

const run = promisify(execFile);
const DATED_LINE = /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} (.+)\n$/;

// The pid of the program's web process.
async function webProcessOf(app) {
  const host = Number(fs.readFileSync(app.pidFile, 'utf8'));
  const { stdout } = await run('pgrep', ['-P', String(host), '-f', 'WebKitWebProcess']);
  return Number(stdout.trim().split('\n')[0]);
}

describe('first and second start', () => {
  let dir;
  after(() => dir && fsp.rm(dir, { recursive: true, force: true }));

  test('a fresh folder gets data and the database; the page saves the sample roster once', async () => {
    const app = await launchDesktop();
    dir = app.dir;
    try {
      assert.equal(app.firstRender.failed, false, app.firstRender.subtitle);
      const data = fs.statSync(app.dataDir);
      assert.ok(data.isDirectory());
      assert.equal(data.mode & 0o777, 0o755);
      const row = await app.waitForRevision(1);
      assert.equal(row.revision, 1);
      assert.equal(row.state.classes?.[0]?.members?.length, 8, row.payload);

      assert.equal(await app.title(), 'Quilvane');
      const rect = await app.rect();
      assert.deepEqual([rect.width, rect.height], [1280, 820]);
      const shrunk = await app.session('POST', '/window/rect', { width: 300, height: 200 });
      assert.deepEqual([shrunk.width, shrunk.height], [650, 520], 'the minimum size holds');
      assert.equal(await app.close(), 0);
    } finally {
      await app.cleanup({ keep: true });
    }
  });

  test('a second start reuses the folder and the stored roster', async () => {
    const before = await fsp.stat(path.join(dir, 'data', 'quilvane.sqlite'));
    const app = await launchDesktop({ dir });
    try {
      assert.equal(app.firstRender.failed, false, app.firstRender.subtitle);
      assert.equal(await app.execute(() => window.quilvaneDesktop.snapshot.revision), 1);
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal((await app.row()).revision, 1, 'nothing is saved at a start that found a roster');
      assert.equal((await fsp.stat(app.dbPath)).ino, before.ino);
      assert.equal(await app.close(), 0);
    } finally {
      await app.cleanup({ keep: true });
    }
  });
});

describe('fatal start-up errors', () => {
  // Each case leaves the start unable to go on; the program must say why on one
  // dated line and end with status 1 before it opens any window.
  const cases = [
    {
      name: '"data" is a file',
      prepare: (dir) => fsp.writeFile(path.join(dir, 'data'), 'not a folder'),
      message: /^mkdir .*\/data: Not a directory$/,
    },
    {
      name: 'the database path is a folder',
      prepare: (dir) => fsp.mkdir(path.join(dir, 'data', 'quilvane.sqlite'), { recursive: true }),
      message: /./,
    },
    {
      // Root ignores permission bits, so the program runs as "nobody" there
      // (setpriv); any other user simply gets a read-only folder.
      name: 'the program folder cannot be written',
      prepare: async (dir) => {
        await fsp.chmod(dir, process.getuid() === 0 ? 0o755 : 0o555);
      },
      user: process.getuid() === 0 ? { uid: 65534, gid: 65534 } : undefined,
      message: /^mkdir .*\/data: Permission denied$/,
    },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const dir = await makeFolder();
      try {
        await c.prepare(dir);
        const { status, stderr } = await runBinary(dir, { display: '', user: c.user });
        assert.equal(status, 1, stderr);
        const line = DATED_LINE.exec(stderr);
        assert.ok(line, `one dated line expected, got ${JSON.stringify(stderr)}`);
        assert.match(line[1], c.message);
      } finally {
        await fsp.chmod(dir, 0o755);
        await fsp.rm(dir, { recursive: true, force: true });
      }
    });
  }
});

describe('fullscreen through the real window', () => {
  let app;
  before(async () => {
    app = await launchDesktop({ windowManager: true });
    await app.execute(() => {
      window.exitEvents = [];
      window.quilvaneShell.on('projection:exited', (event) => window.exitEvents.push(event));
    });
  });
  after(() => app?.cleanup());

  // Fullscreen settles asynchronously in the window manager; give events time to arrive.
  const settle = () => new Promise((resolve) => setTimeout(resolve, 400));
  const events = () => app.execute(() => window.exitEvents.length);
  const width = () => app.execute(() => window.innerWidth);
  const project = (on) => app.evaluate((flag) => window.quilvaneShell.call('main.Desktop.SetProjection', flag), on);

  test('SetProjection: true twice gives no event, false exactly one, false again none', async () => {
    assert.deepEqual(await project(true), {});
    await project(true);
    await settle();
    assert.equal(await width(), 1920);
    assert.equal(await events(), 0);

    await project(false);
    await settle();
    assert.equal(await width(), 1280);
    assert.equal(await events(), 1);
    assert.deepEqual(await app.execute(() => window.exitEvents[0]),
      { name: 'projection:exited', data: null, sender: 'main' });

    await project(false);
    await settle();
    assert.equal(await events(), 1);
  });

  test("the page's own fullscreen ending also reports the window leaving fullscreen", async () => {
    const start = await events();
    // The page may only ask for fullscreen from a user's gesture: a real click.
    await app.execute(() => {
      const trigger = document.createElement('button');
      trigger.id = 'fullscreen-trigger';
      trigger.textContent = 'fullscreen';
      trigger.style.cssText = 'position:fixed;left:0;top:0;z-index:99999';
      trigger.onclick = () => document.documentElement.requestFullscreen();
      document.body.append(trigger);
    });
    await app.click('#fullscreen-trigger');
    await settle();
    assert.equal(await width(), 1920);
    await app.evaluate(() => document.exitFullscreen());
    await settle();
    assert.equal(await width(), 1280);
    assert.equal(await events(), start + 1);
  });
});

describe('what the window refuses', () => {
  let app;
  before(async () => {
    app = await launchDesktop();
  });
  after(() => app?.cleanup());

  test('calls from a sub-frame or without the runtime are refused; the page itself is answered', async () => {
    const outcome = await app.evaluate(async () => {
      const settle = (promise) => promise.then((value) => ['resolved', value], (error) => ['rejected', error.message]);
      const frame = document.createElement('iframe');
      document.body.append(frame);
      const fromFrame = frame.contentWindow.webkit.messageHandlers.quilvane;
      const message = JSON.stringify({ name: 'main.Desktop.Load', args: [] });
      const results = {
        runtimeInFrame: typeof frame.contentWindow.quilvaneShell,
        frame: await settle(fromFrame.postMessage(message)),
        forged: await settle(window.webkit.messageHandlers.quilvane.postMessage('0'.repeat(32) + message)),
        page: await settle(window.quilvaneShell.call('main.Desktop.Load').then((snapshot) => snapshot.revision)),
        unknown: await settle(window.quilvaneShell.call('main.Desktop.Nothing')),
      };
      frame.remove();
      return results;
    });
    assert.equal(outcome.runtimeInFrame, 'undefined');
    assert.deepEqual(outcome.frame, ['rejected', 'call refused: not from the page']);
    assert.deepEqual(outcome.forged, ['rejected', 'call refused: not from the page']);
    assert.equal(outcome.page[0], 'resolved');
    assert.equal(typeof outcome.page[1], 'number');
    assert.equal(outcome.unknown[0], 'rejected');
    assert.ok(outcome.unknown[1].length > 0);
  });

  test('nothing from another origin loads, no sub-frame loads or runs a script', async () => {
    // A server of our own on the loopback: every request that reaches it is a
    // sub-resource the window let through.
    const hits = [];
    const server = http.createServer((request, response) => {
      hits.push(request.url);
      response.writeHead(200, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*' });
      response.end('window.__loaded = true;');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const other = `http://127.0.0.1:${server.address().port}`;
    try {
      const outcome = await app.evaluate(async (origin) => {
        const settle = (promise) => promise.then(() => 'loaded', () => 'refused');
        const element = (tag, attributes) => new Promise((resolve) => {
          const made = Object.assign(document.createElement(tag), attributes);
          made.onload = () => resolve('loaded');
          made.onerror = () => resolve('refused');
          document.body.append(made);
          setTimeout(() => resolve('nothing'), 1500);
        });
        const frameDocument = async (attributes) => {
          const frame = Object.assign(document.createElement('iframe'), attributes);
          document.body.append(frame);
          await new Promise((resolve) => setTimeout(resolve, 800));
          let seen;
          try {
            seen = frame.contentWindow.location.href;
          } catch {
            seen = 'another origin';
          }
          frame.remove();
          return seen;
        };
        const results = {
          fetch: await settle(fetch(`${origin}/fetch`)),
          image: await element('img', { src: `${origin}/image.png` }),
          script: await element('script', { src: `${origin}/script.js` }),
          style: await element('link', { rel: 'stylesheet', href: `${origin}/style.css` }),
          frameElsewhere: await frameDocument({ src: `${origin}/frame` }),
          frameOwnOrigin: await frameDocument({ src: '/index.html' }),
        };
        window.__frameRan = false;
        await frameDocument({ srcdoc: '<script>parent.__frameRan = true;</script>' });
        results.frameScriptRan = window.__frameRan;
        results.ownImage = await element('img', { src: '/assets/sky.jpg' });
        return results;
      }, other);
      assert.deepEqual(hits, [], 'no request reached another origin');
      assert.equal(outcome.fetch, 'refused');
      assert.notEqual(outcome.image, 'loaded');
      assert.notEqual(outcome.script, 'loaded');
      assert.notEqual(outcome.style, 'loaded');
      assert.notEqual(outcome.frameElsewhere, `${other}/frame`);
      assert.notEqual(outcome.frameOwnOrigin, 'quilvane://app/index.html', 'a sub-frame never shows a page');
      assert.equal(outcome.frameScriptRan, false, 'a sub-frame runs no script');
      assert.equal(outcome.ownImage, 'loaded', "the page's own files still load");
      assert.equal(await app.execute(() => document.body.hasAttribute('data-view')), true);
    } finally {
      server.close();
    }
  });

  test('navigation away from the page and new windows are refused', async () => {
    const opened = await app.execute(() => window.open('https://example.com/') === null);
    assert.equal(opened, true);
    await app.execute(() => {
      location.href = 'https://example.com/';
    });
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await app.execute(() => location.href), 'quilvane://app/');
  });

  test('the page scheme answers with real statuses and content types', async () => {
    const answers = await app.evaluate(async () => {
      const out = {};
      for (const url of ['/', '/app.js', '/shell/runtime.js', '/missing.js', '/assets%2f..%2findex.html']) {
        const response = await fetch(url);
        out[url] = [response.status, response.headers.get('Content-Type')];
      }
      return out;
    });
    assert.deepEqual(answers['/'], [200, 'text/html; charset=utf-8']);
    assert.match(answers['/app.js'][1], /^text\/javascript/);
    assert.equal(answers['/app.js'][0], 200);
    assert.equal(answers['/shell/runtime.js'][0], 200);
    assert.match(answers['/shell/runtime.js'][1], /^text\/javascript/);
    assert.equal(answers['/missing.js'][0], 404);
    assert.equal(answers['/assets%2f..%2findex.html'][0], 404);
  });
});

describe('the save dialog', () => {
  let app;
  before(async () => {
    app = await launchDesktop({ windowManager: true });
    await app.waitForRevision(1);
  });
  after(() => app?.cleanup());

  const exportBackup = async () => {
    const { state } = await app.row();
    return app.evaluate((document) => window.quilvaneShell.call('main.Desktop.ExportBackup', document), state)
      .then((path) => ({ path }), (error) => ({ error: error.message }));
  };

  test('opens in the program folder; the chosen name comes back as the path', async () => {
    const answer = exportBackup();
    const dialog = await waitForDialog(app.display);
    await answerWith(app.display, dialog, async (xdotool) => {
      await xdotool('key', '--clearmodifiers', 'ctrl+a');
      await xdotool('type', '--delay', '20', 'picked-name');
      await xdotool('key', 'Return');
    });
    const { path: written, error } = await answer;
    assert.equal(error, undefined);
    assert.equal(written, path.join(app.dir, 'picked-name.json'));
    assert.ok(fs.statSync(written).isFile());
  });

  test('other calls are answered while the dialog waits; cancelling gives "cancelled by user"', async () => {
    const answer = exportBackup();
    const dialog = await waitForDialog(app.display);
    const whileOpen = await app.evaluate(() => window.quilvaneShell.call('main.Desktop.Load').then((s) => s.revision));
    assert.equal(typeof whileOpen, 'number');
    await answerWith(app.display, dialog, (xdotool) => xdotool('key', 'Escape'));
    assert.deepEqual(await answer, { error: 'cancelled by user' });
  });
});

describe('drawing', () => {
  // The view draws in software into shared memory, so the program itself needs
  // no GL: a GL driver loaded here (with Mesa, LLVM too) would cost about 24 MiB.
  test("the program's own process loads no GL driver", async () => {
    const app = await launchDesktop();
    try {
      assert.equal(app.firstRender.failed, false, app.firstRender.subtitle);
      const host = Number(fs.readFileSync(app.pidFile, 'utf8'));
      const maps = fs.readFileSync(`/proc/${host}/maps`, 'utf8');
      const drivers = [...new Set(maps.match(/\S*(libEGL_mesa|libGLX_mesa|_dri\.so|libLLVM)\S*/g) ?? [])];
      assert.deepEqual(drivers, []);
    } finally {
      await app.cleanup();
    }
  });

  // The engine loads the GL driver into the web process as it makes the page,
  // though the view never draws with it; the program's extension there gives
  // back the driver's code and the constants no one has written to (about
  // 35 MiB with Mesa and LLVM). Its relocated data stays: that is written.
  test("the web process keeps none of the GL driver's code or clean constants once the page is up", async () => {
    const app = await launchDesktop();
    try {
      const web = await webProcessOf(app);
      const driverCode = () => {
        let mapped = false;
        let residentKiB = 0;
        // One block a mapping: its header line, then its counters.
        for (const block of fs.readFileSync(`/proc/${web}/smaps`, 'utf8').split(/\n(?=[0-9a-f]+-[0-9a-f]+ )/)) {
          const [, permissions, file] = /^\S+ (\S+) \S+ \S+ \d+\s*(.*)$/m.exec(block) ?? [];
          if (!/(libLLVM|libgallium)[^/]*$|_dri\.so$/.test(file) || !['r-xp', 'r--p'].includes(permissions)) continue;
          const kib = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(block)?.[1] ?? 0);
          const code = permissions === 'r-xp';
          mapped ||= code;
          if (code || kib('Private_Dirty') === 0) residentKiB += kib('Rss');
        }
        return { mapped, residentKiB };
      };
      assert.ok(driverCode().mapped, 'the engine no longer loads a GL driver here: this test has nothing to check');
      await waitFor(() => driverCode().residentKiB < 1024, 5000, "the GL driver's code to be given back");
      await app.execute(() => document.querySelector('.character').click());
      await new Promise((resolve) => setTimeout(resolve, 1500));
      const { residentKiB } = driverCode();
      assert.ok(residentKiB < 1024, `${residentKiB} KiB of the driver's code and constants read back after an award`);
    } finally {
      await app.cleanup();
    }
  });

  // A stored roster of one class whose members m0, m1, … score 0, 1, ….
  const oneClass = (count, mode) => {
    const members = Array.from({ length: count }, (_, i) => ({ id: `m${i}`, name: `成员${i + 1}`, score: i }));
    return { revision: 1, state: { classes: [{ id: 'c', name: '一班', members }], activeClassId: 'c', mode, muted: true } };
  };

  // Overlay indicators would fade in and out on every pointer move, and each
  // of their frames widens what the window repaints; styled scrollbars take
  // their width in the layout instead, the roster list's (which the page asks
  // to be thin) as well as the page's.
  test('scrollbars are drawn in place, not as overlay indicators', async () => {
    const app = await launchDesktop({ seed: oneClass(30, 'farm') });
    try {
      const widths = await app.evaluate(() => {
        const list = document.getElementById('roster-list');
        const style = getComputedStyle(list);
        const borders = parseFloat(style.borderLeftWidth) + parseFloat(style.borderRightWidth);
        document.body.style.minHeight = '200vh';
        const root = document.documentElement;
        return {
          list: list.offsetWidth - list.clientWidth - borders,
          listScrolls: list.scrollHeight > list.clientHeight,
          page: innerWidth - root.clientWidth,
        };
      });
      assert.equal(widths.listScrolls, true);
      assert.deepEqual({ list: widths.list, page: widths.page }, { list: 10, page: 10 });
    } finally {
      await app.cleanup();
    }
  });

  // Smooth, the sky's stars and the balloons' bob repainted the stage every
  // frame while the board sat idle; painted in software they step, together.
  test('the idle motion steps at shared moments', async () => {
    const app = await launchDesktop({ seed: oneClass(12, 'balloon') });
    try {
      // An award draws the figure again, and its bob starts later than the others'.
      await app.execute(() => document.querySelector('.character[data-scene-member="m3"]').click());
      await new Promise((resolve) => setTimeout(resolve, 500));
      const motion = await app.evaluate(() => {
        const starts = document.getAnimations().filter((item) => item.animationName === 'bob')
          .map((item) => item.startTime);
        const bob = [...document.querySelectorAll('.sprite > i')].map((part) => {
          const style = getComputedStyle(part);
          return { timing: style.animationTimingFunction, steps: parseFloat(style.animationDelay) / 0.4 };
        });
        document.body.dataset.mode = 'sky';
        return {
          paint: document.documentElement.dataset.paint,
          star: getComputedStyle(document.querySelector('.confetti i')).animationTimingFunction,
          bob: [...new Set(bob.map((part) => part.timing))],
          // Whole steps of 400 ms each, so the engine computed round().
          wholeSteps: bob.every((part) => Math.abs(part.steps - Math.round(part.steps)) < 1e-6),
          phases: new Set(bob.map((part) => part.steps)).size > 4,
          starts: [...new Set(starts)],
        };
      });
      assert.deepEqual(motion, {
        paint: 'software', star: 'steps(12)', bob: ['steps(5)'], wholeSteps: true, phases: true, starts: [0],
      });
    } finally {
      await app.cleanup();
    }
  });

  test('the status line is held at the height of its one line, the same as unheld', async () => {
    const app = await launchDesktop({ seed: oneClass(8, 'farm') });
    try {
      await app.execute(() => document.querySelector('.character[data-scene-member="m3"]').click());
      await waitFor(() => app.evaluate(() => document.getElementById('storage-status').textContent === '已保存到 SQLite'),
        5000, 'the stored award\'s status');
      const { contain, heights: [held, free] } = await app.evaluate(heldHeights, statusLine);
      assert.equal(contain, 'size layout');
      assert.ok(held > 10);
      assert.equal(held, free);
    } finally {
      await app.cleanup();
    }
  });

  test("a figure's award draws the stage with the roster's score, then the panels, the notice, then moves; the action bar keeps its height", async () => {
    const app = await launchDesktop({ seed: oneClass(8, 'farm') });
    try {
      await app.evaluate(recordAwardFrames, { memberId: 'm3', frames: 8 });
      await app.execute(() => document.querySelector('.character[data-scene-member="m3"]').click());
      const frames = await waitFor(() => app.evaluate(() => window.__awardFrames.length === 8 && window.__awardFrames),
        5000, 'eight frames after the award');
      const first = (test) => frames.findIndex(test);
      const chosen = first((frame) => frame.chosen);
      const notice = first((frame) => frame.notice.startsWith('给 成员4 +1 分'));
      // The first frame is seen before the page pauses the effects in it; the
      // roster's new score is already there, the row's selection comes with
      // the panels.
      const stopped = frames[1].moved;
      const moving = frames.findIndex((frame, index) => index > 0 && frame.moved > stopped);
      assert.deepEqual([frames[0].roster, frames[0].chosen, frames[0].notice], ['4', false, '']);
      assert.ok(chosen > 0 && notice > chosen && moving > notice, JSON.stringify(frames));
      assert.ok(frames.slice(1, moving).every((frame) => frame.paused && frame.moved === stopped), JSON.stringify(frames));
      const bar = await app.evaluate(heldHeights, actionBar);
      assert.equal(bar.contain, 'size layout');
      assert.ok(bar.heights[0] > 40);
      assert.equal(bar.heights[0], bar.heights[1]);
    } finally {
      await app.cleanup();
    }
  });
});

// The window at a projector's size and at a laptop's work area, with a full
// class: the page keeps its own measurements as Chromium's do (the page tests
// sweep every size there), checked in the engine and the window that show it.
describe('the board fits the window', () => {
  // 50 members, every other one a point below a new stage (an award raises it).
  const fullClass = () => {
    const members = Array.from({ length: 50 }, (_, i) => ({ id: `m${i}`, name: `成员${i + 1}`, score: i % 2 ? 9 : 24 }));
    return { revision: 1, state: { classes: [{ id: 'c', name: '一班', members }], activeClassId: 'c', mode: 'farm', muted: true } };
  };

  for (const [width, height, screen] of [[1024, 768, '1024x768'], [1366, 705, '1366x768']]) {
    test(`${width} x ${height} with 50 members: nothing scrolls, leaves the window or lies under the notice or the picker`, async () => {
      const app = await launchDesktop({ seed: fullClass(), screen });
      try {
        const rect = await app.session('POST', '/window/rect', { width, height });
        assert.deepEqual([rect.width, rect.height], [width, height]);
        await waitFor(() => app.execute((w, h) => innerWidth === w && innerHeight === h, width, height),
          5000, `the page to be ${width} x ${height}`);
        const found = [];
        const check = async (state) => {
          const read = await app.evaluate(measure, { footerControls, barControls });
          found.push(...faults(read).map((fault) => `${state}: ${fault}`));
        };
        const visible = (selector) => app.execute((css) => document.querySelector(css)?.getClientRects().length > 0, selector);
        await check('the scene');
        await app.click('.character[data-scene-member="m49"]');
        await waitFor(() => visible('#toast-reasons'), 5000, 'the award\'s reason chips');
        await check('after an award');
        await app.click('.view-switch [data-view="rank"]');
        await check('the leaderboard');
        await app.click('.view-switch [data-view="record"]');
        await check('the class record');
        await app.click('.view-switch [data-view="scene"]');
        await app.click('#pick');
        await waitFor(() => visible('.picker-card'), 6000, 'the picker\'s result');
        await check('the picker\'s result');
        found.push(...(await app.evaluate(cardFaults, { drawn: 1, footerControls })).map((fault) => `the picker's result: ${fault}`));
        assert.deepEqual(found, []);
      } finally {
        await app.cleanup();
      }
    });
  }
});

describe('the award sound', () => {
  // The first audible award opens an audio sink on the web process's main
  // thread; the JACK sink's client can block there for ever (a lock another
  // process left behind), so the automatic sink must never get to it.
  test("the first award's sound looks for an audio sink without the JACK sink", async () => {
    const members = [{ id: 'm0', name: '成员1', score: 0 }];
    const app = await launchDesktop({ seed: { revision: 1, state: { classes: [{ id: 'c', name: '一班', members }], activeClassId: 'c', mode: 'farm', muted: false } } });
    try {
      const web = await webProcessOf(app);
      await app.execute(() => document.querySelector('.character[data-scene-member="m0"]').click());
      // The automatic sink is loaded once the sound output has looked for a sink.
      await waitFor(() => fs.readFileSync(`/proc/${web}/maps`, 'utf8').includes('libgstautodetect'),
        10000, 'the sound output looking for an audio sink');
      await waitFor(() => app.evaluate(() => document.getElementById('toast-text')?.textContent.startsWith('给 成员1 +1 分')),
        5000, "the award's notice");
      assert.deepEqual([...new Set(fs.readFileSync(`/proc/${web}/maps`, 'utf8').match(/\S*(libjack|libgstjack)\S*/g) ?? [])], []);
    } finally {
      await app.cleanup();
    }
  });
});

describe('a crashed web process', () => {
  // The driver drops its session when the page crashes, so the new page is seen
  // through the first-redraw line that test builds log on the console.
  test('the window loads the page again', async () => {
    const app = await launchDesktop();
    try {
      await app.waitForRevision(1);
      const redraws = () => app.console().split('\n').filter((line) => line.includes('quilvane:first-render')).length;
      assert.equal(redraws(), 1);
      process.kill(await webProcessOf(app), 'SIGKILL');
      for (let i = 0; i < 100 && redraws() < 2; i++) await new Promise((resolve) => setTimeout(resolve, 100));
      assert.equal(redraws(), 2, 'the board is drawn again in a new web process');
      assert.equal(app.exitStatus(), null, 'the program keeps running');
      assert.equal((await app.row()).revision, 1, 'the stored roster is loaded, not replaced');
    } finally {
      await app.cleanup();
    }
  });
});

// Another program holds the database (an exclusive transaction in the sqlite3
// shell) until release(); resolves once it holds it.
async function holdDatabase(dbPath) {
  const holder = spawn('sqlite3', [dbPath], { stdio: ['pipe', 'pipe', 'ignore'] });
  const ended = new Promise((resolve) => holder.on('exit', resolve));
  await new Promise((resolve, reject) => {
    holder.stdout.on('data', (text) => { if (String(text).includes('locked')) resolve(); });
    ended.then(() => reject(new Error('sqlite3 ended before it held the lock')));
    holder.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
  });
  return {
    release() {
      holder.stdin.end('COMMIT;\n.quit\n');
      return ended;
    },
  };
}

// As a user closes it: the window manager asks the window to close.
async function closeAsAUserWould(app) {
  const env = { ...process.env, DISPLAY: app.display };
  const window = await app.windowId();
  // Seen from the page: a closing window first asks it to finish its saves.
  await app.execute(() => {
    const finish = globalThis.__quilvaneBeforeClose;
    globalThis.__quilvaneBeforeClose = () => {
      globalThis.__closeAsked = true;
      return finish();
    };
  });
  // On a busy display a key can go astray (the focus elsewhere for a moment):
  // pressed again until the window has begun to close.
  const asked = () => app.execute(() => globalThis.__closeAsked === true);
  for (let press = 0; press < 5; press++) {
    await run('xdotool', ['windowactivate', '--sync', window], { env });
    await run('xdotool', ['key', 'alt+F4'], { env });
    if (await waitFor(asked, 3000, 'the close').catch(() => false)) return;
  }
  throw new Error('the window never began to close');
}

// Waits for the program to end; a timeout says what the program wrote.
const programEnd = (app, timeoutMs) => waitFor(() => app.exitStatus() !== null, timeoutMs, 'the program to end')
  .catch((error) => {
    throw new Error(`${error.message}; its standard error:\n${app.stderr()}`);
  });
const demoScore = (row) => row.state.classes[0].members.find((m) => m.id === 'demo-0').score;
const demoEntries = async (app) => Number((await app.sql(
  "SELECT count(*) FROM record_items i JOIN record_members m ON m.who = i.who WHERE m.member_id = 'demo-0';")).trim());
const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

describe('closing the window', () => {
  // The page sends its saves one after another; closing the window while some
  // are still queued in the page must not lose them. Another program holds the
  // database for a moment, so the saves are still queued when the window closes.
  test('saves still queued in the page reach the database before the program ends', async () => {
    const app = await launchDesktop({ windowManager: true });
    try {
      const before = demoScore(await app.waitForRevision(1));
      const holder = await holdDatabase(app.dbPath);
      await app.execute(() => {
        const figure = document.querySelector('[data-scene-member="demo-0"]');
        for (let i = 0; i < 5; i++) figure.click();
      });
      await closeAsAUserWould(app);
      // The close's chance to begin while the database is held. Nothing here
      // has to be in time: a close waits for as long as the store needs (it
      // asks after 5 s, and goes on its own once everything is stored).
      await new Promise((resolve) => setTimeout(resolve, 1000));
      await holder.release();
      await programEnd(app, 60000);
      assert.equal(app.exitStatus(), 0, app.stderr());
      // On a slow machine the first write may outlast the busy wait and be
      // refused; the next write carries its entry, so what counts is the score
      // and the five entries, not how many writes it took.
      assert.equal(demoScore(await app.row()), before + 5, 'all five awards were saved');
      assert.equal(await demoEntries(app), 5, 'each award has its entry');
      assert.ok(!fs.existsSync(path.join(app.dataDir, 'quilvane-recovery.json')), 'no recovery file is left');

      // Started again, the board shows all five.
      await app.cleanup({ keep: true });
      const again = await launchDesktop({ dir: app.dir });
      try {
        const shown = await again.execute(() => document
          .querySelector('#roster-list input[data-member="demo-0"]').closest('.roster-row').querySelector('.score').textContent);
        assert.equal(shown, String(before + 5));
        assert.equal(await again.execute(() => document.querySelector('#unsaved-dialog[open]') !== null), false);
        assert.equal(await again.close(), 0);
      } finally {
        await again.cleanup();
      }
    } finally {
      await app.cleanup();
    }
  });

  // The database stays held: the saves cannot finish, so the window asks, and
  // the awards wait in the recovery file (not in the database) for the next start.
  test('a close whose saves cannot finish asks; closed anyway, the awards come back at the next start', async () => {
    const app = await launchDesktop({ windowManager: true });
    let holder = null;
    try {
      const before = demoScore(await app.waitForRevision(1));
      holder = await holdDatabase(app.dbPath);
      await app.execute(() => {
        const figure = document.querySelector('[data-scene-member="demo-0"]');
        for (let i = 0; i < 5; i++) figure.click();
      });
      await closeAsAUserWould(app);
      const question = await waitForDialog(app.display, { timeoutMs: 60000 });
      assert.equal(app.exitStatus(), null, 'the window stays while it asks');

      const file = path.join(app.dataDir, 'quilvane-recovery.json');
      const kept = JSON.parse(await fsp.readFile(file, 'utf8'));
      assert.deepEqual([kept.version, kept.awards, kept.entries.length, kept.revision], [1, 5, 5, 1]);
      assert.equal(demoScore({ state: kept.roster }), before + 5);
      assert.equal((await fsp.stat(file)).mode & 0o777, 0o600, 'private, as the database');
      assert.match(app.stderr(), new RegExp(
        `^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} ${escaped(file)}: 5 次加分未能保存到数据库，已写入此恢复文件`, 'm'));

      await answerWith(app.display, question, (xdotool) => xdotool('key', 'alt+c'));
      await programEnd(app, 20000);
      assert.equal(app.exitStatus(), 0, app.stderr());
      await holder.release();
      holder = null;
      assert.equal((await app.row()).revision, 1, 'none of it reached the database');
      assert.equal(await demoEntries(app), 0);

      await app.cleanup({ keep: true });
      const again = await launchDesktop({ dir: app.dir });
      try {
        const offer = await waitFor(() => again.execute(
          () => document.querySelector('#unsaved-dialog[open] h2')?.textContent ?? null), 10000, 'the offer');
        assert.equal(offer, '上次关闭时有 5 次加分未保存到数据库');
        await again.execute(() => [...document.querySelectorAll('#unsaved-dialog button')]
          .find((control) => control.textContent === '恢复5 次加分').click());
        assert.equal(demoScore(await again.waitForRevision(2)), before + 5);
        assert.equal(await demoEntries(again), 5, 'each restored award has its entry');
        await waitFor(() => !fs.existsSync(file), 10000, 'the recovery file to go once stored');
        assert.equal(await again.close(), 0);
      } finally {
        await again.cleanup();
      }
    } finally {
      await holder?.release();
      await app.cleanup();
    }
  });

  test('asked at a close that cannot finish, "export a backup and then close" writes the board and ends; cancelled, it asks again', async () => {
    const app = await launchDesktop({ windowManager: true });
    let holder = null;
    try {
      const before = demoScore(await app.waitForRevision(1));
      holder = await holdDatabase(app.dbPath);
      await app.execute(() => {
        const figure = document.querySelector('[data-scene-member="demo-0"]');
        figure.click();
        figure.click();
      });
      await closeAsAUserWould(app);
      const question = await waitForDialog(app.display, { timeoutMs: 60000 });
      await answerWith(app.display, question, (xdotool) => xdotool('key', 'alt+e'));
      const cancelled = await waitForDialog(app.display);
      await answerWith(app.display, cancelled, (xdotool) => xdotool('key', 'Escape'));
      const again = await waitForDialog(app.display);
      assert.equal(app.exitStatus(), null, 'no backup written: the window asks again');
      await answerWith(app.display, again, (xdotool) => xdotool('key', 'alt+e'));
      const chooser = await waitForDialog(app.display);
      await answerWith(app.display, chooser, async (xdotool) => {
        await xdotool('key', '--clearmodifiers', 'ctrl+a');
        await xdotool('type', '--delay', '20', 'before-closing');
        await xdotool('key', 'Return');
      });
      await programEnd(app, 20000);
      assert.equal(app.exitStatus(), 0, app.stderr());
      const backup = JSON.parse(await fsp.readFile(path.join(app.dir, 'before-closing.json'), 'utf8'));
      assert.equal(demoScore({ state: backup }), before + 2, 'the backup holds both awards');
      assert.ok(fs.existsSync(path.join(app.dataDir, 'quilvane-recovery.json')), 'and the recovery file stays for the next start');
    } finally {
      await holder?.release();
      await app.cleanup();
    }
  });

  test('told to end (SIGTERM), the program leaves what is unsaved in the recovery file without asking', async () => {
    const app = await launchDesktop({ windowManager: true });
    let holder = null;
    try {
      await app.waitForRevision(1);
      holder = await holdDatabase(app.dbPath);
      await app.execute(() => {
        const figure = document.querySelector('[data-scene-member="demo-1"]');
        figure.click();
        figure.click();
      });
      process.kill(Number(fs.readFileSync(app.pidFile, 'utf8')), 'SIGTERM');
      await programEnd(app, 20000);
      assert.equal(app.exitStatus(), 0, app.stderr());
      const file = path.join(app.dataDir, 'quilvane-recovery.json');
      const kept = JSON.parse(await fsp.readFile(file, 'utf8'));
      assert.deepEqual([kept.awards, kept.entries.map((entry) => entry.memberId)], [2, ['demo-1', 'demo-1']]);
      assert.match(app.stderr(), new RegExp(`${escaped(file)}: 2 次加分未能保存到数据库`));
    } finally {
      await holder?.release();
      await app.cleanup();
    }
  });
});

// A data folder on a small file system of its own, filled up while the board
// runs: needs root for the mount (a tmpfs), and is skipped, saying so, without.
async function canMountTmpfs() {
  if (process.getuid?.() !== 0) return false;
  const probe = await fsp.mkdtemp(path.join(os.tmpdir(), 'quilvane-mount-'));
  try {
    await run('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', probe]);
    await run('umount', [probe]);
    return true;
  } catch {
    return false;
  } finally {
    await fsp.rm(probe, { recursive: true, force: true });
  }
}

describe('a full disk', async () => {
  const mountable = await canMountTmpfs();
  const skip = mountable ? false : 'mounting a small tmpfs for data/ needs root (the store\'s FaultyDisk tests cover a full disk)';

  test('awards refused for a full disk are not lost at the close: it asks, and ends once space is freed and they are stored', { skip }, async () => {
    const dir = await makeFolder();
    const data = path.join(dir, 'data');
    await fsp.mkdir(data);
    await run('mount', ['-t', 'tmpfs', '-o', 'size=1m,mode=0755', 'tmpfs', data]);
    let app = null;
    try {
      app = await launchDesktop({ dir, windowManager: true });
      const before = demoScore(await app.waitForRevision(1));
      // Every block taken (dd ends on "No space left on device").
      await run('dd', ['if=/dev/zero', `of=${path.join(data, 'filler')}`, 'bs=4k']).catch(() => {});
      await app.execute(() => {
        const figure = document.querySelector('[data-scene-member="demo-0"]');
        for (let i = 0; i < 3; i++) figure.click();
      });
      const refused = await waitFor(async () => {
        const text = await app.text('#storage-status');
        return text.startsWith('保存失败：') ? text : null;
      }, 20000, 'the store to refuse the award');
      assert.match(refused, /full/);

      await closeAsAUserWould(app);
      const question = await waitForDialog(app.display, { timeoutMs: 60000 });
      const file = path.join(data, 'quilvane-recovery.json');
      assert.match(app.stderr(), new RegExp(`${escaped(file)}: 未保存的内容也无法写入恢复文件：${escaped(file)}\\.tmp: No space left on device`));
      assert.deepEqual((await fsp.readdir(data)).filter((name) => name.startsWith('quilvane-recovery')), [], 'no part of a file is left');
      assert.equal(app.exitStatus(), null, 'the window stays while it asks');

      // Space again: the close's next try stores the awards, and the window goes by itself.
      await fsp.rm(path.join(data, 'filler'));
      await programEnd(app, 60000);
      assert.equal(app.exitStatus(), 0, app.stderr());
      assert.ok(!(await programWindows(app.display)).some((w) => w.id === question), 'the question went with the window');
      assert.equal(demoScore(await app.row()), before + 3, 'all three awards were stored');
      assert.equal(await demoEntries(app), 3, 'each with its entry');
      assert.ok(!fs.existsSync(file));
    } finally {
      await app?.cleanup({ keep: true });
      await run('umount', ['-l', data]).catch(() => {});
      await fsp.rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });
});

describe('one program per data folder', () => {
  // The main window while it is shown (a tooltip is not the board).
  const visibleWindows = async (display) => [await mainWindow(display)].filter(Boolean);

  test('a second start brings the running window to the front and ends with status 0', async () => {
    const app = await launchDesktop({ windowManager: true });
    try {
      await app.waitForRevision(1);
      const env = { ...process.env, DISPLAY: app.display };
      const [window] = await visibleWindows(app.display);
      await run('xdotool', ['windowminimize', '--sync', window], { env });
      assert.deepEqual(await visibleWindows(app.display), [], 'the window is minimised');

      const second = await runBinary(app.dir, { display: app.display, timeoutMs: 10000 });
      assert.equal(second.status, 0, second.stderr);
      assert.equal(second.stderr.match(/^\d{4}\/\d{2}\/\d{2} /m), null, second.stderr);
      let shown = [];
      for (let i = 0; i < 50 && shown.length === 0; i++) {
        await new Promise((resolve) => setTimeout(resolve, 100));
        shown = await visibleWindows(app.display);
      }
      assert.deepEqual(shown, [window], 'the first window is shown again, and no other');

      // The running program goes on saving as before.
      await app.execute(() => document.querySelector('[data-scene-member="demo-0"]').click());
      assert.equal((await app.waitForRevision(2)).revision, 2);
      assert.equal(await app.close(), 0);
    } finally {
      await app.cleanup();
    }
  });

  // A window that is closing cannot be brought back: a start made then must
  // not end on the first program's answer, or the teacher has no window.
  test('a start while the first program closes waits for it and then opens its own window', async () => {
    const app = await launchDesktop({ windowManager: true });
    let second;
    let holder = null;
    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    try {
      await app.waitForRevision(1);
      // Another program holds the database, so the award's save is still
      // queued and the first window waits for it as it closes (for as long as
      // it is held: after 5 s it also asks, and goes once the save is stored).
      holder = await holdDatabase(app.dbPath);
      await app.execute(() => document.querySelector('[data-scene-member="demo-0"]').click());
      await closeAsAUserWould(app);
      // Pauses that show what does not happen: the first program cannot end
      // while its save waits, nor the second start before the first has ended.
      await sleep(500);
      assert.equal(app.exitStatus(), null, 'the first program is still closing');

      second = startBinary(app.dir, { display: app.display });
      await sleep(1500);
      assert.equal(second.status, null, `the second start waits for the first: ${second.stderr}`);
      await holder.release();
      holder = null;
      await waitFor(() => app.exitStatus() !== null, 60000, 'the first program to end');
      assert.equal(app.exitStatus(), 0, app.stderr());
      assert.equal((await app.row()).revision, 2, "the first program's award was stored");
      assert.equal(await demoEntries(app), 1, 'with its entry');

      const shown = await waitFor(async () => {
        const windows = await visibleWindows(app.display);
        return windows.length > 0 ? windows : null;
      }, 20000, "the second program's window");
      assert.equal(shown.length, 1);
      assert.equal(second.status, null, `the second program runs on: ${second.stderr}`);
    } finally {
      await holder?.release();
      second?.stop();
      await app.cleanup();
    }
  });

  test('two starts at once on one folder open one window', async () => {
    const dir = await makeFolder();
    const screen = await startScreen('1280x1024', false);
    try {
      const starts = [0, 1].map(() => runBinary(dir, { display: screen.display, timeoutMs: 8000 }));
      await new Promise((resolve) => setTimeout(resolve, 6000));
      assert.equal((await visibleWindows(screen.display)).length, 1);
      const outcomes = await Promise.all(starts);
      const statuses = outcomes.map((outcome) => outcome.status).sort();
      assert.deepEqual(statuses, [0, 'SIGKILL'], outcomes.map((outcome) => outcome.stderr).join('\n'));
      const { stdout } = await run('sqlite3', [path.join(dir, 'data', 'quilvane.sqlite'), 'SELECT revision FROM roster']);
      assert.equal(stdout.trim(), '1', 'the one program saved the sample roster once');
    } finally {
      screen.stop();
      await fsp.rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });
});

describe('a damaged class record', () => {
  // A record table changed by another program stopped every award, roster and
  // all; found at start, it is set aside under another name (nothing deleted),
  // made anew, and said on a dated line.
  test('is set aside at start, said on standard error, and awards save again', async () => {
    const dir = await makeFolder();
    await fsp.mkdir(path.join(dir, 'data'), { mode: 0o755 });
    await run('sqlite3', [path.join(dir, 'data', 'quilvane.sqlite'),
      "CREATE TABLE record_items ( id TEXT PRIMARY KEY, amount INTEGER ); INSERT INTO record_items VALUES ('a', 1), ('b', 2);"]);
    const app = await launchDesktop({ dir });
    try {
      await app.waitForRevision(1);
      const line = app.stderr().split('\n').find((text) => text.includes('课堂记录'));
      assert.match(line ?? '', /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} .*\/data\/quilvane\.sqlite: 课堂记录的数据表已损坏：已把其中 2 条记录连同原表改名为 record_items_damaged_1 保留（未删除），并重新建立课堂记录$/, app.stderr());
      await app.execute(() => document.querySelector('[data-scene-member="demo-0"]').click());
      assert.equal((await app.waitForRevision(2)).revision, 2, 'the award was stored');
      assert.equal((await app.sql('SELECT count(*) FROM record_items_damaged_1')).trim(), '2');
      assert.equal((await app.sql('SELECT count(*) FROM record_items')).trim(), '1');
      assert.equal(await app.close(), 0);
    } finally {
      await app.cleanup();
      await fsp.rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });
});

describe('fatal start-up errors with a display', () => {
  // Started from a launcher nobody reads standard error, so the same text also
  // comes up in a message box; the program ends once it is closed.
  const nobody = { uid: 65534, gid: 65534 };
  const seed = async (dir) => {
    await fsp.mkdir(path.join(dir, 'data'), { mode: 0o755 });
    await run('sqlite3', [path.join(dir, 'data', 'quilvane.sqlite'),
      "CREATE TABLE roster ( id INTEGER PRIMARY KEY CHECK (id = 1), revision INTEGER NOT NULL, payload TEXT NOT NULL ); INSERT INTO roster VALUES (1, 3, 'null');"]);
  };
  const cases = [
    {
      name: 'a database another program holds locked',
      prepare: async (dir) => {
        await seed(dir);
        const holder = spawn('sqlite3', [path.join(dir, 'data', 'quilvane.sqlite')], { stdio: ['pipe', 'pipe', 'ignore'] });
        // The start must come once the lock is held: a fixed wait lost that
        // race on a busy machine, and the program then opened the file.
        const locked = new Promise((resolve, reject) => {
          holder.stdout.on('data', (text) => { if (String(text).includes('locked')) resolve(); });
          holder.on('exit', () => reject(new Error('sqlite3 ended before it held the lock')));
        });
        holder.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        await locked;
        return () => holder.kill('SIGKILL');
      },
      message: /\/data\/quilvane\.sqlite: database is locked$/,
    },
    {
      name: 'a truncated database',
      prepare: async (dir) => {
        await seed(dir);
        const file = path.join(dir, 'data', 'quilvane.sqlite');
        await run('sqlite3', [file, `UPDATE roster SET payload = '${'x'.repeat(20000)}'`]);
        await fsp.truncate(file, 6000);
      },
      message: /\/data\/quilvane\.sqlite: database disk image is malformed$/,
    },
    {
      name: 'a file that is no SQLite database',
      prepare: async (dir) => {
        await fsp.mkdir(path.join(dir, 'data'));
        await fsp.writeFile(path.join(dir, 'data', 'quilvane.sqlite'), 'a classroom list, but not a database\n'.repeat(200));
      },
      message: /\/data\/quilvane\.sqlite: file is not a database$/,
    },
    {
      // Root ignores permission bits: the program runs as "nobody", who may
      // read the folder (and its lock file) and write the database file, but
      // create nothing beside it, so no journal.
      name: 'a data folder that cannot be written',
      prepare: async (dir) => {
        await seed(dir);
        await fsp.writeFile(path.join(dir, 'data', 'quilvane.lock'), '');
        await fsp.chmod(path.join(dir, 'data', 'quilvane.sqlite'), 0o666);
      },
      user: nobody,
      // SQLite words a journal it may not create beside the file so.
      message: /\/data\/quilvane\.sqlite: attempt to write a readonly database$/,
    },
    {
      name: 'a database file that cannot be written',
      prepare: async (dir) => {
        await seed(dir);
        await fsp.chmod(path.join(dir, 'data'), 0o777);
      },
      user: nobody,
      message: /\/data\/quilvane\.sqlite: attempt to write a readonly database$/,
    },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const dir = await makeFolder();
      const screen = await startScreen('1280x1024', false);
      let release;
      try {
        await fsp.chmod(dir, 0o755);
        release = await c.prepare(dir);
        const started = runBinary(dir, { display: screen.display, user: c.user, timeoutMs: 20000 });
        // A program that ends without a message box says how it ended.
        const ended = started.then(async ({ status, stderr }) => {
          const screenAnswers = await screen.answers();
          throw new Error(`the program ended with ${status} before a message box came up ` +
            `(its screen ${screenAnswers ? 'still answers' : 'is gone'}): ${stderr}`);
        });
        ended.catch(() => {});
        const dialog = await Promise.race([waitForDialog(screen.display, { name: 'Quilvane 无法启动', timeoutMs: 15_000 }), ended]);
        assert.deepEqual(await programWindows(screen.display), [], 'and no main window');
        await answerWith(screen.display, dialog, (xdotool) => xdotool('key', 'Escape'));
        const { status, stderr } = await started;
        assert.equal(status, 1, stderr);
        const line = DATED_LINE.exec(stderr);
        assert.ok(line, `one dated line expected, got ${JSON.stringify(stderr)}`);
        assert.match(line[1], c.message);
      } finally {
        release?.();
        screen.stop();
        await fsp.rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      }
    });
  }
});
