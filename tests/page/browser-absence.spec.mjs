// Absent today (缺勤) in browser mode: marked from the 管理 dialog for the
// roster's selection, dimmed on the stage and in the roster, skipped by the
// picker, stored with the groups for the local day, taken back by 撤销, and
// over at the next local midnight.
import { test, expect, openBoard, rosterDoc } from './fixtures.mjs';

const four = rosterDoc({ 一班: [['甲', 1], ['乙', 2], ['丙', 3], ['丁', 4]] });

test.describe('absent today', () => {
  test('an absent member is dimmed, stored for the day, left out of draws and back after 撤销', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: four });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await markAbsent(page, '乙');
    await expect(page.locator('#toast-text')).toHaveText('已标记「乙」今天缺勤');
    await expect(page.locator('[data-scene-member="c0-m1"]')).toHaveCSS('opacity', '0.42');
    await expect(page.locator('[data-scene-member="c0-m0"]')).toHaveCSS('opacity', '1');
    await expect(page.locator('.roster-row', { has: page.getByRole('checkbox', { name: '勾选乙' }) }).locator('.locate'))
      .toHaveCSS('opacity', '0.42');
    const stored = await storedGroups(page);
    expect(stored.absent.members).toEqual(['c0-m1']);
    expect(stored.absent.day).toMatch(/^\d{4}-\d{2}-\d{2}$/);

    // Three drawn of the three present: 乙 is never among them.
    await page.getByRole('combobox', { name: '点名人数' }).selectOption('3');
    await page.getByRole('button', { name: '随机点名' }).click();
    const result = page.getByRole('dialog', { name: '点名结果' });
    await expect(result.getByText('本轮已点 3 / 3')).toBeVisible();
    expect((await result.locator('.picker-name-text').allTextContents()).sort()).toEqual(['丁', '丙', '甲']);
    await result.getByRole('button', { name: '关闭' }).click();

    // Marked present again from the dialog, then absent again and taken back with 撤销.
    await page.getByRole('button', { name: '清空选择' }).click();
    await page.getByRole('checkbox', { name: '勾选乙' }).check();
    await page.getByRole('button', { name: '管理' }).click();
    await page.getByRole('button', { name: '取消缺勤' }).click();
    await expect(page.locator('#toast-text')).toHaveText('已取消「乙」的缺勤');
    await expect(page.locator('[data-scene-member="c0-m1"]')).toHaveCSS('opacity', '1');
    await page.locator('#undo').click();
    await expect(page.locator('[data-scene-member="c0-m1"]')).toHaveCSS('opacity', '0.42');
    await expect.poll(async () => (await storedGroups(page)).absent.members).toEqual(['c0-m1']);
  });

  test('the marks end at local midnight', async ({ page, pageServer }) => {
    await page.clock.install({ time: new Date(2027, 0, 5, 23, 59, 0) });
    await openBoard(page, pageServer, { storage: four });
    await markAbsent(page, '乙');
    await expect(page.locator('[data-scene-member="c0-m1"]')).toHaveCSS('opacity', '0.42');
    expect((await storedGroups(page)).absent).toEqual({ day: '2027-01-05', members: ['c0-m1'] });
    await page.clock.runFor(61_000);
    await expect(page.locator('[data-scene-member="c0-m1"]')).toHaveCSS('opacity', '1');
    // The next write carries the new day, with nobody absent yet.
    await page.locator('[data-scene-member="c0-m0"]').click();
    await expect.poll(async () => (await storedGroups(page)).absent).toEqual({ day: '2027-01-06', members: [] });
  });
});

async function markAbsent(page, name) {
  await page.getByRole('checkbox', { name: `勾选${name}` }).check();
  await page.getByRole('button', { name: '管理' }).click();
  await page.getByRole('button', { name: '今天缺勤' }).click();
}

function storedGroups(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem('quilvane-groups-v1')));
}
