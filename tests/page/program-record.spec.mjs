// The class record against the real program: what the host stores for awards
// to one member and to a selection, for undo, reasons and revokes (one below
// zero), entries of a class renamed by a restore, and the record workbook the
// host writes through its save dialog, read back with openpyxl.
import path from 'node:path';
import { test, expect, rosterDoc } from './fixtures.mjs';
import { desktopSuite } from './program-harness.mjs';
import { answerDialog, readSheet, restoreInProgram } from './program-dialogs.mjs';

const DOC = rosterDoc({ 一班: [['甲', 1], ['乙', 2], ['丙', 3]], 二班: [['丁', 0]] });
const launchDesktop = desktopSuite();

let app;

test.describe('the record the program keeps', () => {
  test('a figure click and an award to a selection store one entry per member, with the reason chosen after', async () => {
    app = await launchDesktop({ seed: { revision: 3, state: DOC } });
    await app.click('[data-scene-member="c0-m0"]');
    await app.waitForRevision(4);
    await app.click('[aria-label="勾选乙"]');
    await app.click('[aria-label="勾选丙"]');
    await app.click('[data-points="3"]');
    await app.waitForRevision(5);
    // The window shows the award's notice, and with it its reason chips, a few frames after its stage.
    await expect.poll(() => noticeText(app)).toBe('给 3 人各 +3 分');
    await app.execute(() => [...document.querySelectorAll('#toast-reasons .reason-chip')]
      .find((chip) => chip.textContent === '帮助同学').click());

    // The figure click left 甲 selected, so the +3 goes to all three.
    await expect.poll(async () => (await record(app, 'c0')).entries.map((e) => e.reason)).toEqual(['', '帮助同学', '帮助同学', '帮助同学']);
    const { entries, skipped } = await record(app, 'c0');
    expect(skipped).toBe(0);
    expect(entries.map((e) => [e.memberName, e.kind, e.amount, e.className])).toEqual([
      ['甲', 'award', 1, '一班'], ['甲', 'award', 3, '一班'], ['乙', 'award', 3, '一班'], ['丙', 'award', 3, '一班']]);
    expect(new Set(entries.slice(1).map((e) => e.time)).size).toBe(1);
    expect((await app.row()).state.classes[0].members.map((m) => m.score)).toEqual([5, 5, 6]);
    expect((await record(app, 'c1')).entries).toEqual([]);
  });

  test('undo stores an undo entry per member; a revoke stores its change and names its award', async () => {
    const low = rosterDoc({ 一班: [['甲', 1], ['乙', 2], ['丙', 3]] });
    app = await launchDesktop({ seed: { revision: 1, state: low } });
    await app.click('[aria-label="勾选甲"]');
    await app.click('[aria-label="勾选乙"]');
    await app.click('[data-points="5"]');
    await expect.poll(() => noticeText(app)).toBe('给 2 人各 +5 分');
    await app.click('#undo');
    await app.waitForRevision(3);
    // The same two again; 甲's history then offers only this award (the first was undone).
    await app.click('[data-points="5"]');
    await app.waitForRevision(4);
    await app.execute(() => document.querySelector('.history[data-member="c0-m0"]').click());
    await expect.poll(() => app.execute(() => document.querySelectorAll('#member-history .entry-revoke').length)).toBe(1);
    await clickWhenShown(app, '#member-history .entry-revoke');
    await app.waitForRevision(5);
    expect(await noticeText(app)).toBe('已撤回 甲 5 分（6 → 1）');

    const { entries } = await record(app, 'c0');
    expect(entries.map((e) => [e.memberName, e.kind, e.amount, e.revokes ?? null])).toEqual([
      ['甲', 'award', 5, null], ['乙', 'award', 5, null], ['甲', 'undo', -5, null], ['乙', 'undo', -5, null],
      ['甲', 'award', 5, null], ['乙', 'award', 5, null], ['甲', 'revoke', -5, entries[4].id]]);
  });

  test('a revoke of more than is left takes the score to zero and stores that change', async () => {
    app = await launchDesktop({ seed: { revision: 1, state: rosterDoc({ 一班: [['甲', 0]] }) } });
    await app.click('[aria-label="勾选甲"]');
    await app.click('[data-points="5"]');
    await app.waitForRevision(2);
    // Another window took 3 points meanwhile; this page learns it from a restore of that roster.
    await restoreInProgram(app, JSON.stringify(rosterDoc({ 一班: [['甲', 2]] })));
    await expect.poll(() => noticeText(app)).toBe('已导入 1 个班级、1 位成员及积分');
    await app.execute(() => document.querySelector('.history[data-member="c0-m0"]').click());
    await clickWhenShown(app, '#member-history .entry-revoke');
    await app.waitForRevision(4);
    expect(await noticeText(app)).toBe('已撤回 甲 2 分（2 → 0）');
    const { entries } = await record(app, 'c0');
    expect(entries.map((e) => [e.kind, e.amount])).toEqual([['award', 5], ['revoke', -2]]);
    expect((await app.row()).state.classes[0].members[0].score).toBe(0);
  });

  test('the undo of a revoke stores an undo entry that gives the points back', async () => {
    app = await launchDesktop({ seed: { revision: 1, state: rosterDoc({ 一班: [['甲', 0]] }) } });
    await app.click('[aria-label="勾选甲"]');
    await app.click('[data-points="3"]');
    await app.waitForRevision(2);
    await app.execute(() => document.querySelector('.history[data-member="c0-m0"]').click());
    await clickWhenShown(app, '#member-history .entry-revoke');
    await app.waitForRevision(3);
    await app.click('#undo');
    await app.waitForRevision(4, 5000);
    const { entries } = await record(app, 'c0');
    expect(entries.map((e) => [e.kind, e.amount])).toEqual([['award', 3], ['revoke', -3], ['undo', 3]]);
  });

  test('a class renamed by a restore names its new entries; the old ones keep the old name', async () => {
    app = await launchDesktop({ seed: { revision: 1, state: DOC } });
    await app.click('[data-scene-member="c0-m1"]');
    await app.waitForRevision(2);
    const renamed = structuredClone(DOC);
    renamed.classes[0].name = '一班（新）';
    await restoreInProgram(app, JSON.stringify(renamed));
    await expect.poll(() => noticeText(app)).toBe('已导入 2 个班级、4 位成员及积分');
    await app.click('[data-scene-member="c0-m1"]');
    await app.waitForRevision(4);
    const { entries } = await record(app, 'c0');
    expect(entries.map((e) => [e.className, e.memberName, e.amount])).toEqual([['一班', '乙', 1], ['一班（新）', '乙', 1]]);
    // The record view shows both, and the restore did not touch the record.
    await app.click('[data-view="record"]');
    await expect.poll(() => app.execute(() => document.querySelectorAll('.record-entry').length)).toBe(2);
  });

  test('导出记录 writes the workbook the dialog names, newest first; a cancel says so', async () => {
    const named = rosterDoc({ 一班: [['=甲', 1], ['乙', 2]] });
    app = await launchDesktop({ seed: { revision: 1, state: named } });
    await app.click('[data-scene-member="c0-m0"]');
    await app.click('[data-scene-member="c0-m1"]');
    await app.waitForRevision(3);
    await app.click('[data-view="record"]');

    await clickWhenShown(app, '.record-export');
    await answerDialog(app, null);
    await expect.poll(() => noticeText(app)).toBe('导出失败：cancelled by user');

    const target = path.join(app.dir, 'record'); // the host adds ".xlsx"
    await app.click('.record-export');
    await answerDialog(app, target);
    await expect.poll(() => noticeText(app)).toBe('已导出课堂记录');
    const rows = await readSheet(target + '.xlsx', '记录');
    expect(rows[0]).toEqual(['时间', '班级', '姓名', '变化', '类型', '原因']);
    // The workbook leaves an empty reason's cell blank.
    expect(rows.slice(1).map((row) => row.slice(1))).toEqual([['一班', '乙', 1, '加分', null], ['一班', '=甲', 1, '加分', null]]);
    expect(rows[1][0]).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d$/);
  });
});

// ---- helpers ----

// The record view and a member's history are drawn once what they show is read.
async function clickWhenShown(app, css) {
  await expect.poll(() => app.execute((css) => document.querySelector(css) !== null, css)).toBe(true);
  await app.execute((css) => document.querySelector(css).click(), css);
}

// The class's record as the host gives it (LoadRecord).
function record(app, classId) {
  return app.evaluate((classId) => window.quilvaneDesktop.loadRecord(classId), classId);
}

function noticeText(app) {
  return app.execute(() => (document.getElementById('toast').hidden ? null : document.getElementById('toast-text').textContent));
}

