// Backup, restore and the ranking CSV in browser mode: the downloaded bytes, the
// restore's confirmation, refusal and roll-back, and what a restore resets.
import { test, expect, openBoard, storedText, storedDocument, inApp, rosterDoc } from './fixtures.mjs';
import { download, chooseBackup, acceptDialogs } from './backup-helpers.mjs';

const UNREADABLE = '无法读取名单备份，请选择Quilvane导出的 JSON 文件。';

test.describe('backup download', () => {
  test('downloads the live document as two-space JSON and revokes its URL after 1000 ms', async ({ page, pageServer }) => {
    await recordObjectUrls(page);
    await page.clock.install({ time: new Date('2026-03-02T08:00:00') });
    const doc = rosterDoc({ 一班: [['甲', 3], ['乙', 0]], 二班: [] }, { activeClassId: 'c1' });
    doc.classes[0].members[1].demo = true;
    doc.classes[0].note = 'kept as held';
    await openBoard(page, pageServer, { storage: doc });
    // The live theme and mute flag go into the backup.
    await page.getByRole('button', { name: '星空' }).click();
    await page.locator('#mute').click();
    await page.clock.pauseAt(new Date('2026-03-02T09:00:00'));

    const file = await download(page, () => page.getByRole('button', { name: '导出备份' }).click());
    expect(file.name).toBe('Quilvane-名单备份.json');
    expect(file.text).toBe(JSON.stringify({ ...doc, mode: 'sky', muted: true }, null, 2));
    expect(Object.keys(JSON.parse(file.text))).toEqual(['classes', 'activeClassId', 'mode', 'muted']);
    await expect(page.locator('#toast')).toBeHidden();

    const urls = await page.evaluate(() => window.__objectUrls);
    expect(urls).toEqual([{ type: 'application/json', revoked: false }]);
    expect(await page.locator('body > a').count()).toBe(0);
    await page.clock.runFor(990);
    expect(await page.evaluate(() => window.__objectUrls[0].revoked)).toBe(false);
    await page.clock.runFor(20);
    expect(await page.evaluate(() => window.__objectUrls[0].revoked)).toBe(true);
  });
});

test.describe('ranking CSV', () => {
  test('the active class in ranking order, names quoted and guarded against formulas', async ({ page, pageServer }) => {
    await recordObjectUrls(page);
    const doc = rosterDoc({
      一班: [['别的班', 99]],
      三年级一班: [
        ['普通 = 名字', 0], ['说"你好"', 10], ['=SUM(A1:A3)', 30], ['  +1 加油', 20], ['@小明', 20],
        ['-负号', 10], ['\t="x"', 5], ['a-b', 0],
      ],
      空班: [],
    }, { activeClassId: 'c1' });
    await openBoard(page, pageServer, { storage: doc });
    await page.getByRole('button', { name: '排行榜' }).click();

    const file = await download(page, () => page.getByRole('button', { name: '导出 CSV' }).click());
    expect(file.name).toBe('三年级一班-排行榜.csv');
    expect(file.bytes.subarray(0, 3)).toEqual(Buffer.from([0xef, 0xbb, 0xbf]));
    expect(file.text).toBe('\uFEFF' + [
      '名次,姓名,积分',
      '1,"\'=SUM(A1:A3)",30',
      '2,"\'  +1 加油",20',
      '2,"\'@小明",20',
      '4,"说""你好""",10',
      '4,"\'-负号",10',
      '6,"\'\t=""x""",5',
      '7,"普通 = 名字",0',
      '7,"a-b",0',
    ].join('\r\n'));

    // A class without members: the header and its one line break.
    await page.locator('#class-select').selectOption({ label: '空班' });
    const empty = await download(page, () => page.getByRole('button', { name: '导出 CSV' }).click());
    expect(empty.name).toBe('空班-排行榜.csv');
    expect(empty.text).toBe('\uFEFF名次,姓名,积分\r\n');
    expect((await page.evaluate(() => window.__objectUrls)).map((u) => u.type))
      .toEqual(['text/csv;charset=utf-8', 'text/csv;charset=utf-8']);
  });
});

test.describe('restore', () => {
  test('a backup downloaded from one board replaces another after confirmation', async ({ page, pageServer, browser }) => {
    // The source board: two classes, ocean theme, sound on.
    const source = await browser.newPage();
    const sourceDoc = rosterDoc({ 一班: [['甲', 3], ['乙', 12]], 二班: [['丙', 30], ['丁', 0], ['戊', 7]] },
      { activeClassId: 'c1', mode: 'ocean', muted: false });
    await openBoard(source, pageServer, { storage: sourceDoc });
    const backup = await download(source, () => source.getByRole('button', { name: '导出备份' }).click());
    await source.close();

    await countAudioContexts(page);
    await openBoard(page, pageServer, { storage: rosterDoc({ 旧班: [['林', 1], ['周', 2]] }, { muted: true }) });
    // Page state a restore resets, and the view it keeps.
    await page.getByRole('button', { name: '排行榜' }).click();
    await page.getByRole('checkbox', { name: '勾选林' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await page.locator('#search').fill('林');

    const dialogs = acceptDialogs(page);
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      page.getByRole('button', { name: '导入备份' }).click(),
    ]);
    await chooser.setFiles({ name: backup.name, mimeType: 'application/json', buffer: backup.bytes });

    await expect(page.locator('#toast-text')).toHaveText('已导入 2 个班级、5 位成员及积分');
    expect(dialogs).toEqual(['导入 2 个班级、5 位成员，并替换当前班级和积分？']);
    await expect(page.getByRole('button', { name: '撤销' })).toBeHidden();
    expect(await storedDocument(page)).toEqual(sourceDoc);
    await expect(page.locator('#class-select option')).toHaveText(['一班', '二班']);
    await expect(page.locator('#class-select')).toHaveValue('c1');
    await expect(page.locator('body')).toHaveAttribute('data-mode', 'ocean');
    await expect(page.locator('body')).toHaveAttribute('data-view', 'rank');
    await expect(page.locator('#mute')).toHaveText('静音');
    await expect(page.locator('#search')).toHaveValue('');
    await expect(page.locator('#selection-title')).toHaveText('选择成员');
    const board = await inApp(page, (app) => app.boardState());
    expect(board).toMatchObject({ selected: [], recent: null, page: 0, effects: {}, mode: 'ocean', muted: false });

    // The sound output took the restored mute flag: the first audible award makes the context.
    expect(await page.evaluate(() => window.__audioContexts)).toBe(0);
    await page.getByRole('checkbox', { name: '勾选丙' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await expect(page.locator('#toast-text')).toHaveText('给 丙 +1 分（30 → 31）');
    await expect.poll(() => page.evaluate(() => window.__audioContexts)).toBe(1);
  });

  test('declining changes nothing, and the same file can be chosen again at once', async ({ page, pageServer }) => {
    const current = rosterDoc({ 旧班: [['林', 1]] });
    await openBoard(page, pageServer, { storage: current });
    const before = await storedText(page);
    // Its active class id names no class: the first class becomes active.
    const file = JSON.stringify(rosterDoc({ 甲班: [['甲', 1]], 乙班: [['乙', 2]] }, { activeClassId: 'missing' }));

    const dialogs = [];
    page.once('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
    await chooseBackup(page, file);
    await expect.poll(() => dialogs.length).toBe(1);
    expect(await page.locator('#backup-file').inputValue()).toBe('');
    expect(await storedText(page)).toBe(before);
    expect((await inApp(page, (app) => app.boardState())).state).toEqual(current);
    await expect(page.locator('#class-select option')).toHaveText(['旧班']);
    await expect(page.locator('#toast')).toBeHidden();

    acceptDialogs(page, dialogs);
    await chooseBackup(page, file);
    await expect(page.locator('#toast-text')).toHaveText('已导入 2 个班级、2 位成员及积分');
    expect(dialogs).toHaveLength(2);
    await expect(page.locator('#class-select')).toHaveValue('c0');
    expect((await storedDocument(page)).activeClassId).toBe('c0');
  });

  test('files that cannot be read, are not JSON or are refused leave the board as it was', async ({ page, pageServer }) => {
    const current = rosterDoc({ 旧班: [['林', 1]] }, { mode: 'garden' });
    await openBoard(page, pageServer, { storage: current });
    const before = await storedText(page);
    const dialogs = acceptDialogs(page);
    const cases = [
      { name: 'unreadable file', text: '{}', unreadable: true },
      { name: 'not JSON', text: '{"classes": [' },
      { name: 'empty file', text: '' },
      { name: 'JSON null', text: 'null' },
      { name: 'empty class list', text: '{"classes": []}' },
      { name: 'negative score', text: JSON.stringify(rosterDoc({ 甲班: [['甲', -1]] })),
        notice: '无法导入备份：班级或成员数据无效（班级「甲班」的成员「甲」：积分不是有效的非负整数）' },
    ];
    for (const c of cases) {
      await test.step(c.name, async () => {
        await page.evaluate(() => { document.querySelector('#toast').hidden = true; });
        if (c.unreadable) {
          await page.evaluate(() => {
            File.prototype.text = () => Promise.reject(new DOMException('gone', 'NotReadableError'));
          });
        }
        await chooseBackup(page, c.text);
        await expect(page.locator('#toast-text')).toHaveText(c.notice ?? UNREADABLE);
        await expect(page.locator('#toast')).toBeVisible();
        if (c.unreadable) await page.evaluate(() => { delete File.prototype.text; });
        expect(dialogs).toEqual([]);
        expect(await storedText(page)).toBe(before);
        expect((await inApp(page, (app) => app.boardState())).state).toEqual(current);
      });
    }
    await expect(page.locator('body')).toHaveAttribute('data-mode', 'garden');
  });

  test('storage that refuses the restored roster puts the previous one back', async ({ page, pageServer }) => {
    const current = rosterDoc({ 旧班: [['林', 1], ['周', 2]] }, { mode: 'race' });
    await openBoard(page, pageServer, { storage: current, refuse: 'full' });
    acceptDialogs(page);
    await chooseBackup(page, JSON.stringify(rosterDoc({ 新班: [['甲', 1]] }, { mode: 'sky', muted: true })));

    await expect(page.locator('#toast-text')).toHaveText('导入失败，已恢复原名单。');
    const board = await inApp(page, (app) => app.boardState());
    expect(board).toMatchObject({ state: current, mode: 'race', muted: false });
    await expect(page.locator('#class-select option')).toHaveText(['旧班']);
    await expect(page.locator('body')).toHaveAttribute('data-mode', 'race');
    expect(await storedDocument(page)).toEqual(current);
  });
});

// ---- helpers ----

// window.__objectUrls: the type of every blob given an object URL, and whether it was revoked.
function recordObjectUrls(page) {
  return page.addInitScript(() => {
    const made = new Map();
    window.__objectUrls = [];
    const create = URL.createObjectURL.bind(URL);
    const revoke = URL.revokeObjectURL.bind(URL);
    URL.createObjectURL = (blob) => {
      const url = create(blob);
      const entry = { type: blob.type, revoked: false };
      made.set(url, entry);
      window.__objectUrls.push(entry);
      return url;
    };
    URL.revokeObjectURL = (url) => {
      if (made.has(url)) made.get(url).revoked = true;
      revoke(url);
    };
  });
}

// window.__audioContexts: how many audio contexts the page has made.
function countAudioContexts(page) {
  return page.addInitScript(() => {
    const Platform = window.AudioContext;
    window.__audioContexts = 0;
    window.AudioContext = class extends Platform {
      constructor(...args) {
        super(...args);
        window.__audioContexts += 1;
      }
    };
  });
}
