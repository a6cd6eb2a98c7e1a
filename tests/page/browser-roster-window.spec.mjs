// The roster list of a large class draws only the rows in view: the list is as
// tall as all its rows, scrolling draws the rows it reaches, and whatever acts
// on "every visible member" (select-all, the count) still means every member
// the search finds, drawn or not.
import { test, expect, openBoard, storedDocument, rosterDoc, numberedMembers } from './fixtures.mjs';

const big = rosterDoc({ 一班: numberedMembers(10000) });

const drawnNames = (page) => page.locator('#roster-list .member-name').allTextContents();
// The style sheet's row height, which a low window takes down from 48 px.
const rowHeight = (page) => page.locator('#roster-list')
  .evaluate((list) => parseFloat(getComputedStyle(list).getPropertyValue('--roster-row-height')));
const nextFrame = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

test.describe('a class of 10 000', () => {
  test('draws a window of rows in a list as tall as all of them; a scroll draws the rows it reaches', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: big });
    const list = page.locator('#roster-list');
    const ROW = await rowHeight(page);
    const drawn = await drawnNames(page);
    expect(drawn[0]).toBe('成员1');
    expect(drawn.length).toBeGreaterThan(10);
    expect(drawn.length).toBeLessThan(100);
    expect(await list.evaluate((element) => element.scrollHeight)).toBe(10000 * ROW);

    for (const row of [5000, 9990, 0, 2500]) {
      await test.step(`scrolled to row ${row + 1}`, async () => {
        await list.evaluate((element, top) => { element.scrollTop = top; }, row * ROW);
        await expect(page.getByRole('checkbox', { name: `勾选成员${row + 1}`, exact: true })).toBeInViewport();
        const names = await drawnNames(page);
        expect(names.length).toBeLessThan(100);
        // In class order, with no gap.
        const first = Number(names[0].slice(2));
        expect(names).toEqual(names.map((_, i) => `成员${first + i}`));
        expect(await list.evaluate((element) => element.scrollHeight)).toBe(10000 * ROW);
      });
    }
  });

  test('select-all and an award reach every member the search finds, drawn or not', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: big });
    await page.locator('#search').fill('成员1');
    // 1, 10-19, 100-199, 1000-1999 and 10000.
    await page.locator('#select-all').check();
    await expect(page.locator('#selection-label')).toHaveText('已选 1112 人');
    await page.getByRole('button', { name: '+3', exact: true }).click();
    await expect(page.locator('#toast-text')).toHaveText('给 1112 人各 +3 分');
    const scores = (await storedDocument(page)).classes[0].members.map((member) => member.score);
    expect(scores.filter((score) => score === 3)).toHaveLength(1112);
    expect(scores[1998]).toBe(3); // 成员1999
    expect(scores[1999]).toBe(0); // 成员2000
    expect(scores[1]).toBe(0);

    // Unticking one drawn row leaves the box mixed; ticking the box again selects all 1112.
    await page.getByRole('checkbox', { name: '勾选成员10', exact: true }).uncheck();
    expect(await page.locator('#select-all').evaluate((box) => box.indeterminate)).toBe(true);
    await page.locator('#select-all').click();
    await expect(page.locator('#selection-label')).toHaveText('已选 1112 人');
  });

  test('deep in the list: a ticked row keeps the focus, an award keeps the offset, projection gives it back', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: big });
    const list = page.locator('#roster-list');
    const top = 7000 * (await rowHeight(page));
    await list.evaluate((element, offset) => { element.scrollTop = offset; }, top);
    const box = page.getByRole('checkbox', { name: '勾选成员7003', exact: true });
    await expect(box).toBeInViewport();
    await box.focus();
    await page.keyboard.press('Space');
    await expect(box).toBeChecked();
    await expect(box).toBeFocused();

    await page.getByRole('button', { name: '+1', exact: true }).click();
    await expect(page.locator('#toast-text')).toHaveText('给 成员7003 +1 分（0 → 1）');
    await nextFrame(page);
    expect(await list.evaluate((element) => element.scrollTop)).toBe(top);
    await expect(box).toBeInViewport();

    await page.locator('#project').click();
    await expect(page.locator('body')).toHaveClass(/\bprojecting\b/);
    await page.keyboard.press('Escape');
    await expect(page.locator('body')).not.toHaveClass(/\bprojecting\b/);
    expect(await list.evaluate((element) => element.scrollTop)).toBe(top);
    await expect(box).toBeInViewport();
    await expect(list.locator('.roster-row.chosen .score')).toHaveText('1');
  });
});
