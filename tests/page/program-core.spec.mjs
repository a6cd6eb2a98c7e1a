// Desktop mode against the real binary: the bootstrap, the queued
// revision-checked saves, a conflict, the failure panel, and projection
// through the host. Each test starts its own copy in a fresh folder.
import { test, expect } from './fixtures.mjs';
import { desktopSuite } from './program-harness.mjs';

const CONFLICT = '数据库已在其他窗口修改，请先导出当前备份，再重启应用';
const doc = {
  classes: [{ id: 'a', name: '一班', members: [
    { id: 'm1', name: '甲', score: 1 }, { id: 'm2', name: '乙', score: 2 }, { id: 'm3', name: '丙', score: 3 }] }],
  activeClassId: 'a', mode: 'farm', muted: false,
};

const launchDesktop = desktopSuite();

let app;

const statusText = () => app.execute(() => document.getElementById('storage-status').textContent);

test.describe('start and saving', () => {
  test('an empty store receives the sample roster at once, written with revision 0', async () => {
    app = await launchDesktop();
    const row = await app.waitForRevision(1);
    expect(row.revision).toBe(1);
    expect(row.state.classes[0].members.map((member) => member.name))
      .toEqual(['林小满', '周可可', '陈一诺', '许小禾', '苏晴', '江星野', '陆悠悠', '顾小舟']);
    await expect.poll(statusText).toBe('已保存到 SQLite');
    const shown = await app.execute(() => ({
      statusHidden: document.getElementById('storage-status').hidden,
      exportText: document.getElementById('export-ranking').textContent,
    }));
    expect(shown).toEqual({ statusHidden: false, exportText: '导出 Excel' });
  });

  test('an empty store takes the roster that local storage holds, saved at once with revision 0', async () => {
    const first = await launchDesktop();
    await first.waitForRevision(1);
    await first.execute((text) => localStorage.setItem('quilvane-v1', text), JSON.stringify(doc));
    expect(await first.close()).toBe(0);
    // As on a new database: nothing stored yet, but the web profile kept its local storage.
    await first.sql("UPDATE roster SET revision = 0, payload = 'null' WHERE id = 1;");

    app = await launchDesktop({ dir: first.dir });
    const row = await app.waitForRevision(1);
    expect(row.revision).toBe(1);
    expect(row.state.classes).toEqual(doc.classes);
    expect(row.state.activeClassId).toBe('a');
    await expect.poll(statusText).toBe('已保存到 SQLite');
    expect(await app.execute(() => document.querySelector('#roster-list .member-name').textContent)).toBe('甲');
  });

  test('three quick changes are written in order with revisions n, n+1, n+2; the status waits for the last', async () => {
    app = await launchDesktop({ seed: { revision: 5, state: doc } });
    expect(await statusText()).toBe('已连接 SQLite');
    await app.evaluate(async () => {
      const bridge = window.quilvaneDesktop;
      const save = bridge.save;
      const saveAward = bridge.saveAward;
      window.__sent = [];
      window.__statuses = [];
      let settled = 0;
      bridge.save = (roster, revision) => {
        window.__sent.push(revision);
        return save(roster, revision).finally(() => { settled += 1; });
      };
      // Awards travel with their record entries, through SaveAward.
      bridge.saveAward = (roster, revision, entries) => {
        window.__sent.push(revision);
        return saveAward(roster, revision, entries).finally(() => { settled += 1; });
      };
      const status = document.getElementById('storage-status');
      // Every text the status line shows, with how many writes had settled by then.
      new MutationObserver(() => {
        window.__statuses.push(`${status.textContent} @${settled}`);
      }).observe(status, { childList: true, characterData: true, subtree: true });
      const board = await import('/app.js');
      board.addPoints(1, ['m1']);
      board.addPoints(1, ['m2']);
      board.addPoints(1, ['m3']);
    });
    const row = await app.waitForRevision(8);
    expect(row.revision).toBe(8);
    expect(row.state.classes[0].members.map((member) => member.score)).toEqual([2, 3, 4]);
    await expect.poll(statusText).toBe('已保存到 SQLite');
    const seen = await app.execute(() => ({ sent: window.__sent, statuses: window.__statuses }));
    // Only the newest write may set the outcome: "saved" once all three have settled.
    expect(seen).toEqual({ sent: [5, 6, 7], statuses: ['正在写入 SQLite… @0', '已保存到 SQLite @3'] });
  });

  test('a revision changed behind the page gives the conflict message, and later saves keep failing', async () => {
    app = await launchDesktop({ seed: { revision: 3, state: doc } });
    await app.sql('UPDATE roster SET revision = revision + 1 WHERE id = 1;');
    await app.evaluate(async () => (await import('/app.js')).addPoints(5, ['m1']));
    await expect.poll(statusText).toBe('保存失败：' + CONFLICT);
    await app.evaluate(async () => (await import('/app.js')).addPoints(5, ['m1']));
    await expect.poll(statusText).toBe('保存失败：' + CONFLICT);
    const after = await app.execute(() => document.querySelector('#roster-list .score').textContent);
    expect(after).toBe('11');
    const row = await app.row();
    expect(row.revision).toBe(4);
    expect(row.state.classes[0].members[0].score).toBe(1);
  });

  test('a refused write shows the host\'s text unless a newer write is queued; the revision stays for the next', async () => {
    app = await launchDesktop({ seed: { revision: 4, state: doc } });
    const board = (script) => app.evaluate(new Function(`return import('/app.js').then((app) => { ${script} })`));
    // The page refuses a score past 2^53 - 1 itself, so the test spoils one
    // write on its way to the host, which refuses it with its own text.
    await app.execute(() => {
      const bridge = window.quilvaneDesktop;
      const save = bridge.save;
      bridge.save = (roster, revision) => {
        if (!window.__spoilNext) return save(roster, revision);
        window.__spoilNext = false;
        const spoiled = structuredClone(roster);
        spoiled.classes[0].members[0].score = 9007199254740992;
        return save(spoiled, revision);
      };
      // Awards and their undo travel with their record entries, through SaveAward.
      const saveAward = bridge.saveAward;
      bridge.saveAward = (roster, revision, entries) => {
        if (!window.__spoilNext) return saveAward(roster, revision, entries);
        window.__spoilNext = false;
        const spoiled = structuredClone(roster);
        spoiled.classes[0].members[0].score = 9007199254740992;
        return saveAward(spoiled, revision, entries);
      };
    });

    await board(`window.__spoilNext = true; app.addPoints(5, ['m1']);`);
    await expect.poll(statusText).toBe('保存失败：名单包含无效或重复的成员：甲');
    await board(`document.getElementById('undo').click();`);
    await app.waitForRevision(5);
    await expect.poll(statusText).toBe('已保存到 SQLite');

    await app.execute(() => {
      const status = document.getElementById('storage-status');
      window.__statuses = [];
      new MutationObserver(() => window.__statuses.push(status.textContent))
        .observe(status, { childList: true, characterData: true, subtree: true });
    });
    // The refused write is followed at once by a good one: only the good one speaks.
    await board(`window.__spoilNext = true; app.addPoints(5, ['m1']); document.getElementById('undo').click();`);
    await app.waitForRevision(6);
    await expect.poll(statusText).toBe('已保存到 SQLite');
    expect(await app.execute(() => window.__statuses)).toEqual(['正在写入 SQLite…', '已保存到 SQLite']);
    expect((await app.row()).state.classes[0].members[0].score).toBe(1);
  });

  test('a stored document the page refuses stops on the failure panel with the roster and action bar inert', async () => {
    const refused = { ...doc, classes: [doc.classes[0], { ...doc.classes[0], id: 'b' }] };
    app = await launchDesktop({ seed: { revision: 2, state: refused } });
    expect(app.firstRender.failed).toBe(true);
    const panel = await app.execute(() => ({
      title: document.getElementById('title').textContent,
      subtitle: document.getElementById('subtitle').textContent,
      rosterInert: document.querySelector('.roster').inert,
      actionsInert: document.querySelector('.action-bar').inert,
    }));
    expect(panel).toEqual({ title: '无法打开本地名单', subtitle: '包含重复班级', rosterInert: true, actionsInert: true });
    expect((await app.row()).revision).toBe(2);
  });
});

test.describe('projection through the host', () => {
  // Counts the page's own fullscreen requests and the host's exit events.
  async function watchFullscreen() {
    await app.execute(() => {
      const bridge = window.quilvaneDesktop;
      const fullscreen = bridge.fullscreen;
      window.__requests = [];
      window.__exits = 0;
      bridge.fullscreen = (flag) => {
        window.__requests.push(flag);
        return fullscreen(flag);
      };
      window.quilvaneShell.on('projection:exited', () => { window.__exits += 1; });
    });
  }
  const seen = () => app.execute(() => ({
    requests: window.__requests,
    exits: window.__exits,
    projecting: document.body.classList.contains('projecting'),
  }));

  for (const leave of ['button', 'Escape']) {
    test(`leaving by ${leave} asks the host once; the exit event that follows changes nothing`, async () => {
      app = await launchDesktop({ seed: { revision: 1, state: doc }, windowManager: true });
      await watchFullscreen();
      await app.click('#project');
      await expect.poll(seen).toMatchObject({ requests: [true], projecting: true });
      if (leave === 'button') await app.click('#project');
      else await app.pressKey('Escape');
      await expect.poll(seen).toEqual({ requests: [true, false], exits: 1, projecting: false });
      const focused = await app.execute(() => document.activeElement?.id);
      expect(focused).toBe('project');
    });
  }

  test('the host leaving fullscreen alone restores the workspace without a second request', async () => {
    app = await launchDesktop({ seed: { revision: 1, state: doc }, windowManager: true });
    await watchFullscreen();
    await app.click('#project');
    await expect.poll(seen).toMatchObject({ requests: [true], projecting: true });
    await app.evaluate(() => window.quilvaneShell.call('main.Desktop.SetProjection', false));
    await expect.poll(seen).toEqual({ requests: [true], exits: 1, projecting: false });
  });

  test('SetProjection(true) twice raises no event; false then raises exactly one', async () => {
    app = await launchDesktop({ seed: { revision: 1, state: doc }, windowManager: true });
    await watchFullscreen();
    await app.evaluate(async () => {
      await window.quilvaneShell.call('main.Desktop.SetProjection', true);
      await window.quilvaneShell.call('main.Desktop.SetProjection', true);
    });
    await new Promise((done) => setTimeout(done, 500));
    expect((await seen()).exits).toBe(0);
    await app.evaluate(() => window.quilvaneShell.call('main.Desktop.SetProjection', false));
    await expect.poll(seen).toMatchObject({ exits: 1 });
    await new Promise((done) => setTimeout(done, 500));
    expect((await seen()).exits).toBe(1);
  });
});
