// Board core in browser mode: start, awards and undo, saving to local storage,
// the switches, the redraw's texts, and the pure scoring and roster rules.
import { test, expect, openBoard, storedText, storedDocument, inApp, rosterDoc } from './fixtures.mjs';

test.describe('first start and saving', () => {
  test('shows the sample roster and saves nothing until the first change', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await expect(page.locator('body')).toHaveAttribute('data-mode', 'farm');
    await expect(page.locator('#class-select option')).toHaveText(['默认班级']);
    await expect(page.locator('#roster-count')).toHaveText('示例名单 · 8 人');
    await expect(page.locator('#roster-list .member-name')).toHaveText(
      ['林小满', '周可可', '陈一诺', '许小禾', '苏晴', '江星野', '陆悠悠', '顾小舟']);
    await expect(page.locator('#storage-status')).toBeHidden();
    expect(await storedText(page)).toBeNull();

    await page.getByRole('button', { name: '排行榜' }).click();
    await expect(page.locator('#export-ranking')).toHaveText('导出 CSV');
    await expect(page.locator('#export-ranking')).toBeVisible();
  });

  test('an award shows its notice with undo, is stored compactly and survives a reload; undo reverts it', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await page.getByRole('checkbox', { name: '勾选许小禾' }).check();
    await page.getByRole('button', { name: '+3', exact: true }).click();

    await expect(page.locator('#toast-text')).toHaveText('给 许小禾 +3 分（9 → 12）');
    await expect(page.getByRole('button', { name: '撤销' })).toBeVisible();
    const text = await storedText(page);
    const saved = JSON.parse(text);
    expect(text).toBe(JSON.stringify(saved));
    expect(Object.keys(saved)).toEqual(['classes', 'activeClassId', 'mode', 'muted']);
    expect(saved.classes[0].members[3]).toEqual({ id: 'demo-3', name: '许小禾', score: 12, demo: true });

    await page.reload();
    await expect(page.locator('.roster-row').nth(3).locator('.score')).toHaveText('12');

    // The undo record lives on the page, so award again in this load before undoing.
    await page.getByRole('checkbox', { name: '勾选许小禾' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await page.getByRole('button', { name: '+5', exact: true }).click();
    await page.getByRole('button', { name: '撤销' }).click();
    await expect(page.locator('#toast-text')).toHaveText('已撤销本次加分');
    await expect(page.getByRole('button', { name: '撤销' })).toBeHidden();
    await expect(page.locator('.roster-row').nth(3).locator('.score')).toHaveText('13');
    expect((await storedDocument(page)).classes[0].members[3].score).toBe(13);
    // Nothing further to undo: the record is gone.
    expect(await inApp(page, (app) => app.boardState().recent)).toBeNull();
  });

  test('an award to several members names the count and undo restores every score', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    for (const name of ['林小满', '苏晴', '顾小舟']) await page.getByRole('checkbox', { name: '勾选' + name }).check();
    await page.getByRole('button', { name: '+5', exact: true }).click();
    await expect(page.locator('#toast-text')).toHaveText('给 3 人各 +5 分');
    await page.getByRole('button', { name: '撤销' }).click();
    await expect(page.locator('#roster-list .score')).toHaveText(['28', '18', '23', '9', '13', '6', '3', '11']);
  });

  test('stored data the normalisation refuses is replaced by the samples, and the first save overwrites it', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: { classes: [] } });
    await expect(page.locator('#roster-count')).toHaveText('示例名单 · 8 人');
    await page.getByRole('button', { name: '气球' }).click();
    expect((await storedDocument(page)).classes[0].id).toBe('default');
  });

  test('a stored document loads with its classes, active class, theme and mute flag', async ({ page, pageServer }) => {
    const doc = rosterDoc({ 一班: [['甲', 1]], 二班: [['乙', 2], ['丙', 3]] }, { activeClassId: 'c1', mode: 'ocean', muted: true });
    await openBoard(page, pageServer, { storage: doc });
    await expect(page.locator('body')).toHaveAttribute('data-mode', 'ocean');
    await expect(page.locator('#class-select')).toHaveValue('c1');
    await expect(page.locator('#roster-count')).toHaveText('2 人');
    await expect(page.locator('#mute')).toHaveText('开启声音');
    await expect(page.locator('#mute')).toHaveAttribute('aria-pressed', 'true');
  });
});

test.describe('browser storage that refuses writes', () => {
  const cases = [
    { name: 'theme', act: (page) => page.getByRole('button', { name: '气球' }).click(), message: '浏览器未保存当前模式',
      after: (page) => expect(page.locator('body')).toHaveAttribute('data-mode', 'balloon') },
    { name: 'mute', act: (page) => page.locator('#mute').click(), message: '浏览器未保存声音设置',
      after: (page) => expect(page.locator('#mute')).toHaveText('开启声音') },
    { name: 'class', act: (page) => page.locator('#class-select').selectOption('c1'), message: '未保存班级选择。',
      after: (page) => expect(page.locator('#roster-count')).toHaveText('1 人') },
    { name: 'award', act: async (page) => {
        await page.getByRole('checkbox', { name: '勾选甲' }).check();
        await page.getByRole('button', { name: '+1', exact: true }).click();
      }, message: '给 甲 +1 分（1 → 2） · 浏览器未保存',
      after: (page) => expect(page.locator('.roster-row .score').first()).toHaveText('2') },
  ];
  for (const { name, act, message, after } of cases) {
    test(`${name} with a full storage: the change stays and the notice says it was not saved`, async ({ page, pageServer }) => {
      await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 1]], 二班: [['乙', 2]] }), refuse: 'full' });
      await act(page);
      await expect(page.locator('#toast-text')).toHaveText(message);
      await after(page);
    });
  }

  test('with storage disabled altogether the samples load and a change is kept on the page', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { refuse: 'throwing' });
    await expect(page.locator('#roster-count')).toHaveText('示例名单 · 8 人');
    await page.getByRole('button', { name: '星空' }).click();
    await expect(page.locator('#toast-text')).toHaveText('浏览器未保存当前模式');
    await expect(page.locator('body')).toHaveAttribute('data-mode', 'sky');
  });
});

test.describe('switches', () => {
  test('theme buttons set the theme, press their button and name a further theme in the menu summary', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    const summary = page.locator('#more-modes summary');
    await expect(summary).toHaveText('更多模式 ▾');
    await summary.click();
    await page.getByRole('button', { name: '♫ 音乐盒' }).click();
    await expect(page.locator('body')).toHaveAttribute('data-mode', 'music');
    await expect(summary).toHaveText('♫ 星光音乐盒 ▾');
    await expect(page.locator('#more-modes')).not.toHaveAttribute('open', '');
    await expect(summary).toBeFocused();
    await expect(page.locator('#title')).toHaveText('星光音乐盒');
    await expect(page.locator('.modes button[aria-pressed="true"]')).toHaveText(['♫ 音乐盒']);
    expect((await storedDocument(page)).mode).toBe('music');

    await page.getByRole('button', { name: '农田' }).click();
    await expect(summary).toHaveText('更多模式 ▾');
    await expect(page.locator('#title')).toHaveText('小小农场');
  });

  test('the view switch changes the headings, the pressed button and the body attribute, and is not saved', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await page.getByRole('button', { name: '排行榜' }).click();
    await expect(page.locator('body')).toHaveAttribute('data-view', 'rank');
    await expect(page.locator('#title')).toHaveText('成长排行榜');
    await expect(page.locator('#subtitle')).toHaveText('按积分从高到低排列，同分并列。');
    await expect(page.getByRole('button', { name: '排行榜' })).toHaveAttribute('aria-pressed', 'true');
    await expect(page.getByRole('button', { name: '成长场景' })).toHaveAttribute('aria-pressed', 'false');
    expect(await storedText(page)).toBeNull();
  });

  test('the class switch resets selection, undo, notice and search, and is saved', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 1], ['乙', 2]], 二班: [['丙', 3]] }) });
    await page.getByRole('checkbox', { name: '勾选甲' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await page.locator('#search').fill('乙');
    await page.locator('#class-select').selectOption('c1');
    await expect(page.locator('#toast')).toBeHidden();
    await expect(page.locator('#search')).toHaveValue('');
    await expect(page.locator('#selection-title')).toHaveText('选择成员');
    expect(await inApp(page, (app) => app.boardState().recent)).toBeNull();
    expect((await storedDocument(page)).activeClassId).toBe('c1');
  });
});

test.describe('redraw', () => {
  test('the selection panel shows one member\'s progress, a count, or the prompt; the form is disabled without a selection', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 24], ['乙', 9], ['丙', 0], ['丁', 25], ['戊', 7]] }) });
    const controls = page.locator('#score-form').locator('button, input');
    await expect(controls).toHaveCount(6);
    for (const control of await controls.all()) await expect(control).toBeDisabled();
    await expect(page.locator('#selection-title')).toHaveText('选择成员');
    await expect(page.locator('#selection-detail')).toHaveText('点击场景或勾选名单，开始加分');

    for (const [name, detail] of [['甲', '24 分 · 距升级 1 分'], ['乙', '9 分 · 距升级 1 分'],
      ['丙', '0 分 · 距升级 10 分'], ['丁', '25 分 · 包心白菜'], ['戊', '7 分 · 距升级 3 分']]) {
      await page.locator('.locate', { hasText: name }).click();
      await expect(page.locator('#selection-title')).toHaveText(name);
      await expect(page.locator('#selection-detail')).toHaveText(detail);
    }
    for (const control of await controls.all()) await expect(control).toBeEnabled();
    await page.getByRole('checkbox', { name: '勾选甲' }).check();
    await expect(page.locator('#selection-title')).toHaveText('已选 2 人');
    await expect(page.locator('#selection-detail')).toHaveText('加分将应用于每位选中的成员');
  });

  test('names from data are shown as text, never as markup', async ({ page, pageServer }) => {
    const name = '<img src=x onerror=alert(1)>';
    await openBoard(page, pageServer, { storage: rosterDoc({ '<b>班</b>': [[name, 3]] }) });
    await expect(page.locator('#roster-list .member-name')).toHaveText(name);
    await expect(page.locator('#class-select option')).toHaveText('<b>班</b>');
    await page.locator('.locate').click();
    await expect(page.locator('#selection-title')).toHaveText(name);
    await expect(page.locator('img')).toHaveCount(0);
    await expect(page.locator('b', { hasText: '班' })).toHaveCount(0);
  });

  test('notices: a newer one replaces the text and restarts the 7000 ms; one without undo hides the undo button', async ({ page, pageServer }) => {
    await page.clock.install();
    await openBoard(page, pageServer);
    await page.getByRole('checkbox', { name: '勾选苏晴' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await expect(page.getByRole('button', { name: '撤销' })).toBeVisible();
    await page.clock.runFor(5000);
    await page.getByRole('button', { name: '撤销' }).click();
    await expect(page.locator('#toast-text')).toHaveText('已撤销本次加分');
    await expect(page.getByRole('button', { name: '撤销' })).toBeHidden();
    await page.clock.runFor(6000);
    await expect(page.locator('#toast')).toBeVisible();
    await page.clock.runFor(1100);
    await expect(page.locator('#toast')).toBeHidden();
  });

  test('award effects stay until 2000 ms after the last award, and undo clears them', async ({ page, pageServer }) => {
    await page.clock.install();
    await openBoard(page, pageServer);
    const effects = () => inApp(page, (app) => app.boardState().effects);
    await page.getByRole('checkbox', { name: '勾选许小禾' }).check();
    await page.getByRole('button', { name: '+3', exact: true }).click();
    expect(await effects()).toEqual({ 'demo-3': { amount: 3, upgrade: true } });
    await page.clock.runFor(1500);
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await page.clock.runFor(1500);
    expect(await effects()).toEqual({ 'demo-3': { amount: 1, upgrade: false } });
    await page.clock.runFor(600);
    expect(await effects()).toEqual({});

    await page.getByRole('button', { name: '+1', exact: true }).click();
    await page.getByRole('button', { name: '撤销' }).click();
    expect(await effects()).toEqual({});
  });
});

test.describe('rules', () => {
  test('normalizeRoster refuses with its four messages and fills defaults', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    const member = (name, score = 0, id = name) => ({ id, name, score });
    const klass = (id, name, members) => ({ id, name, members });
    const refusals = [
      ['a text', '"text"', '备份格式无效'],
      ['null', 'null', '备份格式无效'],
      ['a number', '3', '备份格式无效'],
      ['empty classes', { classes: [] }, '缺少班级'],
      ['classes not a list', { classes: {} }, '缺少班级'],
      ['a list (no members)', [], '班级或成员数据无效'],
      ['score -1', { members: [member('a', -1)] }, '班级或成员数据无效'],
      ['score 2.5', { members: [member('a', 2.5)] }, '班级或成员数据无效'],
      ['score as text', { members: [member('a', '3')] }, '班级或成员数据无效'],
      ['score beyond safe integers', { members: [member('a', 2 ** 53)] }, '班级或成员数据无效'],
      ['blank class name', { classes: [klass('x', '   ', [])] }, '班级或成员数据无效'],
      ['blank member id', { members: [member('a', 0, ' ')] }, '班级或成员数据无效'],
      ['member null', { members: [null] }, '班级或成员数据无效'],
      ['duplicate member id', { members: [member('a', 0, 'i'), member('b', 0, 'i')] }, '班级或成员数据无效'],
      ['duplicate member name', { members: [member('a', 0, 'i'), member('a', 0, 'j')] }, '班级或成员数据无效'],
      ['duplicate class name', { classes: [klass('x', '一班', []), klass('y', '一班', [])] }, '包含重复班级'],
      ['duplicate class id', { classes: [klass('x', '一班', []), klass('x', '二班', [])] }, '包含重复班级'],
      // Member checks come before the class duplicates.
      ['bad member and duplicate classes', { classes: [klass('x', '一班', []), klass('x', '一班', [member('a', -1)])] }, '班级或成员数据无效'],
    ];
    const results = await inApp(page, (app, cases) => cases.map(([label, value]) => {
      try {
        app.normalizeRoster(typeof value === 'string' ? JSON.parse(value) : value);
        return [label, 'accepted'];
      } catch (error) {
        return [label, error.message];
      }
    }), refusals);
    expect(results).toEqual(refusals.map(([label, , message]) => [label, message]));

    const accepted = await inApp(page, (app) => {
      const run = (value) => app.normalizeRoster(value);
      return {
        membersOnly: run({ members: [{ id: 'a', name: 'A', score: 1, extra: 'kept' }] }),
        nullClasses: run({ classes: null, members: [] }),
        sameNameAcrossClasses: run({ classes: [
          { id: 'x', name: '一班', members: [{ id: 'm', name: 'A', score: 0 }] },
          { id: 'y', name: '二班', members: [{ id: 'm', name: 'A', score: 0 }] }], activeClassId: 'y' }).activeClassId,
        spacesDiffer: run({ members: [{ id: 'a', name: 'A', score: 0 }, { id: 'b', name: ' A', score: 0 }] }).classes[0].members.length,
        modes: ['Farm', '', 'toString', 'constructor', 'race'].map((mode) => run({ members: [], mode }).mode),
        unknownActive: run({ classes: [{ id: 'x', name: '一班', members: [] }], activeClassId: 'nope' }).activeClassId,
        muted: [true, 1, 'yes', false, 0, '', null, undefined].map((muted) => run({ members: [], muted }).muted),
      };
    });
    expect(accepted.membersOnly).toEqual({
      classes: [{ id: 'default', name: '默认班级', members: [{ id: 'a', name: 'A', score: 1, extra: 'kept' }] }],
      activeClassId: 'default', mode: 'farm', muted: false,
    });
    expect(accepted.nullClasses.classes[0].id).toBe('default');
    expect(accepted.sameNameAcrossClasses).toBe('y');
    expect(accepted.spacesDiffer).toBe(2);
    expect(accepted.modes).toEqual(['farm', 'farm', 'farm', 'farm', 'race']);
    expect(accepted.unknownActive).toBe('x');
    expect(accepted.muted).toEqual([true, true, true, false, false, false, false, false]);
  });

  test('levels, next milestones and shared places', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    const result = await inApp(page, (app) => ({
      levels: [0, 9, 10, 24, 25, 1000].map(app.level),
      next: [0, 1, 2].map(app.nextMilestone),
      places: [
        [30, 20, 20, 10], [5, 9, 9, 3], [0, 0, 0], [],
      ].map((scores) => app.rankEntries(scores.map((score, i) => ({ id: `m${i}`, name: `N${i}`, score })))
        .map((entry) => `${entry.name}:${entry.rank}`)),
    }));
    expect(result.levels).toEqual([0, 0, 1, 1, 2, 2]);
    expect(result.next).toEqual([10, 25, undefined]);
    expect(result.places).toEqual([
      ['N0:1', 'N1:2', 'N2:2', 'N3:4'],
      ['N1:1', 'N2:1', 'N0:3', 'N3:4'],
      ['N0:1', 'N1:1', 'N2:1'],
      [],
    ]);
  });

  test('race overtakes count the members passed, ties before the award included; other themes carry none', async ({ page, pageServer }) => {
    const doc = rosterDoc({ 一班: [['A', 10], ['B', 12], ['C', 14], ['D', 20], ['E', 10]] }, { mode: 'race' });
    await openBoard(page, pageServer, { storage: doc });
    const effects = await inApp(page, (app) => {
      const ids = (...names) => names.map((name) => app.activeClass().members.find((m) => m.name === name).id);
      const run = (amount, names) => {
        app.addPoints(amount, ids(...names));
        const out = app.boardState().effects;
        document.getElementById('undo').click();
        return Object.fromEntries(Object.entries(out).map(([id, e]) =>
          [app.activeClass().members.find((m) => m.id === id).name, e.passed]));
      };
      return [run(5, ['A']), run(5, ['A', 'B']), run(1, ['A']), run(20, ['D'])];
    });
    // A alone at 10 -> 15 passes B, C and E (tied before); with B both pass C (and A passes E).
    expect(effects).toEqual([{ A: 3 }, { A: 2, B: 1 }, { A: 1 }, { D: 0 }]);

    const pure = await inApp(page, (app) => {
      const members = [['A', 15], ['B', 12], ['C', 14], ['D', 20]].map(([id, score]) => ({ id, score }));
      return Object.fromEntries(app.overtakes(members, new Map([['A', 10]])));
    });
    expect(pure).toEqual({ A: 2 });

    await page.getByRole('button', { name: '农田' }).click();
    await page.getByRole('checkbox', { name: '勾选A' }).check();
    await page.getByRole('button', { name: '+5', exact: true }).click();
    expect(await inApp(page, (app) => app.boardState().effects)).toEqual({ 'c0-m0': { amount: 5, upgrade: false } });
  });

  test('awards outside 1 to 9999 or without a target in the active class change nothing', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 5]], 二班: [['乙', 5]] }) });
    const outcome = await inApp(page, (app) => {
      const before = localStorage.getItem('quilvane-v1');
      for (const amount of [0, -1, 10000, 2.5, NaN, '3']) app.addPoints(amount, ['c0-m0']);
      app.addPoints(3, ['c1-m0']);
      app.addPoints(3, []);
      return { score: app.activeClass().members[0].score, unsaved: localStorage.getItem('quilvane-v1') === before,
        toastHidden: document.getElementById('toast').hidden };
    });
    expect(outcome).toEqual({ score: 5, unsaved: true, toastHidden: true });
    const upgraded = await inApp(page, (app) => {
      app.addPoints(20, ['c0-m0']);
      return app.boardState().effects;
    });
    expect(upgraded).toEqual({ 'c0-m0': { amount: 20, upgrade: true } });
  });

  test('the catalogue holds nine themes with their exact texts and glyphs', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    const themes = await inApp(page, (app) => app.themes);
    expect(Object.keys(themes)).toEqual(['farm', 'balloon', 'sky', 'garden', 'race', 'town', 'ocean', 'rocket', 'music']);
    const row = (key) => [themes[key].title, themes[key].icon, themes[key].action, ...themes[key].stages, themes[key].cue];
    expect(row('farm')).toEqual(['小小农场', '🌱', '浇水', '芽苗', '舒叶', '包心白菜', undefined]);
    expect(row('race')).toEqual(['追风赛道', '🏎', '加速', '起跑', '竞速', '极速', '≫']);
    expect(row('ocean')).toEqual(['珊瑚海湾', '🐠', '吹泡泡', '幼鱼', '珊瑚鱼', '斑纹大鱼', '◌']);
    expect(themes.sky.subtitle).toBe('点击或轻扫星星，擦亮加 1 分。');
    for (const theme of Object.values(themes)) {
      expect([...theme.icon]).toHaveLength(1);
      if (theme.cue) expect([...theme.cue]).toHaveLength(1);
    }
    expect(Object.values(themes).filter((theme) => theme.cue).length).toBe(6);
  });
});
