// The program's top-level X windows as xdotool and xprop see them, for tests that
// act on the window from outside WebDriver (keys, the save dialog, message boxes).
//
// GTK names every top-level window after the program: the main window, its
// dialogs, and also the short-lived tooltips, popups and completion lists. A
// window is therefore told by its type and owner, never by its name alone, and
// every X call here survives a window that vanishes while it is asked about.
//
//   programWindows(display, name?) -> [{id, type, transientFor}] of the visible windows
//                                     named `name` (default "Quilvane"); type is the
//                                     _NET_WM_WINDOW_TYPE without its prefix ('NORMAL',
//                                     'DIALOG', 'TOOLTIP', …) or '' when unset
//   mainWindow(display) -> id of the visible normal window, or '' when there is none
//   waitForDialog(display, {name, timeoutMs}) -> id of a visible dialog that has the
//                                     keyboard focus (a transient one, or one that
//                                     stands alone such as a start-up message box)
//   answerWith(display, dialog, keys) runs `keys(xdotool)` once the dialog has the
//                                     focus, then waits until the dialog is gone; a
//                                     dialog not yet ready is given the focus again
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

export function xdotoolOn(display) {
  return (...args) => run('xdotool', args, { env: { ...process.env, DISPLAY: display } });
}

// Errors X gives for a window that went away, or is not viewable yet, between two calls.
function windowGone(error) {
  return /BadWindow|BadMatch|XGetWindowProperty|window .* not found/i.test(`${error.stderr ?? ''}${error.message}`);
}

async function properties(display, id) {
  const { stdout } = await run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE', 'WM_TRANSIENT_FOR'],
    { env: { ...process.env, DISPLAY: display } });
  const type = /_NET_WM_WINDOW_TYPE_([A-Z_]+)/.exec(stdout)?.[1] ?? '';
  const transientFor = /WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)/.exec(stdout)?.[1];
  return { id, type, transientFor: transientFor ? String(parseInt(transientFor, 16)) : '' };
}

// The visible windows whose name matches the xdotool pattern, with their type and owner.
async function windowsMatching(display, pattern) {
  const { stdout } = await xdotoolOn(display)('search', '--onlyvisible', '--name', pattern)
    .catch(() => ({ stdout: '' })); // none found: xdotool exits 1
  const found = [];
  for (const id of stdout.trim().split('\n').filter(Boolean)) {
    // A window that vanished since the search is simply not there any more.
    const window = await properties(display, id).catch((error) => {
      if (windowGone(error)) return null;
      throw error;
    });
    if (window) found.push(window);
  }
  return found;
}

export function programWindows(display, name = 'Quilvane') {
  return windowsMatching(display, `^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
}

export async function mainWindow(display) {
  return (await programWindows(display)).find((w) => w.type === 'NORMAL' && !w.transientFor)?.id ?? '';
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The focus as X reports it, or '' while it is unknown.
async function focused(display) {
  const { stdout } = await xdotoolOn(display)('getwindowfocus', '-f').catch(() => ({ stdout: '' }));
  return stdout.trim();
}

export async function waitForDialog(display, { name = 'Quilvane', timeoutMs = 15_000 } = {}) {
  const xdotool = xdotoolOn(display);
  const deadline = Date.now() + timeoutMs;
  let seen = [];
  while (Date.now() < deadline) {
    seen = await programWindows(display, name);
    const dialog = seen.find((w) => w.type === 'DIALOG');
    if (dialog) {
      // Mapped is not yet ready for keys: wait until the dialog holds the focus.
      try {
        await xdotool('windowfocus', '--sync', dialog.id);
        if ((await focused(display)) === dialog.id) return dialog.id;
      } catch (error) {
        if (!windowGone(error)) throw error;
      }
    }
    await pause(100);
  }
  const all = await windowsMatching(display, '.').catch(() => []);
  throw new Error(`no dialog named ${name} took the focus within ${timeoutMs} ms; ` +
    `named so: ${JSON.stringify(seen)}; all visible: ${JSON.stringify(all)}`);
}

export async function answerWith(display, dialog, keys, { timeoutMs = 15_000 } = {}) {
  const xdotool = xdotoolOn(display);
  // The keys go to the focused window through XTEST, as a keyboard's would.
  await keys(xdotool);
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (!(await programWindows(display)).some((w) => w.id === dialog)) return;
    await pause(100);
  }
  throw new Error(`the dialog ${dialog} was still open ${timeoutMs} ms after it was answered`);
}
