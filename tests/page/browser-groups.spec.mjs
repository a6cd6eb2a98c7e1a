// The class groups' book in browser mode: the rules the page shares with the
// host (tests/storage/group_store_test.cpp has the host's side of the same
// cases), and the book under its own local-storage key, written with the
// roster, put right against the roster it stands beside, and read back.
import { test, expect, openBoard, rosterDoc, inApp } from './fixtures.mjs';

const GROUPS_KEY = 'quilvane-groups-v1';
const doc = rosterDoc({ 一班: [['甲', 1], ['乙', 2], ['丙', 3]], 二班: [['子', 0], ['丑', 0]] });

// Runs fn(groupsModule, arg) in the page.
function inGroups(page, fn, arg) {
  return page.evaluate(
    async ({ source, arg }) => (0, eval)(`(${source})`)(await import('/groups.js'), arg),
    { source: fn.toString(), arg },
  );
}

test.describe('group rules', () => {
  test.beforeEach(async ({ page, pageServer }) => {
    await page.goto(pageServer.url + '/groups.js');
  });

  test('the page refuses the books the host refuses, with the host\'s messages', async ({ page }) => {
    const results = await inGroups(page, (groups, roster) => {
      const base = () => ({
        groups: [
          { id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m0', 'c0-m1'] },
          { id: 'g2', classId: 'c0', name: '蓝队', color: '#3b7dd8', members: ['c0-m2'] },
          { id: 'g3', classId: 'c1', name: '红队', color: '#e05a47', members: [] },
        ],
        absent: { day: '2027-01-05', members: ['c1-m1'] },
      });
      const many = (n) => Array.from({ length: n }, (_, i) => ({ id: `x${i}`, classId: 'c0', name: `组${i}`, color: '#000000', members: [] }));
      const cases = [
        ['a book as the page sends it', () => {}, null],
        ['blank group id', (b) => { b.groups[1].id = ' '; }, '小组编号无效： '],
        ['group id twice', (b) => { b.groups[1].id = 'g1'; }, '小组编号无效：g1'],
        ['blank name', (b) => { b.groups[0].name = '\u3000'; }, '小组名称须为 1 到 20 个字：\u3000'],
        ['twenty characters', (b) => { b.groups[0].name = 'x'.repeat(20); }, null],
        ['twenty-one characters', (b) => { b.groups[0].name = 'x'.repeat(21); }, '小组名称须为 1 到 20 个字：' + 'x'.repeat(21)],
        ['twenty characters beyond U+FFFF count as twenty', (b) => { b.groups[0].name = '😀'.repeat(20); }, null],
        ['one name twice in a class', (b) => { b.groups[1].name = '红队'; }, '小组名称重复：红队'],
        ['colour not #rrggbb', (b) => { b.groups[0].color = 'red'; }, '小组颜色无效：red'],
        ['class not in the document', (b) => { b.groups[2].classId = 'c9'; }, '小组所属的班级不存在：c9'],
        ['twenty groups in a class', (b) => { b.groups = many(20); }, null],
        ['twenty-one groups in a class', (b) => { b.groups = many(21); }, '小组数量超过上限（每班最多 20 个小组）'],
        ['member of another class', (b) => { b.groups[2].members = ['c0-m0']; }, '小组成员不在该班级或已在其他小组：c0-m0'],
        ['member in two groups', (b) => { b.groups[1].members.push('c0-m0'); }, '小组成员不在该班级或已在其他小组：c0-m0'],
        ['day that does not exist', (b) => { b.absent.day = '2027-02-30'; }, '缺勤日期无效：2027-02-30'],
        ['absent member not in the document', (b) => { b.absent.members.push('gone'); }, '缺勤成员无效：gone'],
        ['absent twice', (b) => { b.absent.members.push('c1-m1'); }, '缺勤成员无效：c1-m1'],
      ];
      return cases.map(([name, change, expected]) => {
        const book = base();
        change(book);
        return { name, message: groups.bookProblem(book, roster), expected };
      });
    }, doc);
    for (const { name, message, expected } of results) expect(message, name).toBe(expected);
  });

  test('a stored book is put right against its roster: damaged parts counted, departed members dropped', async ({ page }) => {
    const { book, skipped, problem } = await inGroups(page, (groups, roster) => {
      const stored = {
        groups: [
          { id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m0', 'gone', 'c1-m0', 5] },
          { id: 'g2', classId: 'c0', name: '红队', color: '#3b7dd8', members: [] },      // name taken: damaged
          { id: 'g3', classId: 'c0', name: '蓝队', color: 'blue', members: [] },        // colour: damaged
          { id: 'g4', classId: 'c-removed', name: '黄队', color: '#e0a32e', members: [] }, // class gone: dropped
          { id: 'g5', classId: 'c0', name: '绿队', color: '#3aa655', members: ['c0-m0', 'c0-m1'] },
          'not a group',
        ],
        absent: { day: '2027-01-05', members: ['c0-m2', 'gone', 'c0-m2'] },
      };
      const normal = groups.normalizeBook(stored, roster, '2027-01-05');
      return { ...normal, problem: groups.bookProblem(normal.book, roster) };
    }, doc);
    expect(book.groups.map((group) => [group.id, group.members])).toEqual([['g1', ['c0-m0']], ['g5', ['c0-m1']]]);
    expect(book.absent).toEqual({ day: '2027-01-05', members: ['c0-m2'] });
    expect(skipped).toBe(4); // g2, g3, the number 5 and the text that is no group
    expect(problem).toBeNull();

    // Absences end with their day.
    const next = await inGroups(page, (groups, roster) => groups.normalizeBook(
      { groups: [], absent: { day: '2027-01-05', members: ['c0-m2'] } }, roster, '2027-01-06').book.absent, doc);
    expect(next).toEqual({ day: '2027-01-06', members: [] });
    const days = await inGroups(page, (groups) => [
      groups.localDay(new Date(2027, 0, 5, 23, 59, 59)), groups.localDay(new Date(2027, 0, 6, 0, 0, 0)),
      groups.isDay('2028-02-29'), groups.isDay('2027-02-29'), groups.isDay('2027-1-05')]);
    expect(days).toEqual(['2027-01-05', '2027-01-06', true, false, false]);
  });
});

test.describe('the group book in local storage', () => {
  test('a stored book is read at start, and a roster write carries it put right', async ({ page, pageServer }) => {
    const today = await todayIn(page, pageServer);
    await seedGroups(page, {
      groups: [{ id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m0', 'gone'] }],
      absent: { day: today, members: ['c0-m1'] },
    });
    await openBoard(page, pageServer, { storage: doc });
    await expect.poll(() => inApp(page, (app) => app.groupBook())).toEqual({
      groups: [{ id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m0'] }],
      absent: { day: today, members: ['c0-m1'] },
    });
    // Nothing is written until the roster is.
    expect((await storedGroups(page)).groups[0].members).toEqual(['c0-m0', 'gone']);
    await page.locator('.character').first().click();
    await expect.poll(async () => (await storedGroups(page)).groups[0].members).toEqual(['c0-m0']);
    expect((await storedGroups(page)).absent).toEqual({ day: today, members: ['c0-m1'] });
  });

  test('damaged parts of the stored book are named with their count; a board without a book writes none', async ({ page, pageServer }) => {
    await seedGroups(page, { groups: [{ id: 'g1', classId: 'c0', name: '', color: '#e05a47', members: [] }, 7], absent: {} });
    await openBoard(page, pageServer, { storage: doc });
    await expect(page.locator('#toast-text')).toHaveText('小组数据：2 条无法读取，已略过');
    await page.locator('.character').first().click();
    // The damaged book is replaced by what the board holds: no groups.
    await expect.poll(async () => (await storedGroups(page))?.groups).toEqual([]);

    await page.evaluate((key) => localStorage.removeItem(key), GROUPS_KEY);
    await page.reload();
    await page.locator('.character').first().click();
    await expect.poll(() => inApp(page, (app) => app.boardState().state.classes[0].members[0].score)).toBe(3);
    expect(await storedGroups(page)).toBeNull();
  });
});

async function todayIn(page, server) {
  await page.goto(server.url + '/groups.js');
  return inGroups(page, (groups) => groups.localDay());
}

async function seedGroups(page, book) {
  await page.addInitScript(({ key, text }) => {
    if (!sessionStorage.getItem('__groupsSeeded')) {
      sessionStorage.setItem('__groupsSeeded', '1');
      localStorage.setItem(key, text);
    }
  }, { key: GROUPS_KEY, text: JSON.stringify(book) });
}

function storedGroups(page) {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key)), GROUPS_KEY);
}
