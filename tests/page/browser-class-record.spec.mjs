// The class record on the board in browser mode: the entries every award, undo
// and revoke writes to the record's own key, the reason chips, the record view,
// a member's history with 撤回, the CSV, the reasons list, a storage that
// refuses the record but keeps the roster, unreadable rows, and backups.
import { test, expect, openBoard, storedDocument, rosterDoc } from './fixtures.mjs';
import { download, chooseBackup, acceptDialogs } from './backup-helpers.mjs';

const RECORD_KEY = 'quilvane-record-v1';
const toastText = (page) => page.locator('#toast-text');
const chips = (page) => page.locator('#toast-reasons');

test.use({ timezoneId: 'Asia/Shanghai' });

test.describe('entries of awards and undo', () => {
  test('a figure click writes one award entry; a reason chip sets its reason with one tap', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await page.getByRole('button', { name: /^许小禾，/ }).click();
    await expect(toastText(page)).toHaveText('给 许小禾 +1 分（9 → 10）');
    await expect(chips(page).getByRole('button')).toHaveText(['积极发言', '认真完成作业', '帮助同学', '遵守纪律', '✎']);

    await expect.poll(async () => (await storedEntries(page)).length).toBe(1);
    const [entry] = await storedEntries(page);
    expect(entry).toMatchObject({ classId: 'default', className: '默认班级', memberId: 'demo-3', memberName: '许小禾',
      amount: 1, kind: 'award', reason: '' });
    expect(entry.time).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+08:00$/);
    expect('revokes' in entry).toBe(false);
    // The roster's own document is unchanged in form: no record inside it.
    expect(Object.keys(await storedDocument(page))).toEqual(['classes', 'activeClassId', 'mode', 'muted']);

    await chips(page).getByRole('button', { name: '帮助同学' }).click();
    await expect(chips(page).getByRole('button', { name: '帮助同学' })).toHaveAttribute('aria-pressed', 'true');
    await expect.poll(async () => (await storedEntries(page))[0].reason).toBe('帮助同学');
    // A second tap takes it off again.
    await chips(page).getByRole('button', { name: '帮助同学' }).click();
    await expect.poll(async () => (await storedEntries(page))[0].reason).toBe('');
  });

  test('an award to a selection writes one entry per member; undo writes one undo entry each and drops the chips', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    for (const name of ['林小满', '苏晴', '顾小舟']) await page.getByRole('checkbox', { name: '勾选' + name }).check();
    await page.getByRole('button', { name: '+5', exact: true }).click();
    // The keyboard reaches the chips as well.
    await chips(page).getByRole('button', { name: '积极发言' }).focus();
    await page.keyboard.press('Enter');
    await expect(chips(page).getByRole('button', { name: '积极发言' })).toHaveAttribute('aria-pressed', 'true');
    await expect(chips(page).getByRole('button', { name: '积极发言' })).toBeFocused();
    await page.getByRole('button', { name: '撤销' }).click();
    await expect(toastText(page)).toHaveText('已撤销本次加分');
    await expect(chips(page)).toBeHidden();

    await expect.poll(async () => (await storedEntries(page)).length).toBe(6);
    const entries = await storedEntries(page);
    expect(entries.map((e) => [e.memberName, e.kind, e.amount, e.reason])).toEqual([
      ['林小满', 'award', 5, '积极发言'], ['苏晴', 'award', 5, '积极发言'], ['顾小舟', 'award', 5, '积极发言'],
      ['林小满', 'undo', -5, ''], ['苏晴', 'undo', -5, ''], ['顾小舟', 'undo', -5, ''],
    ]);
    expect(new Set(entries.map((e) => e.id)).size).toBe(6);
  });

  test('a storage that refuses the record keeps the roster and says so once', async ({ page, pageServer }) => {
    await page.addInitScript((key) => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (name, value) {
        if (name === key) throw new DOMException('quota', 'QuotaExceededError');
        return setItem.call(this, name, value);
      };
    }, RECORD_KEY);
    await openBoard(page, pageServer);
    await page.getByRole('checkbox', { name: '勾选许小禾' }).check();
    await page.getByRole('button', { name: '+3', exact: true }).click();
    await expect(toastText(page)).toHaveText('给 许小禾 +3 分（9 → 12） · 浏览器未保存课堂记录');
    await expect(page.getByRole('button', { name: '撤销' })).toBeVisible();
    expect((await storedDocument(page)).classes[0].members[3].score).toBe(12);
  });

  test('entries the storage refused are written with the next save, an award or not', async ({ page, pageServer }) => {
    await page.addInitScript((key) => {
      window.refuseRecord = true;
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (name, value) {
        if (name === key && window.refuseRecord) throw new DOMException('quota', 'QuotaExceededError');
        return setItem.call(this, name, value);
      };
    }, RECORD_KEY);
    await openBoard(page, pageServer);
    await page.getByRole('button', { name: /^许小禾，/ }).click();
    await expect(toastText(page)).toHaveText('给 许小禾 +1 分（9 → 10） · 浏览器未保存课堂记录');
    await page.evaluate(() => { window.refuseRecord = false; });
    await page.locator('#mute').click();
    await expect.poll(async () => (await storedEntries(page)).map((entry) => [entry.memberName, entry.amount])).toEqual([['许小禾', 1]]);
  });

  test('a storage that refuses everything says so once, in the award\'s own words', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { refuse: 'full' });
    await page.getByRole('checkbox', { name: '勾选许小禾' }).check();
    await page.getByRole('button', { name: '+3', exact: true }).click();
    await expect(toastText(page)).toHaveText('给 许小禾 +3 分（9 → 12） · 浏览器未保存');
    await page.waitForTimeout(600); // the record's own write has failed by now
    await expect(toastText(page)).toHaveText('给 许小禾 +3 分（9 → 12） · 浏览器未保存');
  });

  test('unreadable record rows are skipped with one notice, and the board starts as usual', async ({ page, pageServer }) => {
    const good = ['e1', '2026-12-21T08:00:00+08:00', 0, 2, 'award', 0];
    const text = JSON.stringify({ who: [['default', '默认班级', 'demo-0', '林小满']], reasons: [''],
      rows: [good, ['e2', 'soon', 0, 1, 'award', 0], 'x', ['e3', '2026-12-21T08:01:00+08:00', 4, 1, 'award', 0]] });
    await page.addInitScript(([key, text]) => { if (!sessionStorage.getItem('r')) { sessionStorage.setItem('r', '1'); localStorage.setItem(key, text); } },
      [RECORD_KEY, text]);
    await openBoard(page, pageServer);
    await expect(toastText(page)).toHaveText('课堂记录中有 3 条无法读取，已跳过。');
    await page.getByRole('button', { name: '课堂记录' }).click();
    await expect(page.locator('.record-entry .entry-name')).toHaveText(['林小满']);
  });
});

test.describe('the record view', () => {
  test('a third view: totals per member, 30 days and the newest entries; switching back leaves the board as it was', async ({ page, pageServer }) => {
    await page.clock.setFixedTime(new Date('2026-12-21T10:00:00+08:00'));
    await openBoard(page, pageServer);
    await page.getByRole('button', { name: /^许小禾，/ }).click();
    await page.getByRole('button', { name: /^许小禾，/ }).click();
    await page.getByRole('button', { name: '课堂记录' }).click();
    await expect(page.locator('body')).toHaveAttribute('data-view', 'record');
    await expect(page.locator('#title')).toHaveText('课堂记录');
    await expect(page.getByRole('button', { name: '课堂记录' })).toHaveAttribute('aria-pressed', 'true');
    await expect(page.locator('#export-ranking')).toBeHidden();
    await expect(page.locator('#stage-count')).toHaveText('默认班级 · 8 位成员');
    await expect(page.locator('.record-sum')).toHaveText(['今天+2', '本周+2', '本月+2', '全部+2', '今日点名0 次']);
    await expect(page.locator('.totals-table tbody tr')).toHaveCount(8);
    await expect(page.locator('.totals-table tbody tr').nth(3)).toHaveText('许小禾+2+2+2+2');
    await expect(page.locator('.day')).toHaveCount(30);
    await expect(page.locator('.day').last()).toHaveCSS('--share', '1');
    await expect(page.locator('.record-entry .entry-name')).toHaveText(['许小禾', '许小禾']);

    // Sorting by a period puts the member with points first.
    await page.getByRole('button', { name: '今天', exact: true }).click();
    await expect(page.locator('.totals-name').first()).toHaveText('许小禾');
    await expect(page.getByRole('button', { name: '今天', exact: true })).toBeFocused();

    // An award from the action bar while the view is shown draws it at once
    // (the figure clicks left 许小禾 selected, so both get 3).
    await page.getByRole('checkbox', { name: '勾选苏晴' }).check();
    await page.getByRole('button', { name: '+3', exact: true }).click();
    await expect(page.locator('.record-entry .entry-name')).toHaveText(['苏晴', '许小禾', '许小禾', '许小禾']);
    await expect(page.locator('.record-sum').first()).toHaveText('今天+8');

    await page.getByRole('button', { name: '成长场景' }).click();
    await expect(page.locator('.scene-grid .plot')).toHaveCount(8);
  });

  test('projection at 1920 × 1080: the view fits the stage and its text grows', async ({ page, pageServer }) => {
    await page.setViewportSize({ width: 1920, height: 1080 });
    await openBoard(page, pageServer);
    await page.getByRole('button', { name: '课堂记录' }).click();
    const workspace = await fontSize(page, '.record-view');
    await page.locator('#project').click();
    await expect(page.locator('body')).toHaveClass(/\bprojecting\b/);
    expect(await fontSize(page, '.record-view')).toBeGreaterThan(workspace);
    const boxes = await page.evaluate(() => {
      const box = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
      return { stage: box('.stage'), view: box('.record-view'), totals: box('.record-totals'), newest: box('.record-newest') };
    });
    for (const part of ['view', 'totals', 'newest']) {
      expect(boxes[part].bottom, part).toBeLessThanOrEqual(boxes.stage.bottom);
      expect(boxes[part].right, part).toBeLessThanOrEqual(boxes.stage.right);
    }
    expect(boxes.stage.bottom).toBeLessThanOrEqual(1080);
  });
});

test.describe('a member\'s history and 撤回', () => {
  test('opens from the roster row and the record totals; a revoke never goes below zero and can be undone', async ({ page, pageServer }) => {
    // The record holds an award of 5 to 甲, who has 3 left now.
    await seedRecord(page, [['e1', '2026-12-20T10:00:00+08:00', 0, 5, 'award', 1]], [['c0', '一班', 'c0-m0', '甲']], ['', '积极发言']);
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 3], ['乙', 7]] }) });
    const row = page.locator('.roster-row').first();
    await expect(row.locator('input, .locate, .score, .history')).toHaveCount(4);
    await row.getByRole('button', { name: '甲的记录' }).click();
    const dialog = page.getByRole('dialog', { name: '甲' });
    await expect(dialog).toBeVisible();
    await expect(dialog.locator('.record-entry')).toHaveText([/^12月20日 周日 10:00\+5加分积极发言撤回$/]);

    await dialog.getByRole('button', { name: /^撤回/ }).click();
    await expect(dialog).toBeHidden();
    await expect(toastText(page)).toHaveText('已撤回 甲 3 分（3 → 0）');
    await expect(row.locator('.score')).toHaveText('0');
    expect((await storedDocument(page)).classes[0].members[0].score).toBe(0);

    await page.getByRole('button', { name: '撤销' }).click();
    await expect(row.locator('.score')).toHaveText('3');
    await expect.poll(async () => (await storedEntries(page)).length).toBe(3);
    expect((await storedEntries(page)).map((e) => [e.kind, e.amount, e.revokes ?? null])).toEqual([
      ['award', 5, null], ['revoke', -3, 'e1'], ['undo', 3, null]]);

    // From the record view's totals: the revoke was undone, so the award may be revoked again.
    await page.getByRole('button', { name: '课堂记录' }).click();
    await page.getByRole('button', { name: '甲的记录' }).first().click();
    await expect(dialog.locator('.record-entry .entry-kind')).toHaveText(['撤销', '撤回', '加分']);
    await expect(dialog.locator('.record-entry').nth(1).locator('.entry-revoked')).toHaveText('已撤销');
    await expect(dialog.getByRole('button', { name: /^撤回/ })).toHaveCount(1);
    await expect(dialog.locator('svg.score-line polyline')).toHaveCount(1);
  });

  test('a member who left the roster keeps the name of its entries and offers no 撤回', async ({ page, pageServer }) => {
    await seedRecord(page, [['e1', '2026-12-20T10:00:00+08:00', 0, 4, 'award', 0]], [['c0', '一班', 'gone', '旧同学']]);
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 3]] }) });
    await page.getByRole('button', { name: '课堂记录' }).click();
    await expect(page.locator('.totals-table tr.former th')).toHaveText('旧同学');
    await expect(page.locator('.totals-table tr.former td').last()).toHaveText('+4');
    await page.getByRole('button', { name: '旧同学的记录' }).click();
    const dialog = page.getByRole('dialog', { name: '旧同学' });
    await expect(dialog.locator('.record-entry')).toHaveCount(1);
    await expect(dialog.getByRole('button', { name: /^撤回/ })).toHaveCount(0);
  });
});

test.describe('reasons, export and backups', () => {
  test('the reasons list is edited in its dialog, kept, and offered by the next award', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await page.getByRole('button', { name: /^许小禾，/ }).click();
    await chips(page).getByRole('button', { name: '编辑原因列表' }).click();
    const dialog = page.getByRole('dialog', { name: '加分原因' });
    await dialog.getByRole('button', { name: '删除 遵守纪律' }).click();
    await dialog.getByRole('textbox', { name: '新的原因' }).fill('认真听讲');
    await dialog.getByRole('textbox', { name: '新的原因' }).press('Enter');
    await dialog.getByRole('button', { name: '完成', exact: true }).click();
    await expect(dialog).toBeHidden();

    await page.reload();
    await page.getByRole('button', { name: /^许小禾，/ }).click();
    await expect(chips(page).getByRole('button')).toHaveText(['积极发言', '认真完成作业', '帮助同学', '认真听讲', '✎']);
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('quilvane-preferences-v1'))))
      .toEqual({ 'record.reasons': ['积极发言', '认真完成作业', '帮助同学', '认真听讲'] });
  });

  test('导出记录 downloads the class\'s record as CSV with its BOM and guarded names', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 三年级一班: [['=甲', 3], ['乙', 7]] }) });
    await page.getByRole('button', { name: /^=甲，/ }).click();
    await page.getByRole('button', { name: '课堂记录' }).click();
    const file = await download(page, () => page.getByRole('button', { name: '导出记录' }).click());
    expect(file.name).toBe('三年级一班-课堂记录.csv');
    expect(file.bytes.subarray(0, 3)).toEqual(Buffer.from([0xef, 0xbb, 0xbf]));
    expect(file.text).toMatch(/^\uFEFF时间,班级,姓名,变化,类型,原因\r\n\d{4}-\d\d-\d\d \d\d:\d\d,"三年级一班","'=甲",1,加分,""$/);
  });

  test('a backup holds no record, and a restore leaves the record alone; a renamed class names its new entries', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 3]] }) });
    await page.getByRole('button', { name: /^甲，/ }).click();
    const backup = await download(page, () => page.getByRole('button', { name: '导出备份' }).click());
    expect(JSON.parse(backup.text)).toEqual(rosterDoc({ 一班: [['甲', 4]] }));
    await expect.poll(async () => (await storedEntries(page)).length).toBe(1);

    acceptDialogs(page);
    const renamed = rosterDoc({ 一班改名: [['甲', 4]] });
    await chooseBackup(page, JSON.stringify(renamed));
    await expect(toastText(page)).toHaveText('已导入 1 个班级、1 位成员及积分');
    await page.getByRole('button', { name: /^甲，/ }).click();
    await expect.poll(async () => (await storedEntries(page)).map((e) => e.className)).toEqual(['一班', '一班改名']);
  });
});

// ---- helpers ----

// The entries stored under the record's key, read with the page's own codec.
function storedEntries(page) {
  return page.evaluate(async (key) => {
    const record = await import('/record.js');
    return record.createRecordCodec().decode(localStorage.getItem(key)).entries;
  }, RECORD_KEY);
}

// Stores a record before the board starts (once per test, like openBoard's seed).
function seedRecord(page, rows, who, reasons = ['']) {
  return page.addInitScript(([key, text]) => {
    if (sessionStorage.getItem('__record')) return;
    sessionStorage.setItem('__record', '1');
    localStorage.setItem(key, text);
  }, [RECORD_KEY, JSON.stringify({ who, reasons, rows })]);
}

function fontSize(page, selector) {
  return page.locator(selector).evaluate((element) => parseFloat(getComputedStyle(element).fontSize));
}
