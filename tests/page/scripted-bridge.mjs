// A scripted bridge object for desktop-mode specs: every host call waits until
// the test answers it, so a spec decides when and how each write is stored.
import { expect, boardReady } from './fixtures.mjs';

// Opens the board in desktop mode with `stored` at `revision` in the snapshot.
export async function openScriptedBoard(page, server, stored, { revision = 4 } = {}) {
  await page.addInitScript(({ stored, revision }) => {
    const log = { calls: [] };
    window.__bridge = log;
    const call = (method, args) => new Promise((resolve, reject) => {
      log.calls.push({ method, args: structuredClone(args), resolve, reject });
    });
    window.quilvaneDesktop = {
      snapshot: { revision, state: stored },
      load: () => Promise.resolve(window.quilvaneDesktop.snapshot),
      save: (doc, rev) => call('save', [doc, rev]),
      exportBackup: (doc) => call('exportBackup', [doc]),
      exportRanking: (classId) => call('exportRanking', [classId]),
      fullscreen: () => Promise.resolve(),
      onFullscreenExit: () => {},
    };
  }, { stored, revision });
  await page.goto(server.url + '/');
  await boardReady(page);
}

// The host calls of one method so far, as { method, args }.
export function calls(page, method) {
  return page.evaluate((method) => window.__bridge.calls
    .filter((c) => c.method === method)
    .map(({ args }) => ({ method, args })), method);
}

// Waits for call number `index` of `method` and gives it.
export async function bridgeCall(page, method, index) {
  await expect.poll(async () => (await calls(page, method)).length).toBeGreaterThan(index);
  return (await calls(page, method))[index];
}

// Answers call number `index` of `method`: { value } resolves it, { error }
// rejects it with an Error of that message.
export async function answer(page, method, index, outcome) {
  await bridgeCall(page, method, index);
  await page.evaluate(([method, index, outcome]) => {
    const call = window.__bridge.calls.filter((c) => c.method === method)[index];
    if ('value' in outcome) call.resolve(outcome.value);
    else call.reject(new Error(outcome.error));
  }, [method, index, outcome]);
}

// Lets the page react to what was answered.
export function settle(page) {
  return page.evaluate(() => new Promise((done) => setTimeout(done, 50)));
}
