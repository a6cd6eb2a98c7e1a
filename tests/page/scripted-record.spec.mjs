// The class record in desktop mode against a scripted bridge that keeps the
// host's contract: awards, undo and revokes go through SaveAward with their
// entries, the record view and a member's history read what they show
// (LoadRecordTotals, LoadRecordDays, LoadRecordPage) when they are shown and
// never the whole record, reasons go with SetReason after their award is
// stored, the reasons list as a preference, and ExportRecord after the
// pending saves.
import { test, expect } from './fixtures.mjs';
import { openFakeBridge, hostCalls as calls } from './fake-bridge.mjs';

const STORED = {
  classes: [
    { id: 'a', name: '一班', members: [{ id: 'm1', name: '甲', score: 3 }, { id: 'm2', name: '乙', score: 7 }] },
    { id: 'b', name: '二班', members: [{ id: 'n1', name: '丙', score: 0 }] },
  ],
  activeClassId: 'a', mode: 'farm', muted: true,
};
const OLD = { id: 'old-1', time: '2026-12-20T10:00:00+08:00', classId: 'a', className: '一班(旧名)', memberId: 'm1', memberName: '甲',
  amount: 5, kind: 'award', reason: '积极发言' };
const toastText = (page) => page.locator('#toast-text');

test.use({ timezoneId: 'Asia/Shanghai' });

test.describe('desktop record through the bridge', () => {
  test('the record view reads what it shows when it is shown; unreadable rows are counted once', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, {
      records: { a: { entries: [OLD, { ...OLD, id: 'bad', kind: 'bonus' }], skipped: 2 } },
      preferences: { 'record.reasons': ['认真听讲', '  ', '认真听讲', '帮助同学'] },
    });
    // The reasons, and the picker's group sizes (a preference of its own).
    expect((await calls(page, 'loadPreference')).map(([key]) => key).sort()).toEqual(['picker.group-sizes', 'record.reasons']);
    await settle(page);
    expect(await recordReads(page)).toEqual([]);

    await page.getByRole('button', { name: '课堂记录' }).click();
    // The two rows the host counts, and one it gives that the page cannot read.
    await expect(toastText(page)).toHaveText('课堂记录中有 3 条无法读取，已跳过。');
    expect((await recordReads(page)).map(([method]) => method).sort())
      .toEqual(['loadRecordDays', 'loadRecordPage', 'loadRecordTotals']);
    // Everything stored is read up to the start, in the user's periods.
    const [[totals]] = await calls(page, 'loadRecordTotals');
    expect(Object.keys(totals)).toEqual(['classId', 'today', 'week', 'month', 'to']);
    expect(totals.to % 1000).toBe(0);
    await expect(page.locator('.record-entry')).toHaveCount(1);
    await expect(page.locator('.record-entry')).toContainText('12月20日 周日 10:00甲+5加分积极发言');
    await page.getByRole('button', { name: '甲的记录' }).first().click();
    await page.getByRole('button', { name: '关闭' }).click();

    await page.getByRole('checkbox', { name: '勾选乙' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await expect(page.locator('#toast-reasons').getByRole('button')).toHaveText(['认真听讲', '帮助同学', '✎']);
  });

  test('a damaged record table the host set aside at its start is named with its count, once', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, {
      records: { a: { entries: [], skipped: 0 }, b: { entries: [], skipped: 0 } }, setAside: 42,
    });
    await page.getByRole('button', { name: '课堂记录' }).click();
    await expect(toastText(page)).toHaveText('课堂记录表已损坏：其中 42 条已另存备查（未删除），记录已重新开始。');
    await page.evaluate(() => { document.querySelector('#toast').hidden = true; });
    await page.locator('#class-select').selectOption('b');
    await expect.poll(async () => (await calls(page, 'loadRecordTotals')).length).toBe(2);
    await page.evaluate(() => new Promise((done) => setTimeout(done, 200))); // a notice would be up by now
    await expect(page.locator('#toast')).toBeHidden();
  });

  test('awards, undo and revoke are saved with SaveAward and their entries, in order with their revisions', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, { records: { a: { entries: [OLD], skipped: 0 } } });
    await page.getByRole('button', { name: /^甲，/ }).click();
    for (const name of ['甲', '乙']) await page.getByRole('checkbox', { name: '勾选' + name }).check();
    await page.getByRole('button', { name: '+3', exact: true }).click();
    await page.getByRole('button', { name: '撤销' }).click();

    await page.getByRole('button', { name: '甲的记录' }).click();
    const dialog = page.getByRole('dialog', { name: '甲' });
    // Newest first: undo, award 3, award 1, then the stored award of 5.
    await expect(dialog.locator('.record-entry .entry-kind')).toHaveText(['撤销', '加分', '加分', '加分']);
    await dialog.getByRole('button', { name: /^撤回/ }).last().click();
    await expect(toastText(page)).toHaveText('已撤回 甲 4 分（4 → 0）');

    await expect.poll(async () => (await calls(page, 'saveAward')).length).toBe(4);
    expect(await calls(page, 'save')).toEqual([]);
    const saves = await calls(page, 'saveAward');
    expect(saves.map(([, revision]) => revision)).toEqual([4, 5, 6, 7]);
    expect(saves.map(([roster]) => roster.classes[0].members.map((m) => m.score))).toEqual([[4, 7], [7, 10], [4, 7], [0, 7]]);
    const entries = saves.map(([, , list]) => list.map((e) => [e.memberId, e.kind, e.amount, e.revokes ?? null]));
    expect(entries).toEqual([
      [['m1', 'award', 1, null]],
      [['m1', 'award', 3, null], ['m2', 'award', 3, null]],
      [['m1', 'undo', -3, null], ['m2', 'undo', -3, null]],
      [['m1', 'revoke', -4, 'old-1']],
    ]);
    for (const entry of saves.flatMap(([, , list]) => list)) {
      expect(entry).toMatchObject({ classId: 'a', className: '一班', reason: '' });
      expect(entry.time).toMatch(/\+08:00$/);
    }
    await expect(page.locator('#storage-status')).toHaveText('已保存到 SQLite');
  });

  test('a reason is set with SetReason once its award is stored', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, { holdSaves: true });
    await page.getByRole('button', { name: /^乙，/ }).click();
    await page.locator('#toast-reasons').getByRole('button', { name: '帮助同学' }).click();
    await settle(page);
    expect(await calls(page, 'setReason')).toEqual([]);
    await page.evaluate(() => window.__host.release());
    await expect.poll(() => calls(page, 'setReason')).toHaveLength(1);
    const [[ids, reason]] = await calls(page, 'setReason');
    const [[, , entries]] = await calls(page, 'saveAward');
    expect({ ids, reason }).toEqual({ ids: entries.map((e) => e.id), reason: '帮助同学' });
  });

  test('a member\'s history reads the member\'s newest page; 显示更早的记录 reads further back', async ({ page, pageServer }) => {
    const many = Array.from({ length: 130 }, (_, i) => ({ ...OLD, id: `old-${i}`, amount: 1,
      time: `2026-12-${String(1 + Math.floor(i / 10)).padStart(2, '0')}T10:${String(i % 10).padStart(2, '0')}:00+08:00` }));
    await openScripted(page, pageServer, { records: { a: { entries: many, skipped: 0 } } });
    await page.getByRole('button', { name: /^甲，/ }).click();
    await page.getByRole('button', { name: '甲的记录' }).click();
    const dialog = page.getByRole('dialog', { name: '甲' });
    // The award just made, then the stored ones from the newest back.
    await expect(dialog.locator('.record-entry')).toHaveCount(100);
    await expect(dialog.locator('.record-entry').nth(1)).toContainText('12月13日 周日 10:09');
    await expect(dialog.locator('.history-more')).toContainText('显示最近 100 条');
    expect((await calls(page, 'loadRecordPage')).map(([query]) => [query.memberId, query.before, query.limit]))
      .toEqual([['m1', null, 99]]);
    await dialog.getByRole('button', { name: '显示更早的记录' }).click();
    await expect(dialog.locator('.record-entry')).toHaveCount(131);
    await expect(dialog.locator('.record-entry').last()).toContainText('12月1日 周二 10:00');
    await expect(dialog.locator('.history-more')).toHaveCount(0);
    await expect(dialog.locator('.record-entry').last().getByRole('button', { name: /^撤回/ })).toBeFocused();
    expect(await calls(page, 'loadRecord')).toEqual([]);
  });

  test('a class switch reads that class\'s record; awards made before it arrives are kept', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, { records: { b: { entries: [{ ...OLD, id: 'b-1', classId: 'b', className: '二班', memberId: 'n1', memberName: '丙' }], skipped: 0 } }, holdRecord: 'b' });
    await page.locator('#class-select').selectOption('b');
    await page.getByRole('button', { name: /^丙，/ }).click();
    await page.getByRole('button', { name: '课堂记录' }).click();
    await expect(page.locator('.empty-stage')).toHaveText('正在读取课堂记录…');
    await page.evaluate(() => window.__host.releaseRecord());
    await expect(page.locator('.record-entry .entry-kind')).toHaveText(['加分', '加分']);
    expect((await calls(page, 'loadRecordTotals')).map(([query]) => query.classId)).toEqual(['b']);
  });

  test('导出记录 waits for the pending saves and reports the host\'s answer', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, { exportAnswers: [{ value: '/tmp/一班-课堂记录.xlsx' }, { error: 'cancelled by user' }, { value: '' }] });
    await page.getByRole('button', { name: /^甲，/ }).click();
    await page.getByRole('button', { name: '课堂记录' }).click();
    const exportButton = page.getByRole('button', { name: '导出记录' });
    await exportButton.click();
    await expect(toastText(page)).toHaveText('已导出课堂记录');
    const log = await page.evaluate(() => window.__host.log.map(({ method }) => method));
    expect(log.indexOf('exportRecord')).toBeGreaterThan(log.indexOf('saveAward:done'));
    expect(await calls(page, 'exportRecord')).toEqual([['a']]);
    await page.getByRole('button', { name: '导出记录' }).click();
    await expect(toastText(page)).toHaveText('导出失败：cancelled by user');

    await page.evaluate(() => { window.__host.failSaves = '数据库已在其他窗口修改，请先导出当前备份，再重启应用'; });
    await page.getByRole('checkbox', { name: '勾选乙' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await expect(page.locator('#storage-status')).toHaveText('保存失败：数据库已在其他窗口修改，请先导出当前备份，再重启应用');
    await page.getByRole('button', { name: '导出记录' }).click();
    await expect(toastText(page)).toHaveText('导出失败：请先处理数据库保存错误');
    expect(await calls(page, 'exportRecord')).toHaveLength(2);
  });

  test('the reasons list is saved as the preference record.reasons', async ({ page, pageServer }) => {
    await openScripted(page, pageServer);
    await page.getByRole('button', { name: '课堂记录' }).click();
    await page.getByRole('button', { name: '原因列表' }).click();
    const dialog = page.getByRole('dialog', { name: '加分原因' });
    await dialog.getByRole('textbox', { name: '新的原因' }).fill('认真听讲');
    await dialog.getByRole('button', { name: '添加' }).click();
    await expect.poll(() => calls(page, 'savePreference')).toEqual([
      ['record.reasons', ['积极发言', '认真完成作业', '帮助同学', '遵守纪律', '认真听讲']]]);
  });
});

// ---- helpers ----

// The record's reads the page made, as [method, query].
function recordReads(page) {
  return page.evaluate(() => window.__host.log.filter(({ method }) => method.startsWith('loadRecord')).map(({ method, args }) => [method, ...args]));
}

// Opens the board in desktop mode on the fake bridge at revision 4, every call
// logged in __host.log (a write also as "<method>:done" once stored). options:
// records {classId: { entries, skipped }} (what the host holds; skipped: rows
// each read of the class counts as unreadable), setAside, preferences {key: value}, holdSaves (saves wait for
// __host.release()), holdRecord (that class's reads wait for
// __host.releaseRecord()), exportAnswers [{value} | {error}]; __host.failSaves
// set to a text makes the writes after it fail with it.
function openScripted(page, server, options = {}) {
  const records = Object.values(options.records ?? {});
  return openFakeBridge(page, server, {
    stored: STORED,
    arg: options,
    record: {
      entries: records.flatMap((answer) => answer.entries),
      skipped: Object.fromEntries(Object.entries(options.records ?? {}).map(([id, answer]) => [id, answer.skipped])),
      setAside: options.setAside ?? 0,
    },
    extend(bridge, host, options) {
      host.failSaves = null;
      const exportAnswers = options.exportAnswers ?? [];
      const gate = options.holdSaves ? new Promise((done) => { host.release = done; }) : Promise.resolve();
      const recordGate = new Promise((done) => { host.releaseRecord = done; });
      const store = (method) => async (roster, revision, entries = []) => {
        await gate;
        if (host.failSaves) throw new Error(host.failSaves);
        host.keep(entries);
        host.revision += 1;
        host.log.push({ method: method + ':done', args: [] });
        return host.revision;
      };
      bridge.save = store('save');
      bridge.saveAward = store('saveAward');
      for (const method of ['loadRecordTotals', 'loadRecordDays', 'loadRecordPage']) {
        const read = bridge[method];
        bridge[method] = async (query) => {
          if (options.holdRecord === query.classId) await recordGate;
          return read(query);
        };
      }
      bridge.loadPreference = async (key) => options.preferences?.[key] ?? null;
      bridge.exportRecord = async () => {
        const answer = exportAnswers.shift() ?? { value: '' };
        if (answer.error) throw new Error(answer.error);
        return answer.value;
      };
    },
  });
}


function settle(page) {
  return page.evaluate(() => new Promise((done) => setTimeout(done, 50)));
}
