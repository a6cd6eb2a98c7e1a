// Roster panel: search, select-all, rows, locating members, the score form.
import { test, expect, openBoard, storedDocument, inApp, rosterDoc, numberedMembers } from './fixtures.mjs';

const fiveMembers = rosterDoc({ 一班: [['Anna', 1], ['anton', 2], ['Bert', 3], ['Berta', 4], ['Carl', 5]] });

test.describe('search', () => {
  test('trims the text, ignores Latin case and shows a hint with select-all disabled when nothing matches', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: fiveMembers });
    await page.locator('#search').fill('  AN ');
    await expect(page.locator('#roster-list .member-name')).toHaveText(['Anna', 'anton']);
    await expect(page.locator('#roster-count')).toHaveText('5 人');
    await page.locator('#search').fill('zz');
    await expect(page.locator('#roster-list')).toHaveText('没有匹配的成员');
    await expect(page.locator('#roster-list .empty-list')).toHaveCount(1);
    await expect(page.locator('#select-all')).toBeDisabled();
    await page.locator('#search').fill('');
    await expect(page.locator('#roster-list .roster-row')).toHaveCount(5);
  });

  test('select-all under a search selects only the visible; the label counts the whole selection; hidden members still get points', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: fiveMembers });
    await page.getByRole('checkbox', { name: '勾选Carl' }).check();
    await page.locator('#search').fill('ber');
    await page.locator('#select-all').check();
    await expect(page.locator('#selection-label')).toHaveText('已选 3 人');
    await page.locator('#search').fill('');
    await expect(page.locator('#roster-list .roster-row.chosen .member-name')).toHaveText(['Bert', 'Berta', 'Carl']);

    await page.locator('#search').fill('carl');
    await page.getByRole('button', { name: '+5', exact: true }).click();
    await expect(page.locator('#toast-text')).toHaveText('给 3 人各 +5 分');
    expect((await storedDocument(page)).classes[0].members.map((member) => member.score)).toEqual([1, 2, 8, 9, 10]);
  });

  test('select-all: mixed with some visible selected, a click selects all visible, another clears them', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: fiveMembers });
    const selectAll = page.locator('#select-all');
    const mixed = () => selectAll.evaluate((box) => box.indeterminate);
    await page.getByRole('checkbox', { name: '勾选Anna' }).check();
    await page.getByRole('checkbox', { name: '勾选Bert', exact: true }).check();
    expect(await mixed()).toBe(true);
    await expect(selectAll).not.toBeChecked();
    await selectAll.click();
    expect(await mixed()).toBe(false);
    await expect(selectAll).toBeChecked();
    await expect(page.locator('#selection-label')).toHaveText('已选 5 人');
    await selectAll.click();
    await expect(page.locator('#selection-label')).toHaveText('全选');
    await expect(page.locator('#roster-list .roster-row.chosen')).toHaveCount(0);
  });
});

test.describe('rows', () => {
  test('ticking a row keeps focus on its checkbox and marks the row chosen', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: fiveMembers });
    const box = page.getByRole('checkbox', { name: '勾选Berta' });
    await box.focus();
    await page.keyboard.press('Space');
    await expect(box).toBeChecked();
    await expect(box).toBeFocused();
    await expect(page.locator('.roster-row.chosen .member-name')).toHaveText('Berta');
    await page.keyboard.press('Space');
    await expect(box).not.toBeChecked();
    await expect(box).toBeFocused();
  });

  test('the avatar is the whole first code point and carries the colour index', async ({ page, pageServer }) => {
    const members = [['🦊狐狸', 0], ['𠀋字', 0], ['林小满', 0], ['a', 0], ['b', 0], ['c', 0], ['d', 0]];
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: members }) });
    await expect(page.locator('.avatar')).toHaveText(['🦊', '𠀋', '林', 'a', 'b', 'c', 'd']);
    const indexes = await page.locator('.avatar').evaluateAll((spans) => spans.map((span) => span.style.getPropertyValue('--avatar')));
    expect(indexes).toEqual(['0', '1', '2', '3', '4', '5', '0']);
  });

  test('the sample prefix goes once a member without the sample flag is in the class', async ({ page, pageServer }) => {
    const doc = { members: [{ id: 'demo-0', name: '甲', score: 0, demo: true }, { id: 'x', name: '乙', score: 0 }] };
    await openBoard(page, pageServer, { storage: doc });
    await expect(page.locator('#roster-count')).toHaveText('2 人');
  });

  test('the list keeps its scroll position across redraws', async ({ page, pageServer }) => {
    await page.setViewportSize({ width: 1280, height: 600 });
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: numberedMembers(120) }) });
    const list = page.locator('#roster-list');
    const scrollable = await list.evaluate((element) => element.scrollHeight > element.clientHeight + 100);
    test.skip(!scrollable, 'the style sheet does not make the list scroll yet');
    await page.getByRole('checkbox', { name: '勾选成员20', exact: true }).check();
    await list.evaluate((element) => { element.scrollTop = 400; });
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await expect(page.locator('#toast')).toBeVisible();
    expect(await list.evaluate((element) => element.scrollTop)).toBe(400);
  });

  test('a search that narrows the list and widens it again, or finds nobody, gives the list back where it was', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: numberedMembers(200) }) });
    const list = page.locator('#roster-list');
    const middle = await list.evaluate((element) => {
      element.scrollTop = Math.round((element.scrollHeight - element.clientHeight) / 2);
      return element.scrollTop;
    });
    expect(middle).toBeGreaterThan(1000);
    const rowHeight = await list.evaluate((element) => parseFloat(getComputedStyle(element).getPropertyValue('--roster-row-height')));
    const topRow = Math.floor(middle / rowHeight) + 2;
    // The scroll event of the user's own scroll has been seen before the search starts.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const cases = [
      { name: 'narrowed to one screen and widened', narrow: '成员1' },
      { name: 'narrowed to nobody and widened', narrow: 'zz' },
      { name: 'narrowed to the rows of the middle and widened', narrow: '9' },
    ];
    for (const c of cases) {
      await test.step(c.name, async () => {
        await page.locator('#search').fill(c.narrow);
        // Narrowed: every row drawn matches (none for a search that finds nobody).
        await expect.poll(() => list.evaluate((element, text) => [...element.querySelectorAll('.member-name')]
          .every((name) => name.textContent.includes(text)), c.narrow)).toBe(true);
        await page.locator('#search').fill('');
        // The list draws only the rows in view: the row at the restored offset is there.
        await expect(page.getByRole('checkbox', { name: `勾选成员${topRow}`, exact: true })).toBeInViewport();
        expect(await list.evaluate((element) => element.scrollTop)).toBe(middle);
      });
    }
  });
});

test.describe('locate', () => {
  test('locating member 51 shows page 2 of the scene; in the rank view the ranking position decides', async ({ page, pageServer }) => {
    // Scores descend with the position, except member 51 who leads the ranking.
    const members = numberedMembers(120, (i) => (i === 50 ? 1000 : 500 - i));
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: members }) });
    await locateButton(page, '成员51').click();
    expect(await inApp(page, (app) => app.boardState().page)).toBe(1);
    await expect(page.locator('#pagination span')).toHaveText('2 / 3');
    await expect(page.locator('#selection-title')).toHaveText('成员51');

    await page.getByRole('button', { name: '排行榜' }).click();
    await locateButton(page, '成员51').click();
    expect(await inApp(page, (app) => app.boardState().page)).toBe(0);
    // The list draws only the rows in view: the last row once the list is scrolled to it.
    await page.locator('#roster-list').evaluate((element) => { element.scrollTop = element.scrollHeight; });
    await locateButton(page, '成员120').click();
    expect(await inApp(page, (app) => app.boardState().page)).toBe(2);
  });
});

test.describe('score form', () => {
  test('a custom 12 awards 12 and empties the field; 0, 3.5 and an empty field are refused by validation', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: fiveMembers });
    await page.getByRole('checkbox', { name: '勾选Anna' }).check();
    const field = page.getByLabel('自定义分值');
    for (const refused of ['0', '3.5', '10000', '']) {
      await field.fill(refused);
      await page.getByRole('button', { name: '加分' }).click();
      expect(await field.evaluate((input) => input.validity.valid)).toBe(false);
    }
    await expect(page.locator('#toast')).toBeHidden();
    await field.fill('12');
    await field.press('Enter');
    await expect(page.locator('#toast-text')).toHaveText('给 Anna +12 分（1 → 13）');
    await expect(field).toHaveValue('');
    expect((await storedDocument(page)).classes[0].members[0].score).toBe(13);
    expect(page.url()).not.toContain('?');
  });

  test('clear-selection empties the selection and disables the form again', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: fiveMembers });
    await page.getByRole('checkbox', { name: '勾选Anna' }).check();
    await page.getByRole('button', { name: '清空选择' }).click();
    await expect(page.locator('#selection-title')).toHaveText('选择成员');
    await expect(page.getByRole('button', { name: '清空选择' })).toBeDisabled();
  });
});

function locateButton(page, name) {
  return page.locator('.locate').filter({ has: page.getByText(name, { exact: true }) });
}
