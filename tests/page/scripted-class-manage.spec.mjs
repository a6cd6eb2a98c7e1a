// Class changes in desktop mode against a scripted bridge object: each change
// is one write of the whole document, a new term's reset entries travel with
// it (SaveAward), its undo sends the undo entries, and a change the host
// refuses shows in the status line and the notice like a refused award.
import { test, expect, rosterDoc } from './fixtures.mjs';
import { openFakeBridge, hostCalls } from './fake-bridge.mjs';
import { acceptDialogs } from './backup-helpers.mjs';

const STORED = rosterDoc({ 一班: [['甲', 5], ['乙', 2]], 二班: [['子', 4]] });

test.describe('class changes through the host', () => {
  test('a new term and its undo each go out as one write with their entries', async ({ page, pageServer }) => {
    await openFakeBridge(page, pageServer, { stored: STORED, revision: 1 });
    acceptDialogs(page);
    await page.getByRole('button', { name: '管理' }).click();
    await page.getByRole('button', { name: '新学期：积分清零' }).click();
    await expect.poll(async () => (await hostCalls(page, 'saveAward')).length).toBe(1);
    const [[roster, revision, entries]] = await hostCalls(page, 'saveAward');
    expect(revision).toBe(1);
    expect(roster.classes[0].members.map((member) => member.score)).toEqual([0, 0]);
    expect(entries.map((entry) => [entry.kind, entry.memberName, entry.amount, entry.className]))
      .toEqual([['reset', '甲', -5, '一班'], ['reset', '乙', -2, '一班']]);
    await expect(page.locator('#storage-status')).toHaveText('已保存到 SQLite');

    await page.locator('#undo').click();
    await expect.poll(async () => (await hostCalls(page, 'saveAward')).length).toBe(2);
    const [, [undone, next, undos]] = await hostCalls(page, 'saveAward');
    expect(next).toBe(2);
    expect(undone.classes[0].members.map((member) => member.score)).toEqual([5, 2]);
    expect(undos.map((entry) => [entry.kind, entry.amount])).toEqual([['undo', 5], ['undo', 2]]);
  });

  test('a rename is a plain write; one the host refuses says so and keeps its undo', async ({ page, pageServer }) => {
    await openFakeBridge(page, pageServer, {
      stored: STORED,
      revision: 1,
      extend(bridge) {
        bridge.save = async () => {
          throw new Error('班级名称或编号无效，或存在重复班级');
        };
      },
    });
    await page.getByRole('button', { name: '管理' }).click();
    await page.locator('#manage-class-name').fill('一年级');
    await page.getByRole('button', { name: '重命名班级' }).click();
    await expect(page.locator('#storage-status')).toHaveText('保存失败：班级名称或编号无效，或存在重复班级');
    await expect(page.locator('#toast-text')).toHaveText('已将班级「一班」改名为「一年级」 · 未保存到 SQLite');
    await expect(page.locator('#undo')).toBeVisible();
    const [[roster]] = await hostCalls(page, 'save');
    expect(roster.classes.map((klass) => klass.name)).toEqual(['一年级', '二班']);
  });

  test('an absence goes out with the roster in one SaveBoard write', async ({ page, pageServer }) => {
    await openFakeBridge(page, pageServer, { stored: STORED, revision: 1 });
    await page.getByRole('checkbox', { name: '勾选乙' }).check();
    await page.getByRole('button', { name: '管理' }).click();
    await page.getByRole('button', { name: '今天缺勤' }).click();
    await expect.poll(async () => (await hostCalls(page, 'saveBoard')).length).toBe(1);
    const [[roster, revision, entries, book]] = await hostCalls(page, 'saveBoard');
    const [[day]] = await hostCalls(page, 'loadGroups');
    expect(revision).toBe(1);
    expect(entries).toEqual([]);
    expect(roster.classes[0].members.map((member) => member.name)).toEqual(['甲', '乙']);
    expect(book).toEqual({ groups: [], absent: { day, members: ['c0-m1'] } });
  });
});
