// Backup, restore and ranking export in desktop mode, against a scripted bridge object
// whose host answers the test gives one by one: what is sent, what waits on the save
// chain, what is locked meanwhile, and every notice. The real host is in
// program-backup.spec.mjs.
import { test, expect, inApp, rosterDoc } from './fixtures.mjs';
import { chooseBackup, acceptDialogs } from './backup-helpers.mjs';
import { openScriptedBoard, answer, bridgeCall, calls, settle } from './scripted-bridge.mjs';

const STORED = rosterDoc({ 一班: [['甲', 3], ['乙', 12]], 二班: [['丙', 30]] });
const CONFLICT = '数据库已在其他窗口修改，请先导出当前备份，再重启应用';

test.describe('desktop backup', () => {
  test('sends the document shown, also after a failed save, and reports the host\'s answer', async ({ page, pageServer }) => {
    await openDesktopBoard(page, pageServer);
    await page.locator('#more-modes summary').click();
    await page.locator('button[data-mode="ocean"]').click();
    await answer(page, 'save', 0, { error: CONFLICT });
    await expect(page.locator('#storage-status')).toHaveText('保存失败：' + CONFLICT);

    const cases = [
      { answer: { value: '/home/t/Quilvane-名单备份.json' }, notice: '已导出名单和积分备份' },
      { answer: { error: 'cancelled by user' }, notice: '导出备份失败：cancelled by user' },
      { answer: { rawError: 'dialog unavailable' }, notice: '导出备份失败：dialog unavailable' },
      { answer: { value: '' }, notice: null },
    ];
    for (const [i, c] of cases.entries()) {
      await test.step(c.notice ?? 'empty path', async () => {
        await hideToast(page);
        await page.getByRole('button', { name: '导出备份' }).click();
        const call = await bridgeCall(page, 'exportBackup', i);
        expect(call.args[0]).toEqual({ ...STORED, mode: 'ocean' });
        // Nothing is locked while the host's dialog is up.
        await expect(page.getByRole('button', { name: '导出备份' })).toBeEnabled();
        await answer(page, 'exportBackup', i, c.answer);
        await expectNotice(page, c.notice);
      });
    }
  });
});

test.describe('desktop restore', () => {
  test('locks the page until its write is stored, after the writes queued before it', async ({ page, pageServer }) => {
    await openDesktopBoard(page, pageServer);
    // An award whose write is still running when the restore starts.
    await page.getByRole('checkbox', { name: '勾选甲' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    acceptDialogs(page);
    const restored = rosterDoc({ 新班: [['新', 5]] }, { mode: 'sky' });
    await chooseBackup(page, JSON.stringify(restored));

    await expect(page.locator('body')).toHaveAttribute('inert', '');
    await answer(page, 'save', 0, { value: 5 });
    const write = await bridgeCall(page, 'save', 1);
    expect(write.args).toEqual([restored, 5]);
    await expect(page.locator('body')).toHaveAttribute('inert', '');
    await expect(page.locator('#toast-text')).not.toHaveText(/已导入/);

    await answer(page, 'save', 1, { value: 6 });
    await expect(page.locator('#toast-text')).toHaveText('已导入 1 个班级、1 位成员及积分');
    await expect(page.locator('body')).not.toHaveAttribute('inert');
    await expect(page.locator('#class-select option')).toHaveText(['新班']);
    await expect(page.locator('#storage-status')).toHaveText('已保存到 SQLite');
    expect(await calls(page, 'save')).toHaveLength(2);
  });

  test('a write the host refuses puts the previous roster back and saves nothing more', async ({ page, pageServer }) => {
    await openDesktopBoard(page, pageServer);
    acceptDialogs(page);
    await chooseBackup(page, JSON.stringify(rosterDoc({ 新班: [['新', 5]] }, { mode: 'sky', muted: true })));
    await answer(page, 'save', 0, { error: CONFLICT });

    await expect(page.locator('#toast-text')).toHaveText('导入失败，已恢复原名单。');
    await expect(page.locator('#storage-status')).toHaveText('保存失败：' + CONFLICT);
    await expect(page.locator('body')).not.toHaveAttribute('inert');
    await expect(page.locator('#class-select option')).toHaveText(['一班', '二班']);
    expect(await inApp(page, (app) => app.boardState())).toMatchObject({ state: STORED, mode: 'farm', muted: false });
    await settle(page);
    expect(await calls(page, 'save')).toHaveLength(1);
    // The next change saves the previous roster, with the revision still unchanged.
    await page.getByRole('checkbox', { name: '勾选甲' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    const next = await bridgeCall(page, 'save', 1);
    expect(next.args[0].classes.map((c) => c.name)).toEqual(['一班', '二班']);
    expect(next.args[1]).toBe(4);
  });
});

test.describe('desktop ranking export', () => {
  test('waits for the pending save with its button disabled, then exports the class of the click', async ({ page, pageServer }) => {
    await openDesktopBoard(page, pageServer);
    await page.getByRole('button', { name: '排行榜' }).click();
    await page.getByRole('checkbox', { name: '勾选甲' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    const exportButton = page.getByRole('button', { name: '导出 Excel' });
    await exportButton.click();
    await expect(exportButton).toBeDisabled();
    // Switching class meanwhile does not change what is exported.
    await page.locator('#class-select').selectOption('c1');
    await settle(page);
    expect(await calls(page, 'exportRanking')).toEqual([]);

    await answer(page, 'save', 0, { value: 5 });
    const call = await bridgeCall(page, 'exportRanking', 0);
    expect(call.args).toEqual(['c0']);
    await answer(page, 'save', 1, { value: 6 }); // the class switch's own write
    await expect(exportButton).toBeDisabled();
    await answer(page, 'exportRanking', 0, { value: '/home/t/一班-排行榜.xlsx' });
    await expect(page.locator('#toast-text')).toHaveText('已导出完整排行榜');
    await expect(exportButton).toBeEnabled();
  });

  test('after a failed save it refuses without calling the host; host failures show its text', async ({ page, pageServer }) => {
    await openDesktopBoard(page, pageServer);
    await page.getByRole('button', { name: '排行榜' }).click();
    const exportButton = page.getByRole('button', { name: '导出 Excel' });

    await page.getByRole('checkbox', { name: '勾选甲' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await answer(page, 'save', 0, { error: 'disk I/O error' });
    await exportButton.click();
    await expect(page.locator('#toast-text')).toHaveText('导出失败：请先处理数据库保存错误');
    await expect(exportButton).toBeEnabled();
    expect(await calls(page, 'exportRanking')).toEqual([]);

    // Once a later save succeeds, the export goes to the host again.
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await answer(page, 'save', 1, { value: 5 });
    const cases = [
      { answer: { error: 'cancelled by user' }, notice: '导出失败：cancelled by user' },
      { answer: { error: '找不到所选班级' }, notice: '导出失败：找不到所选班级' },
      { answer: { value: '' }, notice: null },
    ];
    for (const [i, c] of cases.entries()) {
      await test.step(c.notice ?? 'empty path', async () => {
        await hideToast(page);
        await exportButton.click();
        await bridgeCall(page, 'exportRanking', i);
        await answer(page, 'exportRanking', i, c.answer);
        await expect(exportButton).toBeEnabled();
        await expectNotice(page, c.notice);
      });
    }
  });
});

// ---- helpers ----

// Opens the board in desktop mode with a scripted host holding STORED at
// revision 4. Every write and export waits until the test answers it.
async function openDesktopBoard(page, server) {
  await openScriptedBoard(page, server, STORED);
  await expect(page.locator('#storage-status')).toHaveText('已连接 SQLite');
}

// The notice shown, or (null) that none appeared once the page had time to react.
async function expectNotice(page, text) {
  if (text !== null) {
    await expect(page.locator('#toast-text')).toHaveText(text);
    return;
  }
  await settle(page);
  await expect(page.locator('#toast')).toBeHidden();
}

function hideToast(page) {
  return page.evaluate(() => { document.querySelector('#toast').hidden = true; });
}
