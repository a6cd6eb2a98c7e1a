// The one fake of the host's bridge for the page's desktop-mode specs and
// benchmarks. openFakeBridge() starts the board against a bridge that has
// every method the host's bridge has (desktop.js createBridge) and keeps its
// contract in the simplest way: every write is stored at once with the next
// revision, the record and the preferences are empty, every export is
// cancelled (''), no picker round is stored, no group book is stored (the
// day's empty one is answered), fullscreen is granted. A spec
// changes what it needs with `extend`, a function run in the page before the
// board starts:
//   extend(bridge, host, arg)
//     bridge  the object the board receives as window.quilvaneDesktop: replace
//             or wrap its methods
//     host    window.__host: { revision, log: [{ method, args }], leaveFullscreen() }
//             (every call of every method is logged, the spec's own methods too)
//     arg     the spec's `arg`, passed through as JSON
// Only what a spec changes is written in it; a method the host gains is added
// here once. `log: false` leaves the calls unlogged (a benchmark's awards);
// `ready: false` returns once the page is loaded, before the board has drawn.
import { boardReady } from './fixtures.mjs';

export async function openFakeBridge(page, server, {
  stored, revision = 4, extend = null, arg = null, log = true, ready = true,
} = {}) {
  await page.addInitScript(({ stored, revision, extendSource, arg, log }) => {
    const exitListeners = [];
    const host = {
      revision,
      log: [],
      // The window leaving fullscreen on its own.
      leaveFullscreen() {
        for (const listener of exitListeners) listener();
      },
    };
    const store = async () => {
      host.revision += 1;
      return host.revision;
    };
    const bridge = {
      snapshot: { revision, state: stored },
      load: async () => bridge.snapshot,
      save: store,
      saveAward: store,
      saveBoard: store,
      loadGroups: async (day) => ({ groups: [], absent: { day, members: [] }, skipped: 0 }),
      exportBackup: async () => '',
      exportRanking: async () => '',
      exportRecord: async () => '',
      fullscreen: async () => {},
      onFullscreenExit: (listener) => {
        exitListeners.push(listener);
      },
      loadPickerRound: async () => null,
      savePickerRound: async () => ({}),
      loadRecord: async () => ({ entries: [], skipped: 0 }),
      setReason: async () => ({}),
      loadPreference: async () => null,
      savePreference: async () => ({}),
    };
    window.__host = host;
    if (extendSource) (0, eval)(`(${extendSource})`)(bridge, host, arg);
    // Logged as the board calls them, after the spec's changes.
    for (const [method, given] of Object.entries(bridge)) {
      if (!log || typeof given !== 'function') continue;
      bridge[method] = (...args) => {
        host.log.push({ method, args: structuredClone(args.filter((value) => typeof value !== 'function')) });
        return given(...args);
      };
    }
    window.quilvaneDesktop = bridge;
  }, { stored, revision, extendSource: extend && functionSource(extend), arg, log });
  await page.goto(server.url + '/');
  if (ready) await boardReady(page);
}

// The arguments of every call of one bridge method so far.
export function hostCalls(page, method) {
  return page.evaluate((method) => window.__host.log.filter((call) => call.method === method).map((call) => call.args), method);
}

// A function's text as an expression, also for a method written `extend(bridge) {…}`.
function functionSource(fn) {
  const source = fn.toString();
  return /^(async\s+)?(function\b|\(|[\w$]+\s*=>)/.test(source) ? source : 'function ' + source;
}
