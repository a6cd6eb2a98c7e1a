// Drives the real Quilvane binary in a real window through WebKitWebDriver,
// with plain W3C WebDriver HTTP requests (no extra packages).
//
// The binary must be a test build (-DQUILVANE_AUTOMATION=ON). CTest passes its
// path in QUILVANE_BINARY; otherwise build/test/host/quilvane is used.
//
//   import { launchDesktop } from '../e2e/webdriver.mjs';
//
//   const app = await launchDesktop(options?);
//     options.seed        {revision, state} (state: object, JSON text or null) written to
//                         data/quilvane.sqlite with the sqlite3 CLI before the start
//     options.dir         start in this existing folder instead of a fresh one (a second
//                         start reuses its binary copy, data and web profile)
//     options.screen      virtual screen size, default '1920x1080'
//     options.windowManager  true: run openbox on the screen (needed for real fullscreen)
//     options.waitForRender  default true: wait for the page's first render (or failure panel)
//     options.binary      path of the binary to copy (default QUILVANE_BINARY)
//   Every start gets its own Xvfb screen, its own WebKitWebDriver and a temp folder
//   holding a copy of the binary, "data" beside it and the web profile
//   (XDG_DATA_HOME / XDG_CACHE_HOME point into the folder).
//
//   app.dir, app.dataDir, app.dbPath, app.display ('":N"')
//   await app.waitForRender(timeoutMs?)  -> {failed, title, subtitle}; failed is true on the
//                                           "无法打开本地名单" panel
//   await app.execute(fnOrBody, ...args)  synchronous script; a function is called with args,
//                                           a string is a function body (use `return`)
//   await app.evaluate(fn, ...args)       awaits fn(...args) in the page; resolves with its
//                                           value or throws an Error whose message is the
//                                           page's rejection message exactly (or the
//                                           rejection as text when it has no message)
//   await app.find(css) / app.findAll(css) -> element ids; app.click(css); app.clickElement(id)
//   await app.text(css); app.sendKeys(css, text); app.pressKey('Escape' | 'Enter' | char)
//   await app.title(); app.rect() -> {x, y, width, height}
//   await app.screenshot(path?) -> PNG Buffer of the window as the X screen shows it
//                                    (also written to path when given)
//   await app.row() -> {revision, payload, state} of the roster row (state = parsed payload)
//   await app.waitForRevision(n, timeoutMs?) -> the row once its revision is at least n
//   await app.sql(statement) -> sqlite3 CLI output (e.g. bump the revision behind the page)
//   app.console() -> what the page wrote to its console so far (test builds log it)
//                   as lines of the program's standard error
//   app.stderr()  -> the binary's standard error so far
//   app.exitStatus() -> the binary's exit status, or null while it runs
//   await app.session(method, route, body?) -> any other WebDriver command of the session
//                                              (e.g. 'POST', '/window/rect', {width, height})
//   await app.close() -> exit status of the binary after closing its window
//   await app.cleanup({keep}) -> stops everything and removes the folder (unless keep)
//
//   startScreen(size, windowManager) -> {display, stop()}: a virtual screen of its own
//   runBinary(dir, {display, timeoutMs, user}) -> {status, stderr}: starts the copy in
//   `dir` directly, without WebDriver (for start-up failures); user {uid, gid} runs it as
//   that user through setpriv; makeFolder() -> a fresh temp folder holding a copy of
//   the binary.
//   waitFor(check, timeoutMs, what) -> check()'s first truthy value, polled every 50 ms;
//   throws "timed out waiting for <what>" after timeoutMs.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { mainWindow } from './x-windows.mjs';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const KEYS = { Escape: '\uE00C', Enter: '\uE007', Tab: '\uE004', Backspace: '\uE003', Space: ' ' };

export function binaryPath(options = {}) {
  return options.binary ?? process.env.QUILVANE_BINARY ?? path.join(repo, 'build/test/host/quilvane');
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(check, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(50);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A virtual screen of our own, so parallel tests never see each other's windows.
export async function startScreen(size, windowManager) {
  // -noreset: an X server starts over whenever its last client goes, and a
  // client that connects meanwhile is refused. Before a program's first window
  // the only clients are the test's own short xdotool and xprop calls, so
  // without it a program starting then could find no display.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with status ${code}`)));
  });
  const display = `:${number}`;
  let wm = null;
  if (windowManager) {
    wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore', env: { ...process.env, DISPLAY: display } });
    // Ready once it has announced itself on the root window (its key bindings
    // and fullscreen handling are set up by then), however slow the machine.
    const announced = () => run('xprop', ['-display', display, '-root', '_NET_SUPPORTING_WM_CHECK'])
      .then(({ stdout }) => /window id # 0x/.test(stdout), () => false);
    await waitFor(announced, 20_000, 'openbox to manage the screen');
  }
  return {
    display,
    // Whether the screen still takes clients (for a test's failure message).
    answers: () => run('xdpyinfo', ['-display', display]).then(() => true, () => false),
    stop() {
      wm?.kill('SIGKILL');
      // Asked to end, Xvfb removes its lock file and socket; killed, it would leave
      // them for the next screen to find and judge by a process id that may be reused.
      xvfb.kill('SIGTERM');
    },
  };
}

// A fresh temp folder holding a copy of the binary (so "data" lands beside it)
// and of the web process's extension folder beside it, as installed.
export async function makeFolder(options = {}) {
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'quilvane-e2e-'));
  await fsp.copyFile(binaryPath(options), path.join(dir, 'quilvane'));
  await fsp.chmod(path.join(dir, 'quilvane'), 0o755);
  const extensions = path.join(path.dirname(binaryPath(options)), 'web-process');
  if (fs.existsSync(extensions)) await fsp.cp(extensions, path.join(dir, 'web-process'), { recursive: true });
  return dir;
}

function profileEnv(dir, display) {
  return {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: path.join(dir, 'xdg', 'data'),
    XDG_CACHE_HOME: path.join(dir, 'xdg', 'cache'),
    NO_AT_BRIDGE: '1',
  };
}

async function seedDatabase(dir, seed) {
  const data = path.join(dir, 'data');
  await fsp.mkdir(data, { recursive: true, mode: 0o755 });
  const payload =
    seed.state === null || seed.state === undefined
      ? 'null'
      : typeof seed.state === 'string'
        ? seed.state
        : JSON.stringify(seed.state);
  const sql =
    'CREATE TABLE IF NOT EXISTS roster ( id INTEGER PRIMARY KEY CHECK (id = 1), revision INTEGER NOT NULL, payload TEXT NOT NULL );' +
    `INSERT OR REPLACE INTO roster VALUES (1, ${Number(seed.revision ?? 0)}, '${payload.replaceAll("'", "''")}');`;
  // Through standard input: a large class would not fit on a command line.
  await new Promise((resolve, reject) => {
    const child = spawn('sqlite3', [path.join(data, 'quilvane.sqlite')], { stdio: ['pipe', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`sqlite3 seed failed: ${stderr}`))));
    child.stdin.end(sql);
  });
}

function spawnBinary(dir, { display = process.env.DISPLAY, user, detached = false } = {}) {
  const command = user ? 'setpriv' : path.join(dir, 'quilvane');
  const args = user ? ['--reuid', String(user.uid), '--regid', String(user.gid), '--clear-groups', path.join(dir, 'quilvane')] : [];
  const child = spawn(command, args, { cwd: dir, env: profileEnv(dir, display ?? ''), stdio: ['ignore', 'ignore', 'pipe'], detached });
  const run = { child, stderr: '', status: null };
  child.stderr.on('data', (chunk) => (run.stderr += chunk));
  run.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve((run.status = code ?? signal))));
  return run;
}

// Starts the copy in `dir` without WebDriver and waits for it to end (start-up
// failures end at once). Needs a display only when the start gets that far.
export async function runBinary(dir, { display = process.env.DISPLAY, timeoutMs = 15000, user } = {}) {
  const started = spawnBinary(dir, { display, user });
  const timer = setTimeout(() => started.child.kill('SIGKILL'), timeoutMs);
  const status = await started.exited;
  clearTimeout(timer);
  return { status, stderr: started.stderr };
}

// Starts the copy in `dir` without WebDriver and without waiting: `status`
// stays null while it runs; `stop()` ends it with WebKit's processes.
export function startBinary(dir, { display = process.env.DISPLAY } = {}) {
  const started = spawnBinary(dir, { display, detached: true });
  started.stop = () => {
    try {
      process.kill(-started.child.pid, 'SIGKILL');
    } catch {}
  };
  return started;
}

class WebDriverError extends Error {}

class DesktopApp {
  constructor(fields) {
    Object.assign(this, fields);
  }

  async request(method, route, body) {
    const response = await fetch(`${this.base}${route}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok || answer.value?.error) {
      throw new WebDriverError(`WebDriver ${answer.value?.error ?? response.status}: ${answer.value?.message ?? ''}`);
    }
    return answer.value;
  }

  session(method, route, body) {
    return this.request(method, `/session/${this.sessionId}${route}`, body);
  }

  execute(script, ...args) {
    const body = typeof script === 'function' ? `return (${script}).apply(null, arguments);` : script;
    return this.session('POST', '/execute/sync', { script: body, args });
  }

  async evaluate(fn, ...args) {
    const source = typeof fn === 'function' ? fn.toString() : `async () => { ${fn} }`;
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      Promise.resolve().then(() => (${source}).apply(null, args)).then(
        (value) => done({ ok: true, value: value === undefined ? null : value }),
        (error) => done({ ok: false, message: error && error.message !== undefined ? String(error.message) : String(error) }));`;
    const outcome = await this.session('POST', '/execute/async', { script, args });
    if (!outcome.ok) throw new Error(outcome.message);
    return outcome.value;
  }

  async waitForRender(timeoutMs = 15000) {
    return waitFor(
      () =>
        this.execute(() => {
          const title = document.getElementById('title')?.textContent ?? '';
          const failed = title === '无法打开本地名单';
          if (!failed && !document.body?.hasAttribute('data-view')) return null;
          return { failed, title, subtitle: document.getElementById('subtitle')?.textContent ?? '' };
        }),
      timeoutMs,
      'the first render',
    );
  }

  async find(css) {
    const found = await this.session('POST', '/element', { using: 'css selector', value: css });
    return found[ELEMENT];
  }

  async findAll(css) {
    const found = await this.session('POST', '/elements', { using: 'css selector', value: css });
    return found.map((element) => element[ELEMENT]);
  }

  async click(css) {
    await this.clickElement(await this.find(css));
  }

  async clickElement(id) {
    await this.session('POST', `/element/${id}/click`, {});
  }

  async text(css) {
    return this.session('GET', `/element/${await this.find(css)}/text`);
  }

  async sendKeys(css, text) {
    await this.session('POST', `/element/${await this.find(css)}/value`, { text });
  }

  async pressKey(key) {
    const value = KEYS[key] ?? key;
    await this.session('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }],
    });
    await this.session('DELETE', '/actions').catch(() => {});
  }

  title() {
    return this.session('GET', '/title');
  }

  rect() {
    return this.session('GET', '/window/rect');
  }

  // The X window id of the board's main window, for input and screenshots
  // from outside the driver.
  windowId() {
    return mainWindow(this.display);
  }

  // Taken from the X screen rather than through the driver: WebKit's own
  // snapshot never answers while the view draws without the compositor.
  async screenshot(file) {
    const env = { ...process.env, DISPLAY: this.display };
    const window = await this.windowId();
    const { stdout: png } = await run('import', ['-window', window || 'root', 'png:-'], {
      env, encoding: 'buffer', maxBuffer: 64 << 20 });
    if (file) await fsp.writeFile(file, png);
    return png;
  }

  async sql(statement) {
    const { stdout } = await run('sqlite3', ['-cmd', '.timeout 4000', this.dbPath, statement]);
    return stdout;
  }

  async row() {
    const { stdout } = await run('sqlite3', ['-json', '-cmd', '.timeout 4000', this.dbPath,
      'SELECT revision, payload FROM roster WHERE id = 1']);
    const [row] = JSON.parse(stdout || '[]');
    if (!row) return null;
    return { revision: row.revision, payload: row.payload, state: JSON.parse(row.payload) };
  }

  waitForRevision(revision, timeoutMs = 10000) {
    return waitFor(async () => {
      const row = await this.row();
      return row && row.revision >= revision ? row : null;
    }, timeoutMs, `revision ${revision}`);
  }

  // WebKit copies the page's console to the program's standard error.
  console() {
    return this.stderr().split('\n').filter((line) => line.includes(' CONSOLE ')).join('\n');
  }

  stderr() {
    return fs.existsSync(this.stderrFile) ? fs.readFileSync(this.stderrFile, 'utf8') : '';
  }

  exitStatus() {
    const text = fs.existsSync(this.statusFile) ? fs.readFileSync(this.statusFile, 'utf8').trim() : '';
    return text === '' ? null : Number(text);
  }

  // Closes the window the way a user would end the program and waits for the exit.
  async close(timeoutMs = 10000) {
    await this.session('DELETE', '/window').catch(() => {});
    const status = await waitFor(() => {
      const value = this.exitStatus();
      return value === null ? null : { value };
    }, timeoutMs, 'the program to end');
    await this.request('DELETE', `/session/${this.sessionId}`).catch(() => {});
    return status.value;
  }

  async cleanup({ keep = false } = {}) {
    live.delete(this);
    this.stopProcesses();
    if (!keep && !this.reused) await fsp.rm(this.dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }

  stopProcesses() {
    const pid = Number(fs.existsSync(this.pidFile) ? fs.readFileSync(this.pidFile, 'utf8') : 0);
    if (pid) {
      // The whole group: the web and network processes may outlive the window
      // for a moment and go on writing into the profile folder.
      try {
        process.kill(-pid, 'SIGKILL');
      } catch {}
    }
    this.driver.kill('SIGKILL');
    this.screen?.stop();
  }
}

const live = new Set();
process.on('exit', () => {
  for (const app of live) app.stopProcesses();
});

export async function launchDesktop(options = {}) {
  const reused = Boolean(options.dir);
  const dir = options.dir ?? (await makeFolder(options));
  if (options.seed) await seedDatabase(dir, options.seed);
  for (const name of ['exit-status', 'pid']) await fsp.rm(path.join(dir, name), { force: true });

  // The driver starts this wrapper, which records the program's pid and exit status.
  const wrapper = path.join(dir, 'launch.sh');
  await fsp.writeFile(
    wrapper,
    '#!/bin/sh\ncd "$(dirname "$0")"\n' +
      // A session of its own, so that stopping it also stops WebKit's child processes.
      'setsid ./quilvane >>console.log 2>>stderr.log </dev/null &\n' +
      'echo $! >pid\nwait $!\necho $? >exit-status\n',
    { mode: 0o755 },
  );

  const screen = await startScreen(options.screen ?? '1920x1080', options.windowManager ?? false);
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: profileEnv(dir, screen.display),
    stdio: 'ignore',
  });
  const app = new DesktopApp({
    dir,
    reused,
    dataDir: path.join(dir, 'data'),
    dbPath: path.join(dir, 'data', 'quilvane.sqlite'),
    display: screen.display,
    screen,
    driver,
    base: `http://127.0.0.1:${port}`,
    consoleFile: path.join(dir, 'console.log'),
    stderrFile: path.join(dir, 'stderr.log'),
    statusFile: path.join(dir, 'exit-status'),
    pidFile: path.join(dir, 'pid'),
  });
  live.add(app);
  try {
    await waitFor(() => app.request('GET', '/status').then((s) => s.ready !== undefined), 5000, 'WebKitWebDriver');
    const created = await app.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: wrapper, args: [] } } },
    });
    app.sessionId = created.sessionId;
    if (options.waitForRender ?? true) app.firstRender = await app.waitForRender();
    return app;
  } catch (error) {
    error.message += `\nprogram stderr:\n${app.stderr()}`;
    await app.cleanup({ keep: reused });
    throw error;
  }
}
