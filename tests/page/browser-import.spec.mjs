// The name import dialog: preview hints, duplicates, replacing samples, submission.
import { test, expect, openBoard, storedDocument, inApp } from './fixtures.mjs';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

test.describe('preview', () => {
  test('opening on the sample class: replace option, ready hint with 0 members, confirm disabled, focus in the names', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await page.getByRole('button', { name: '＋ 录入' }).click();
    const dialog = page.locator('#import-dialog');
    await expect(dialog).toBeVisible();
    await expect(page.locator('#names')).toBeFocused();
    await expect(page.locator('#import-class option')).toHaveText(['默认班级', '＋ 新建班级']);
    await expect(page.locator('#import-class')).toHaveValue('default');
    await expect(page.locator('#replace-option')).toBeVisible();
    await expect(page.locator('#new-class-field')).toBeHidden();
    await expect(page.locator('#preview p')).toHaveText(['准备向「默认班级」加入 0 位成员，保留现有成员和积分。']);
    await expect(page.locator('#confirm-import')).toBeDisabled();
  });

  test('hints follow the input, duplicates and the replace option', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await page.getByRole('button', { name: '＋ 录入' }).click();
    const hint = page.locator('#preview p').first();
    const confirm = page.locator('#confirm-import');
    const steps = [
      { names: '林小满', hint: '请区分同名成员：林小满', ready: false },
      { replace: true, hint: '准备向「默认班级」加入 1 位成员，并替换示例名单。', ready: true },
      { names: '甲\n甲\n乙\r\n乙\n甲', hint: '请区分同名成员：甲、乙', ready: false },
      { replace: false, names: '  甲  \r\n\r\n   \n乙 丙', hint: '准备向「默认班级」加入 2 位成员，保留现有成员和积分。', ready: true, list: '甲、乙 丙' },
    ];
    for (const step of steps) {
      if (step.names !== undefined) await page.locator('#names').fill(step.names);
      if (step.replace !== undefined) await page.locator('#replace-demo').setChecked(step.replace);
      await expect(hint).toHaveText(step.hint);
      if (step.ready) await expect(confirm).toBeEnabled();
      else await expect(confirm).toBeDisabled();
      if (step.list) await expect(page.locator('#preview .preview-names')).toHaveText(step.list);
    }
  });

  test('a new class: the field appears with focus, an empty or existing name is refused', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await page.getByRole('button', { name: '＋ 录入' }).click();
    await page.locator('#replace-demo').check();
    await page.locator('#names').fill('甲');
    await page.locator('#import-class').selectOption('');
    await expect(page.locator('#new-class-field')).toBeVisible();
    await expect(page.locator('#new-class')).toBeFocused();
    await expect(page.locator('#replace-demo')).not.toBeChecked();
    await expect(page.locator('#replace-option')).toBeHidden();
    const hint = page.locator('#preview p').first();
    await expect(hint).toHaveText('请输入新班级名称。');
    await page.locator('#new-class').fill('  默认班级 ');
    await expect(hint).toHaveText('已经有这个班级，请从列表选择。');
    await expect(page.locator('#confirm-import')).toBeDisabled();
    await page.locator('#new-class').fill('三年级一班');
    await expect(hint).toHaveText('准备向「三年级一班」加入 1 位成员，保留现有成员和积分。');
  });

  test('the plan: duplicates against the class and inside the input, replacing only for all-sample classes', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    const plans = await inApp(page, (app) => {
      const demo = { id: 'd', name: '示例', members: [{ id: 'd0', name: '甲', score: 0, demo: true }] };
      const mixed = { id: 'm', name: '混合', members: [{ id: 'm0', name: '甲', score: 0, demo: true }, { id: 'm1', name: '乙', score: 0 }] };
      const empty = { id: 'e', name: '空班', members: [] };
      const classes = [demo, mixed, empty];
      const plan = (chosenId, text, replaceChecked = false, newName = '') => {
        const result = app.importPlan({ classes, chosenId, names: app.importNames(text), newName, replaceChecked });
        return [result.hint, result.ready, result.samplesOnly];
      };
      return [
        plan('d', '甲'),
        plan('d', '甲', true),
        plan('m', '甲', true),
        plan('e', '丙\n丙'),
        plan('', '丙\n丁', false, '示例 '),
        plan('', '丙', false, '新班'),
        plan('e', ''),
      ];
    });
    expect(plans).toEqual([
      ['请区分同名成员：甲', false, true],
      ['准备向「示例」加入 1 位成员，并替换示例名单。', true, true],
      ['请区分同名成员：甲', false, false],
      ['请区分同名成员：丙', false, false],
      ['已经有这个班级，请从列表选择。', false, false],
      ['准备向「新班」加入 1 位成员，保留现有成员和积分。', true, false],
      ['准备向「空班」加入 0 位成员，保留现有成员和积分。', false, false],
    ]);
    const names = await inApp(page, (app) => app.importNames(' a \r\nb\n\n \r\n c d \n'));
    expect(names).toEqual(['a', 'b', 'c d']);
  });
});

test.describe('submission', () => {
  test('into a new class: appended, made active, scene view, first new member selected, notice, saved', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await page.getByRole('button', { name: '排行榜' }).click();
    await page.getByRole('button', { name: '＋ 录入' }).click();
    await page.locator('#import-class').selectOption('');
    await page.locator('#new-class').fill(' 三年级一班 ');
    await page.locator('#names').fill('林小满\r\n周可可\n陈一诺');
    await page.getByRole('button', { name: '加入名单' }).click();

    await expect(page.locator('#import-dialog')).toBeHidden();
    await expect(page.locator('#toast-text')).toHaveText('已加入 3 位成员');
    await expect(page.getByRole('button', { name: '撤销' })).toBeHidden();
    await expect(page.locator('body')).toHaveAttribute('data-view', 'scene');
    await expect(page.locator('#class-select option:checked')).toHaveText('三年级一班');
    await expect(page.locator('#roster-list .member-name')).toHaveText(['林小满', '周可可', '陈一诺']);
    await expect(page.locator('#selection-title')).toHaveText('林小满');
    const saved = await storedDocument(page);
    expect(saved.classes.map((klass) => klass.name)).toEqual(['默认班级', '三年级一班']);
    const added = saved.classes[1];
    expect(saved.activeClassId).toBe(added.id);
    expect(added.id).toMatch(UUID);
    for (const member of added.members) {
      expect(member.id).toMatch(UUID);
      expect(Object.keys(member)).toEqual(['id', 'name', 'score']);
      expect(member.score).toBe(0);
    }
  });

  test('into another existing class switches to it and clears the search; replacing samples leaves only the new members', async ({ page, pageServer }) => {
    const doc = {
      classes: [
        { id: 'a', name: '一班', members: [{ id: 'x', name: '甲', score: 4 }] },
        { id: 'default', name: '默认班级', members: [{ id: 'demo-0', name: '林小满', score: 28, demo: true }] },
      ],
      activeClassId: 'a',
    };
    await openBoard(page, pageServer, { storage: doc });
    await page.locator('#search').fill('甲');
    await page.getByRole('button', { name: '＋ 录入' }).click();
    await expect(page.locator('#replace-option')).toBeHidden();
    await page.locator('#import-class').selectOption('default');
    await expect(page.locator('#replace-option')).toBeVisible();
    await page.locator('#names').fill('林小满\n新同学');
    await page.locator('#replace-demo').check();
    await page.getByRole('button', { name: '加入名单' }).click();

    await expect(page.locator('#toast-text')).toHaveText('已加入 2 位成员');
    await expect(page.locator('#search')).toHaveValue('');
    await expect(page.locator('#class-select')).toHaveValue('default');
    await expect(page.locator('#roster-count')).toHaveText('2 人');
    await expect(page.locator('#roster-list .score')).toHaveText(['0', '0']);
    await expect(page.locator('.roster-row.chosen .member-name')).toHaveText('林小满');
    const saved = await storedDocument(page);
    expect(saved.classes[1].members.map((member) => member.name)).toEqual(['林小满', '新同学']);
    expect(saved.classes[0].members).toEqual([{ id: 'x', name: '甲', score: 4 }]);
  });

  test('closing by ×, 取消 or Escape changes nothing', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    for (const close of [
      () => page.getByRole('button', { name: '关闭' }).click(),
      () => page.getByRole('button', { name: '取消' }).click(),
      () => page.keyboard.press('Escape'),
    ]) {
      await page.getByRole('button', { name: '＋ 录入' }).click();
      await page.locator('#names').fill('新同学');
      await close();
      await expect(page.locator('#import-dialog')).toBeHidden();
    }
    await expect(page.locator('#roster-count')).toHaveText('示例名单 · 8 人');
    expect(await storedDocument(page)).toBeNull();
  });

  test('with a full storage the notice says the members were not saved, and they stay', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { refuse: 'full' });
    await page.getByRole('button', { name: '＋ 录入' }).click();
    await page.locator('#names').fill('新同学');
    await page.getByRole('button', { name: '加入名单' }).click();
    await expect(page.locator('#toast-text')).toHaveText('已加入 1 位成员 · 浏览器未保存');
    await expect(page.locator('#roster-count')).toHaveText('9 人');
  });
});
