// Managing classes and members in browser mode: the rules (class-changes.js)
// and the 管理 dialog, each change one step that the notice's 撤销 takes
// back, stored in local storage like an award, with the class record and the
// groups following the members.
import { test, expect, openBoard, rosterDoc, storedDocument, inApp } from './fixtures.mjs';
import { acceptDialogs } from './backup-helpers.mjs';

const doc = rosterDoc({ 一班: [['甲', 5], ['乙', 2], ['丙', 3]], 二班: [['子', 4], ['甲', 1]] });

function inChanges(page, fn, arg) {
  return page.evaluate(
    async ({ source, arg }) => (0, eval)(`(${source})`)(await import('/class-changes.js'), arg),
    { source: fn.toString(), arg },
  );
}

test.describe('class change rules', () => {
  test('each change gives the document after it, or the reason it is refused', async ({ page, pageServer }) => {
    await page.goto(pageServer.url + '/class-changes.js');
    const results = await inChanges(page, (changes, roster) => {
      const big = structuredClone(roster);
      big.classes[1].members = Array.from({ length: 9999 }, (_, i) => ({ id: `b${i}`, name: `b${i}`, score: 0 }));
      const names = (result) => result.roster?.classes.map((klass) => `${klass.name}:${klass.members.map((m) => `${m.name}${m.score}`).join(',')}`).join(' | ');
      const cases = [
        ['rename a class, trimmed', changes.renameClass(roster, 'c0', ' 三班\u200b ')],
        ['rename to a blank name', changes.renameClass(roster, 'c0', '\u3000')],
        ['rename past 100 characters', changes.renameClass(roster, 'c0', '班'.repeat(101))],
        ['rename to another class\'s name', changes.renameClass(roster, 'c0', '二班')],
        ['rename a class to its own name', changes.renameClass(roster, 'c0', '一班')],
        ['remove a class', changes.removeClass(roster, 'c0')],
        ['remove the last class', changes.removeClass({ ...roster, classes: [roster.classes[0]] }, 'c0')],
        ['rename a member', changes.renameMember(roster, 'c0', 'c0-m1', '小乙')],
        ['rename a member to a classmate\'s name', changes.renameMember(roster, 'c0', 'c0-m1', '丙')],
        ['rename a member to a name in another class', changes.renameMember(roster, 'c1', 'c1-m0', '乙')],
        ['move members with their scores', changes.moveMembers(roster, 'c0', 'c1', ['c0-m1', 'c0-m2'])],
        ['move onto a namesake', changes.moveMembers(roster, 'c0', 'c1', ['c0-m0', 'c0-m1'])],
        ['move past the class limit', changes.moveMembers(big, 'c0', 'c1', ['c0-m1', 'c0-m2'])],
        ['move nobody', changes.moveMembers(roster, 'c0', 'c1', [])],
        ['move into its own class', changes.moveMembers(roster, 'c0', 'c0', ['c0-m1'])],
        ['remove members', changes.removeMembers(roster, 'c0', ['c0-m0', 'c0-m2'])],
        ['a new term', changes.resetScores(roster, 'c0')],
      ];
      return cases.map(([name, result]) => ({ name, problem: result.problem ?? null, shown: names(result) ?? null,
        active: result.roster?.activeClassId ?? null, changes: result.changes?.map((change) => [change.member.name, change.amount]) }));
    }, doc);
    const byName = Object.fromEntries(results.map((result) => [result.name, result]));
    const expected = {
      'rename a class, trimmed': { problem: null, shown: '三班:甲5,乙2,丙3 | 二班:子4,甲1' },
      'rename to a blank name': { problem: '名称不能为空' },
      'rename past 100 characters': { problem: '名称不能超过 100 个字' },
      'rename to another class\'s name': { problem: '已经有这个班级名称' },
      'rename a class to its own name': { problem: null },
      'remove a class': { problem: null, shown: '二班:子4,甲1', active: 'c1' },
      'remove the last class': { problem: '至少保留一个班级' },
      'rename a member': { problem: null, shown: '一班:甲5,小乙2,丙3 | 二班:子4,甲1' },
      'rename a member to a classmate\'s name': { problem: '本班已有同名成员：丙' },
      'rename a member to a name in another class': { problem: null },
      'move members with their scores': { problem: null, shown: '一班:甲5 | 二班:子4,甲1,乙2,丙3' },
      'move onto a namesake': { problem: '目标班级已有同名成员：甲' },
      'move past the class limit': { problem: '班级人数超过上限（每班最多 10000 人）' },
      'move nobody': { problem: '请先在名单中勾选成员' },
      'move into its own class': { problem: '请选择另一个班级' },
      'remove members': { problem: null, shown: '一班:乙2 | 二班:子4,甲1' },
      'a new term': { problem: null, shown: '一班:甲0,乙0,丙0 | 二班:子4,甲1', changes: [['甲', -5], ['乙', -2], ['丙', -3]] },
    };
    for (const [name, want] of Object.entries(expected)) {
      const got = byName[name];
      expect(got.problem, name).toBe(want.problem);
      if (want.shown) expect(got.shown, name).toBe(want.shown);
      if (want.active) expect(got.active, name).toBe(want.active);
      if (want.changes) expect(got.changes, name).toEqual(want.changes);
    }
    // The class shown next after removing the last one in the list is the one before it.
    expect(await inChanges(page, (changes, roster) => changes.removeClass({ ...roster, activeClassId: 'c1' }, 'c1').roster.activeClassId, doc)).toBe('c0');
  });
});

test.describe('the 管理 dialog', () => {
  test.beforeEach(async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: doc });
  });

  test('a class renamed and taken back with 撤销, each stored', async ({ page }) => {
    await page.getByRole('button', { name: '管理' }).click();
    await page.locator('#manage-class-name').fill('三年级一班');
    await page.getByRole('button', { name: '重命名班级' }).click();
    await expect(page.locator('#toast-text')).toHaveText('已将班级「一班」改名为「三年级一班」');
    await expect(page.locator('#class-select option:checked')).toHaveText('三年级一班');
    expect((await storedDocument(page)).classes[0].name).toBe('三年级一班');
    await page.locator('#undo').click();
    await expect(page.locator('#toast-text')).toHaveText('已撤销：已将班级「一班」改名为「三年级一班」');
    await expect(page.locator('#class-select option:checked')).toHaveText('一班');
    expect((await storedDocument(page)).classes[0].name).toBe('一班');
  });

  test('a refused name is said in the dialog and changes nothing', async ({ page }) => {
    await page.getByRole('button', { name: '管理' }).click();
    await page.locator('#manage-class-name').fill('二班');
    await page.getByRole('button', { name: '重命名班级' }).click();
    await expect(page.locator('#manage-problem')).toHaveText('已经有这个班级名称');
    await expect(page.locator('#manage-dialog')).toBeVisible();
    expect((await storedDocument(page)).classes[0].name).toBe('一班');
  });

  test('removing a class asks with its members and points; 撤销 brings it back with its scores', async ({ page }) => {
    const asked = acceptDialogs(page);
    await page.getByRole('button', { name: '管理' }).click();
    await page.getByRole('button', { name: '删除班级' }).click();
    expect(asked).toEqual(['删除班级「一班」？其中 3 名成员和共 10 分将一起删除，课堂记录会保留。']);
    await expect(page.locator('#class-select option')).toHaveText(['二班']);
    expect((await storedDocument(page)).classes.map((klass) => klass.id)).toEqual(['c1']);
    await page.locator('#undo').click();
    await expect(page.locator('#class-select option')).toHaveText(['一班', '二班']);
    const stored = await storedDocument(page);
    expect(stored.classes[0].members.map((member) => member.score)).toEqual([5, 2, 3]);
    expect(stored.activeClassId).toBe('c0');

    // The last class cannot go.
    await page.getByRole('button', { name: '管理' }).click();
    await page.getByRole('button', { name: '删除班级' }).click();
    await expect(page.locator('#class-select option')).toHaveText(['二班']);
    await page.getByRole('button', { name: '管理' }).click();
    await expect(page.getByRole('button', { name: '删除班级' })).toBeDisabled();
  });

  test('a renamed member\'s entries show the new name; a removed member\'s are kept and marked', async ({ page }) => {
    await page.locator('[data-scene-member="c0-m1"]').click(); // 乙 +1, and 乙 selected
    await page.getByRole('button', { name: '管理' }).click();
    await page.locator('#manage-member-name').fill('小乙');
    await page.getByRole('button', { name: '重命名成员' }).click();
    await expect(page.locator('#toast-text')).toHaveText('已将「乙」改名为「小乙」');
    await page.getByRole('button', { name: '课堂记录' }).click();
    await expect(page.locator('.record-newest .entry-name')).toHaveText(['小乙']);

    const asked = acceptDialogs(page);
    await page.getByRole('button', { name: '管理' }).click();
    await page.getByRole('button', { name: '删除所选 1 人' }).click();
    expect(asked).toEqual(['删除「小乙」（共 3 分）？课堂记录会保留。']);
    await expect(page.locator('.record-newest .entry-name')).toHaveText(['乙']);
    await expect(page.locator('.record-newest .record-entry')).toHaveClass(/former/);
    await expect(page.locator('.record-newest .record-entry')).toHaveAttribute('title', '已移除');
    await expect(page.locator('.totals-table tr.former .totals-name')).toHaveText('乙');
    await expect(page.locator('.totals-table tr.former .totals-name')).toHaveAttribute('title', '已移除');
    expect((await storedDocument(page)).classes[0].members.map((member) => member.name)).toEqual(['甲', '丙']);
  });

  test('members move with their scores, leave their group in the same write, and 撤销 brings both back', async ({ page }) => {
    await page.evaluate(async () => {
      const { groupKeeper, board } = await import('/state.js');
      const { localDay } = await import('/groups.js');
      groupKeeper.replace({ groups: [{ id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m1', 'c0-m2'] }],
        absent: { day: localDay(), members: [] } });
      groupKeeper.book(board);
    });
    await page.getByRole('checkbox', { name: '勾选乙' }).check();
    await page.getByRole('checkbox', { name: '勾选丙' }).check();
    await page.getByRole('button', { name: '管理' }).click();
    await page.locator('#manage-target').selectOption({ label: '二班' });
    await page.getByRole('button', { name: '移动（积分随人）' }).click();
    await expect(page.locator('#toast-text')).toHaveText('已将 2 名成员移到「二班」（积分随人）');
    const stored = await storedDocument(page);
    expect(stored.classes.map((klass) => klass.members.map((member) => `${member.name}${member.score}`))).toEqual([['甲5'], ['子4', '甲1', '乙2', '丙3']]);
    const groups = await page.evaluate(() => JSON.parse(localStorage.getItem('quilvane-groups-v1')));
    expect(groups.groups[0].members).toEqual([]);

    await page.locator('#undo').click();
    expect((await storedDocument(page)).classes[0].members.map((member) => member.name)).toEqual(['甲', '乙', '丙']);
    await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem('quilvane-groups-v1')).groups[0].members))
      .toEqual(['c0-m1', 'c0-m2']);
  });

  test('a new term resets the class to 0 in one confirmed step with reset entries, and 撤销 restores it', async ({ page }) => {
    const asked = acceptDialogs(page);
    await page.locator('[data-scene-member="c0-m0"]').click(); // 甲 6
    await page.getByRole('button', { name: '管理' }).click();
    await page.getByRole('button', { name: '新学期：积分清零' }).click();
    expect(asked).toEqual(['开始新学期：把「一班」3 名成员的积分（共 11 分）清零？课堂记录会保留。']);
    await expect(page.locator('#toast-text')).toHaveText('「一班」已开始新学期，积分已清零');
    expect((await storedDocument(page)).classes[0].members.map((member) => member.score)).toEqual([0, 0, 0]);
    await page.getByRole('button', { name: '课堂记录' }).click();
    await expect(page.locator('.record-newest .entry-kind')).toHaveText(['清零', '清零', '清零', '加分']);
    // The other class keeps its scores.
    expect((await storedDocument(page)).classes[1].members.map((member) => member.score)).toEqual([4, 1]);

    await page.locator('#undo').click();
    expect((await storedDocument(page)).classes[0].members.map((member) => member.score)).toEqual([6, 2, 3]);
    await expect(page.locator('.record-newest .entry-kind')).toHaveText(['撤销', '撤销', '撤销', '清零', '清零', '清零', '加分']);
    const totals = await inApp(page, (app) => app.boardState().state.classes[0].members.map((member) => member.score));
    expect(totals).toEqual([6, 2, 3]);
    // The reset entries are read back from local storage as entries of their own.
    await expect.poll(() => page.evaluate(() => (localStorage.getItem('quilvane-record-v1') ?? '').split('"undo"').length)).toBeGreaterThan(1);
    await page.reload();
    await page.getByRole('button', { name: '课堂记录' }).click();
    await expect(page.locator('.record-newest .entry-kind')).toHaveText(['撤销', '撤销', '撤销', '清零', '清零', '清零', '加分']);
  });
});
