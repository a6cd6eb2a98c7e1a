// One validation on both sides: the page refuses, before it changes anything,
// every roster the host would refuse. The normaliser is checked against the
// table of cases the host's tests read too (tests/validation/roster_cases.json);
// the import, the award and the restore against the same limits.
import { readFileSync } from 'node:fs';
import { test, expect, openBoard, storedDocument, inApp, rosterDoc } from './fixtures.mjs';
import { chooseBackup, acceptDialogs } from './backup-helpers.mjs';

const casesFile = new URL('../validation/roster_cases.json', import.meta.url);

const CLASS_FULL = '班级人数超过上限（每班最多 10000 人）';
const TOO_MANY_CLASSES = '班级数量超过上限（最多 100 个班级）';
const TOO_MANY_MEMBERS = '成员总数超过上限（最多 20000 人）';
const MAX_SCORE = 9007199254740991;

// Expands {"generate": ...} as tests/validation/README.md describes it.
function expand(document) {
  const plan = document?.generate;
  if (!plan) return document;
  const member = (id, i) => ({ id, name: `成员${i + 1}`, score: 0 });
  if (plan.members !== undefined) {
    return { members: Array.from({ length: plan.members }, (_, i) => member(`m-${i}`, i)), mode: 'farm', muted: false };
  }
  const classes = [];
  for (const [count, size] of plan.classes) {
    for (let n = 0; n < count; n += 1) {
      const k = classes.length;
      classes.push({ id: `class-${k}`, name: `班级${k + 1}`,
        members: Array.from({ length: size }, (_, i) => member(`m-${k}-${i}`, i)) });
    }
  }
  return { classes, activeClassId: 'class-0', mode: 'farm', muted: false };
}

// Classes of `size` numbered members each (ids and names unique per class).
function boardOf(count, size) {
  return expand({ generate: { classes: [[count, size]] } });
}

test.describe('the shared table of roster cases', () => {
  test('the normaliser gives every case its page outcome', async ({ page, pageServer }) => {
    const cases = JSON.parse(readFileSync(casesFile, 'utf8'));
    expect(cases.length).toBeGreaterThan(20);
    await openBoard(page, pageServer);
    for (const c of cases) {
      await test.step(c.name, async () => {
        expect(c.host === null, 'host and page both accept or both refuse').toBe(c.page === null);
        const outcome = await inApp(page, (app, doc) => {
          try {
            app.normalizeRoster(doc);
            return null;
          } catch (error) {
            return error.message;
          }
        }, expand(c.document));
        expect(outcome).toBe(c.page);
      });
    }
  });
});

test.describe('import', () => {
  async function openImport(page) {
    await page.getByRole('button', { name: '＋ 录入' }).click();
    await page.locator('#replace-demo').check();
  }
  const hint = (page) => page.locator('#preview p').first();

  test('lines blank by the host\'s rule are dropped and names trimmed by it; the names are stored', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await openImport(page);
    const cases = [
      { name: 'U+0085 alone', text: '小明\n\u0085\n小红', names: '小明、小红' },
      { name: 'zero-width characters alone', text: '小明\n\u200b\u200c\u200d\n\u2060\ufeff\n小红', names: '小明、小红' },
      { name: 'names trimmed of U+0085, U+3000 and zero-width characters',
        text: '\u0085小明\u3000\n\ufeff小红\u200b', names: '小明、小红' },
      { name: 'a zero-width character inside a name stays', text: '小\u200b明', names: '小\u200b明' },
    ];
    for (const c of cases) {
      await test.step(c.name, async () => {
        await page.locator('#names').fill(c.text);
        await expect(page.locator('#preview .preview-names')).toHaveText(c.names);
        await expect(page.locator('#confirm-import')).toBeEnabled();
      });
    }
    await page.locator('#names').fill('小明\n\u0085\n小红');
    await page.locator('#confirm-import').click();
    await expect(page.locator('#toast-text')).toHaveText('已加入 2 位成员');
    expect((await storedDocument(page)).classes[0].members.map((m) => m.name)).toEqual(['小明', '小红']);
  });

  test('a name over 100 characters is refused with the name cut for display', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await openImport(page);
    const hundred = '𠀀'.repeat(100); // 100 code points, 200 UTF-16 units
    await page.locator('#names').fill(`甲\n${hundred}`);
    await expect(page.locator('#confirm-import')).toBeEnabled();
    await page.locator('#names').fill(`甲\n${hundred}名`);
    await expect(hint(page)).toHaveText(`名字不能超过 100 个字：${'𠀀'.repeat(20)}…`);
    await expect(page.locator('#confirm-import')).toBeDisabled();
    await page.locator('#import-form').evaluate((form) => form.requestSubmit());
    await expect(page.locator('#import-dialog')).toBeVisible();
    expect((await inApp(page, (app) => app.activeClass().members.length))).toBe(8);
  });

  test('names and a new class name are checked as the host will store them', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await openImport(page);
    // Set as a paste would, lone surrogates included (typing could not give one).
    const enter = (selector, text) => page.locator(selector).evaluate((field, text) => {
      field.value = text;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }, text);
    await enter('#names', 'x\ud800\nx\udbff');
    await expect(hint(page)).toHaveText('请区分同名成员：x\ufffd');
    await expect(page.locator('#confirm-import')).toBeDisabled();

    await enter('#names', '甲');
    await page.locator('#import-class').selectOption('');
    const cases = [
      { name: '101 characters', className: '班'.repeat(101), hint: `班级名称不能超过 100 个字：${'班'.repeat(20)}…` },
      { name: '100 characters beyond U+FFFF', className: '𠀀'.repeat(100), hint: `准备向「${'𠀀'.repeat(100)}」加入 1 位成员，保留现有成员和积分。` },
      { name: 'a lone surrogate, repaired', className: '二班\udc00', hint: '准备向「二班\ufffd」加入 1 位成员，保留现有成员和积分。' },
    ];
    for (const c of cases) {
      await test.step(c.name, async () => {
        await enter('#new-class', c.className);
        await expect(hint(page)).toHaveText(c.hint);
        await expect(page.locator('#confirm-import')).toBeEnabled({ enabled: !c.hint.startsWith('班级名称') });
      });
    }
    await page.locator('#confirm-import').click();
    await expect(page.locator('#toast-text')).toHaveText('已加入 1 位成员');
    expect((await storedDocument(page)).classes.map((klass) => klass.name)).toEqual(['默认班级', '二班\ufffd']);
  });

  const limits = [
    { name: 'a class of 9999 takes one name, not two', board: boardOf(1, 9999), names: '新一\n新二', fits: '新一', hint: CLASS_FULL },
    { name: 'a board of 20000 takes no name in a new class', board: boardOf(2, 10000), newClass: '三班', names: '新一', hint: TOO_MANY_MEMBERS },
    { name: 'no class beside 100 others; an existing class still takes names', board: boardOf(100, 1), newClass: '新班', names: '新一\n新二', hint: TOO_MANY_CLASSES, thenClass: 'class-5' },
  ];
  for (const c of limits) {
    test(c.name, async ({ page, pageServer }) => {
      test.slow();
      await openBoard(page, pageServer, { storage: c.board });
      await page.getByRole('button', { name: '＋ 录入' }).click();
      if (c.newClass) {
        await page.locator('#import-class').selectOption('');
        await page.locator('#new-class').fill(c.newClass);
      }
      if (c.fits) {
        await page.locator('#names').fill(c.fits);
        await expect(page.locator('#confirm-import')).toBeEnabled();
      }
      await page.locator('#names').fill(c.names);
      await expect(hint(page)).toHaveText(c.hint);
      await expect(page.locator('#confirm-import')).toBeDisabled();
      await page.locator('#import-form').evaluate((form) => form.requestSubmit());
      await expect(page.locator('#import-dialog')).toBeVisible();
      if (c.thenClass) {
        await page.locator('#import-class').selectOption(c.thenClass);
        await expect(page.locator('#confirm-import')).toBeEnabled();
      }
    });
  }

  test('a new class name of zero-width characters alone is no name', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await page.getByRole('button', { name: '＋ 录入' }).click();
    await page.locator('#import-class').selectOption('');
    await page.locator('#names').fill('甲');
    await page.locator('#new-class').fill('\u200b\ufeff\u0085');
    await expect(hint(page)).toHaveText('请输入新班级名称。');
    await expect(page.locator('#confirm-import')).toBeDisabled();
  });
});

test.describe('awards at the score limit', () => {
  test('a restored score of 2^53 - 1 - 1 takes +1 but not +5; nothing changes and nothing is saved', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    acceptDialogs(page);
    await chooseBackup(page, JSON.stringify(rosterDoc({ 一班: [['甲', MAX_SCORE - 1], ['乙', 0]] })));
    await expect(page.locator('#toast-text')).toHaveText('已导入 1 个班级、2 位成员及积分');
    const before = await storedDocument(page);

    await page.getByRole('checkbox', { name: '勾选甲' }).check();
    await page.getByRole('checkbox', { name: '勾选乙' }).check();
    await page.getByRole('button', { name: '+5', exact: true }).click();
    await expect(page.locator('#toast-text')).toHaveText('积分已达上限，未加分');
    await expect(page.locator('#undo')).toBeHidden();
    expect(await inApp(page, (app) => app.activeClass().members.map((m) => m.score))).toEqual([MAX_SCORE - 1, 0]);
    expect(await storedDocument(page)).toEqual(before);

    await page.getByRole('button', { name: '+1', exact: true }).click();
    await expect(page.locator('#toast-text')).toHaveText('给 2 人各 +1 分');
    expect((await storedDocument(page)).classes[0].members.map((m) => m.score)).toEqual([MAX_SCORE, 1]);
  });
});

test.describe('restore over a limit', () => {
  test('names the limit, or the class or member and the rule it breaks', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    const asked = acceptDialogs(page);
    const refusals = [
      { name: '101 classes', doc: boardOf(101, 1), notice: '无法导入备份：' + TOO_MANY_CLASSES },
      { name: '10001 in a class', doc: boardOf(1, 10001), notice: '无法导入备份：' + CLASS_FULL },
      { name: '20001 in all', doc: expand({ generate: { classes: [[2, 10000], [1, 1]] } }), notice: '无法导入备份：' + TOO_MANY_MEMBERS },
      { name: 'a blank name', doc: rosterDoc({ 一班: [['甲', 0], ['\u0085', 1]] }), notice: '无法导入备份：班级或成员数据无效（班级「一班」的一位成员：名字为空）' },
      { name: 'a score above 2^53 - 1', doc: rosterDoc({ 一班: [['甲', MAX_SCORE + 1]] }), notice: '无法导入备份：班级或成员数据无效（班级「一班」的成员「甲」：积分不是有效的非负整数）' },
      { name: 'a name of 101 characters', doc: rosterDoc({ 一班: [['字'.repeat(101), 1]] }), notice: `无法导入备份：班级或成员数据无效（班级「一班」的成员「${'字'.repeat(20)}…」：名字超过 100 个字）` },
      { name: 'names the host repairs to one', doc: rosterDoc({ 一班: [['x\ud800', 1], ['x\udbff', 2]] }), notice: '无法导入备份：班级或成员数据无效（班级「一班」的成员「x\ufffd」：名字重复）' },
      { name: 'a class name of 101 characters', doc: rosterDoc({ ['班'.repeat(101)]: [['甲', 1]] }), notice: `无法导入备份：班级或成员数据无效（班级「${'班'.repeat(20)}…」：班级名称超过 100 个字）` },
      { name: 'class names the host repairs to one', doc: rosterDoc({ 'a\udc00': [['甲', 1]], 'a\udfff': [['乙', 1]] }), notice: '无法导入备份：包含重复班级（班级「a\ufffd」：班级名称重复）' },
    ];
    for (const c of refusals) {
      await test.step(c.name, async () => {
        await page.evaluate(() => { document.querySelector('#toast').hidden = true; });
        await chooseBackup(page, JSON.stringify(c.doc));
        await expect(page.locator('#toast-text')).toHaveText(c.notice);
        await expect(page.locator('#roster-count')).toHaveText('示例名单 · 8 人');
      });
    }
    expect(asked).toEqual([]);
  });
});
