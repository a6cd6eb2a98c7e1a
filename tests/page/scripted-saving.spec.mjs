// Desktop saving against a scripted bridge: an award's notice never claims a
// write the host refused. While the newest settled write has failed, every
// award says it is not stored; once a write is stored again, awards confirm.
import { test, expect, markPaintedInSoftware, rosterDoc } from './fixtures.mjs';
import { openScriptedBoard, answer, bridgeCall, calls, settle } from './scripted-bridge.mjs';
import { openFakeBridge, hostCalls } from './fake-bridge.mjs';
import { heldHeights, statusLine } from './painted-in-software.mjs';

const STORED = rosterDoc({ 一班: [['甲', 3], ['乙', 12]] });
const CONFLICT = '数据库已在其他窗口修改，请先导出当前备份，再重启应用';
const UNSAVED = ' · 未保存到 SQLite';

const IDS = { 甲: 'c0-m0', 乙: 'c0-m1' };

// A click on the member's figure: it is selected alone and gets one point.
async function awardTo(page, name) {
  await page.locator(`#stage-content [data-scene-member="${IDS[name]}"]`).click();
}

test.describe('an award whose write the host refuses', () => {
  test('its notice says it is not stored, keeps its undo, and the status shows the host\'s text', async ({ page, pageServer }) => {
    await openScriptedBoard(page, pageServer, STORED);
    await awardTo(page, '甲');
    await expect(page.locator('#toast-text')).toHaveText('给 甲 +1 分（3 → 4）');
    await answer(page, 'save', 0, { error: CONFLICT });

    await expect(page.locator('#toast-text')).toHaveText('给 甲 +1 分（3 → 4）' + UNSAVED);
    await expect(page.locator('#undo')).toBeVisible();
    await expect(page.locator('#storage-status')).toHaveText('保存失败：' + CONFLICT);

    await page.locator('#undo').click();
    await expect(page.locator('#toast-text')).toHaveText('已撤销本次加分');
    const undo = await bridgeCall(page, 'save', 1);
    expect(undo.args[0].classes[0].members[0].score).toBe(3);
    expect(undo.args[1]).toBe(4);
  });

  test('later awards say they are not stored until a write is stored again', async ({ page, pageServer }) => {
    await openScriptedBoard(page, pageServer, STORED);
    await awardTo(page, '甲');
    await answer(page, 'save', 0, { error: CONFLICT });
    await expect(page.locator('#toast-text')).toHaveText(/未保存到 SQLite$/);

    // Before its own write is answered, the next award already says so.
    await awardTo(page, '乙');
    await bridgeCall(page, 'save', 1);
    await expect(page.locator('#toast-text')).toHaveText('给 乙 +1 分（12 → 13）' + UNSAVED);
    await expect(page.locator('#storage-status')).toHaveText('正在写入 SQLite…');
    await answer(page, 'save', 1, { error: CONFLICT });
    await settle(page);
    await expect(page.locator('#toast-text')).toHaveText('给 乙 +1 分（12 → 13）' + UNSAVED);
    await expect(page.locator('#storage-status')).toHaveText('保存失败：' + CONFLICT);

    // This one is stored: its notice confirms once the host has answered.
    await awardTo(page, '乙');
    await expect(page.locator('#toast-text')).toHaveText('给 乙 +1 分（13 → 14）' + UNSAVED);
    await answer(page, 'save', 2, { value: 5 });
    await expect(page.locator('#toast-text')).toHaveText('给 乙 +1 分（13 → 14）');
    await expect(page.locator('#storage-status')).toHaveText('已保存到 SQLite');

    // And the next award confirms at once.
    await awardTo(page, '甲');
    await expect(page.locator('#toast-text')).toHaveText('给 甲 +1 分（4 → 5）');
    expect((await bridgeCall(page, 'save', 3)).args[1]).toBe(5);
  });

  test('a refusal that arrives after another notice leaves that notice alone', async ({ page, pageServer }) => {
    await openScriptedBoard(page, pageServer, STORED);
    await awardTo(page, '甲');
    await page.getByRole('button', { name: '导出备份' }).click();
    await answer(page, 'exportBackup', 0, { value: '/home/t/Quilvane-名单备份.json' });
    await expect(page.locator('#toast-text')).toHaveText('已导出名单和积分备份');
    await answer(page, 'save', 0, { error: CONFLICT });
    await expect(page.locator('#storage-status')).toHaveText('保存失败：' + CONFLICT);
    await settle(page);
    await expect(page.locator('#toast-text')).toHaveText('已导出名单和积分备份');
    await expect(page.locator('#undo')).toBeHidden();
    expect(await calls(page, 'save')).toHaveLength(1);
  });
});

// The GTK window paints without a compositor and marks the root so; there
// the status line keeps the height of one line for its state texts (so a new
// one lays out the line alone) and lets it go for a failure's message.
test.describe('the status line\'s height', () => {
  for (const paint of [undefined, 'software']) {
    test(`painted ${paint ? 'in software' : 'as usual'}: one line for each state, the whole message for a failure`, async ({ page, pageServer }) => {
      if (paint) await markPaintedInSoftware(page);
      await openScriptedBoard(page, pageServer, STORED);
      const status = page.locator('#storage-status');
      // The line's height, checked against a copy of it that holds nothing back.
      const height = async () => {
        const { heights: [shown, natural] } = await page.evaluate(heldHeights, statusLine);
        expect(shown).toBe(natural);
        return shown;
      };
      await expect(status).toHaveText('已连接 SQLite');
      const oneLine = await height();
      expect(oneLine).toBeGreaterThan(10);

      await awardTo(page, '甲');
      await expect(status).toHaveText('正在写入 SQLite…');
      expect(await height()).toBe(oneLine);
      await answer(page, 'save', 0, { error: CONFLICT });
      await expect(status).toHaveText('保存失败：' + CONFLICT);
      expect(await height()).toBeGreaterThan(oneLine * 1.5);

      await awardTo(page, '乙');
      await answer(page, 'save', 1, { value: 5 });
      await expect(status).toHaveText('已保存到 SQLite');
      expect(await height()).toBe(oneLine);
    });
  }
});

test.describe('the window\'s close', () => {
  test('flush() settles only once every write is answered, also those queued while it waits', async ({ page, pageServer }) => {
    await openScriptedBoard(page, pageServer, STORED);
    await awardTo(page, '甲');
    await page.evaluate(() => {
      window.__flushed = null;
      window.quilvaneDesktop.flush().then((stored) => { window.__flushed = stored; });
    });
    // Two more changes while the window waits to close.
    await awardTo(page, '乙');
    await page.locator('#mute').click();
    await answer(page, 'save', 0, { value: 5 });
    await answer(page, 'save', 1, { value: 6 });
    await settle(page);
    expect(await page.evaluate(() => window.__flushed)).toBeNull();
    await answer(page, 'save', 2, { value: 7 });
    await expect.poll(() => page.evaluate(() => window.__flushed)).toBe(true);
    expect((await calls(page, 'save')).map((c) => c.args[1])).toEqual([4, 5, 6]);
  });

  test('flush() gives false when the newest write failed', async ({ page, pageServer }) => {
    await openScriptedBoard(page, pageServer, STORED);
    expect(await page.evaluate(() => window.quilvaneDesktop.flush())).toBe(true);
    await awardTo(page, '甲');
    await answer(page, 'save', 0, { error: CONFLICT });
    expect(await page.evaluate(() => window.quilvaneDesktop.flush())).toBe(false);
  });
});

// A host that stores what it is sent, or refuses write number n with
// outcomes[n]; an entry it holds already is passed over, as the host does.
function refusingHost(bridge, host, outcomes) {
  host.stored = { roster: null, entries: new Map() };
  host.writes = 0;
  const write = async (doc, revision, entries = []) => {
    const outcome = outcomes[host.writes++] ?? 'stored';
    if (outcome !== 'stored') throw new Error(outcome);
    for (const entry of entries) if (!host.stored.entries.has(entry.id)) host.stored.entries.set(entry.id, entry);
    host.stored.roster = doc;
    host.revision += 1;
    return host.revision;
  };
  bridge.save = (doc, revision) => write(doc, revision);
  bridge.saveAward = write;
}

test.describe('record entries of refused writes', () => {
  const LOCKED = 'database is locked';
  // Six writes: award 甲, award 乙, its undo, mute, award 甲, sound on.
  const cases = [
    { name: 'every write refused but the last', outcomes: [LOCKED, LOCKED, LOCKED, LOCKED, LOCKED, 'stored'] },
    { name: 'refusals between stored writes', outcomes: [LOCKED, 'stored', CONFLICT, LOCKED, 'stored', 'stored'] },
    { name: 'a conflict first, a refused award late', outcomes: [CONFLICT, 'stored', 'stored', 'stored', LOCKED, 'stored'] },
  ];
  for (const { name, outcomes } of cases) {
    test(`${name}: each stored score is the sum of its stored entries, none lost`, async ({ page, pageServer }) => {
      await openFakeBridge(page, pageServer, {
        stored: rosterDoc({ 一班: [['甲', 0], ['乙', 0]] }),
        extend: refusingHost,
        arg: outcomes,
      });
      await awardTo(page, '甲');
      await awardTo(page, '乙');
      await page.locator('#undo').click();
      await page.locator('#mute').click();
      await awardTo(page, '甲');
      await page.locator('#mute').click();
      expect(await page.evaluate(() => window.quilvaneDesktop.flush())).toBe(true);

      const { roster, entries } = await page.evaluate(() => ({
        roster: window.__host.stored.roster,
        entries: [...window.__host.stored.entries.values()],
      }));
      expect(entries.map((entry) => [entry.memberName, entry.kind, entry.amount]))
        .toEqual([['甲', 'award', 1], ['乙', 'award', 1], ['乙', 'undo', -1], ['甲', 'award', 1]]);
      for (const member of roster.classes[0].members) {
        const sum = entries.filter((entry) => entry.memberId === member.id).reduce((total, entry) => total + entry.amount, 0);
        expect(member.score, member.name).toBe(sum);
      }
      // Once stored, an entry is not sent again.
      const awards = (await hostCalls(page, 'saveAward')).length;
      await page.locator('#mute').click();
      expect(await page.evaluate(() => window.quilvaneDesktop.flush())).toBe(true);
      expect(await hostCalls(page, 'saveAward')).toHaveLength(awards);
      expect(await hostCalls(page, 'save')).not.toHaveLength(0);
    });
  }
});

test.describe('an import the host refuses', () => {
  test('is taken back, as a refused restore is, and later writes carry the board from before', async ({ page, pageServer }) => {
    await openScriptedBoard(page, pageServer, STORED);
    await page.getByRole('button', { name: '＋ 录入' }).click();
    await page.locator('#names').fill('丙\n丁');
    await page.getByRole('button', { name: '加入名单' }).click();
    const write = await bridgeCall(page, 'save', 0);
    expect(write.args[0].classes[0].members.map((member) => member.name)).toEqual(['甲', '乙', '丙', '丁']);
    await answer(page, 'save', 0, { error: '名单包含无效或重复的成员：丙' });

    await expect(page.locator('#toast-text')).toHaveText('导入失败，已恢复原名单。');
    await expect(page.locator('#roster-count')).toHaveText('2 人');
    await awardTo(page, '甲');
    const next = await bridgeCall(page, 'save', 1);
    expect(next.args[0].classes[0].members.map((member) => [member.name, member.score])).toEqual([['甲', 4], ['乙', 12]]);
  });
});

// The notice fades after 7 s; the warning does not, while the newest answered
// write has failed: it is as large as the notice, in the window, also
// projecting, and the board goes on showing the score it holds.
test.describe('a refused write stays in sight', () => {
  for (const projecting of [false, true]) {
    test(`the warning stays until a write is stored${projecting ? ', projecting' : ''}`, async ({ page, pageServer }) => {
      await page.clock.install();
      await page.setViewportSize({ width: 1366, height: 705 });
      await openScriptedBoard(page, pageServer, STORED);
      const warning = page.locator('#save-warning');
      await expect(warning).toBeHidden();
      if (projecting) await page.locator('#project').click();
      await awardTo(page, '甲');
      await answer(page, 'save', 0, { error: CONFLICT });
      await expect(warning).toHaveText('保存失败：' + CONFLICT + UNSAVED);

      await page.clock.runFor(8000);
      await expect(page.locator('#toast')).toBeHidden();
      await expect(warning).toBeVisible();
      await expect(page.locator(`[data-scene-member="${IDS.甲}"] b`)).toHaveText('4');
      const seen = await warning.evaluate((element) => {
        const box = element.getBoundingClientRect();
        return { inside: box.top >= 0 && box.bottom <= innerHeight && box.left >= 0 && box.right <= innerWidth,
          fontSize: parseFloat(getComputedStyle(element).fontSize) };
      });
      expect(seen).toEqual({ inside: true, fontSize: 16 });

      // A later write that is stored takes it away; one still pending does not.
      await awardTo(page, '甲');
      await bridgeCall(page, 'save', 1);
      await expect(warning).toBeVisible();
      await answer(page, 'save', 1, { value: 5 });
      await expect(warning).toBeHidden();
    });
  }
});
