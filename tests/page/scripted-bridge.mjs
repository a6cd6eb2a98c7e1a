// The fake bridge (fake-bridge.mjs) with a scripted host for desktop-mode specs:
// every write and export waits until the test answers it, so a spec decides when
// and how each is stored.
import { expect } from './fixtures.mjs';
import { openFakeBridge } from './fake-bridge.mjs';

// Opens the board in desktop mode with `stored` at `revision` in the snapshot.
export function openScriptedBoard(page, server, stored, { revision = 4 } = {}) {
  return openFakeBridge(page, server, {
    stored,
    revision,
    extend(bridge, host) {
      host.calls = [];
      const call = (method, args) => new Promise((resolve, reject) => {
        host.calls.push({ method, args: structuredClone(args), resolve, reject });
      });
      // An award's write (SaveAward, with its entries as a third argument) is
      // one in the same chain of writes, so both are scripted as `save`.
      bridge.save = (doc, rev) => call('save', [doc, rev]);
      bridge.saveAward = (doc, rev, entries) => call('save', [doc, rev, entries]);
      bridge.exportBackup = (doc) => call('exportBackup', [doc]);
      bridge.exportRanking = (classId) => call('exportRanking', [classId]);
    },
  });
}

// The scripted calls of one method so far, as { method, args }.
export function calls(page, method) {
  return page.evaluate((method) => window.__host.calls
    .filter((c) => c.method === method)
    .map(({ args }) => ({ method, args })), method);
}

// Waits for call number `index` of `method` and gives it.
export async function bridgeCall(page, method, index) {
  await expect.poll(async () => (await calls(page, method)).length).toBeGreaterThan(index);
  return (await calls(page, method))[index];
}

// Answers call number `index` of `method`: { value } resolves it, { error }
// rejects it with an Error of that message, { rawError } with the bare value.
export async function answer(page, method, index, outcome) {
  await bridgeCall(page, method, index);
  await page.evaluate(([method, index, outcome]) => {
    const call = window.__host.calls.filter((c) => c.method === method)[index];
    if ('value' in outcome) call.resolve(outcome.value);
    else if ('error' in outcome) call.reject(new Error(outcome.error));
    else call.reject(outcome.rawError);
  }, [method, index, outcome]);
}

// Lets the page react to what was answered.
export function settle(page) {
  return page.evaluate(() => new Promise((done) => setTimeout(done, 50)));
}
