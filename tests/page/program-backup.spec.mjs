// Backup, restore and ranking export against the real program: the host's save
// dialog answered with xdotool, backups carried between the program and a plain
// browser board, and the ranking workbook read back with openpyxl.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { test, expect, openBoard, storedDocument, rosterDoc } from './fixtures.mjs';
import { download, chooseBackup, acceptDialogs } from './backup-helpers.mjs';
import { desktopSuite } from './program-harness.mjs';
import { answerDialog, openDialogs, readSheet as readRankingSheet, restoreInProgram } from './program-dialogs.mjs';

const CONFLICT = '数据库已在其他窗口修改，请先导出当前备份，再重启应用';
const HOST_DOC = rosterDoc({ 一班: [['甲', 1], ['乙', 20], ['丙', 20]], 二班: [['丁', 7]] },
  { activeClassId: 'c0', mode: 'rocket', muted: false });
const BROWSER_DOC = rosterDoc({ 三班: [['林', 5], ['周', 30]] }, { mode: 'garden', muted: true });

const launchDesktop = desktopSuite();

let app;

test.describe('backup and restore between the program and the browser', () => {
  test('the host writes the backup the dialog names; the browser board restores it', async ({ page, pageServer }) => {
    app = await launchDesktop({ seed: { revision: 3, state: HOST_DOC } });

    await clickAndAnswerDialog(app, '#backup', null);
    await expect.poll(() => noticeText(app)).toBe('导出备份失败：cancelled by user');

    const target = path.join(app.dir, 'host-backup'); // no extension: the host adds ".json"
    await clickAndAnswerDialog(app, '#backup', target);
    await expect.poll(() => noticeText(app)).toBe('已导出名单和积分备份');
    const text = await readFile(target + '.json', 'utf8');
    expect(text).toMatch(/^\{\n {2}"members"/);

    await openBoard(page, pageServer, { storage: BROWSER_DOC });
    const dialogs = acceptDialogs(page);
    await chooseBackup(page, text);
    await expect(page.locator('#toast-text')).toHaveText('已导入 2 个班级、4 位成员及积分');
    expect(dialogs).toEqual(['导入 2 个班级、4 位成员，并替换当前班级和积分？']);
    expect(await storedDocument(page)).toEqual(HOST_DOC);
  });

  test('a browser backup restores into the program and is stored with the next revision', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: BROWSER_DOC });
    const backup = await download(page, () => page.getByRole('button', { name: '导出备份' }).click());

    app = await launchDesktop({ seed: { revision: 3, state: HOST_DOC } });
    await restoreInProgram(app, backup.text);
    await expect.poll(() => noticeText(app)).toBe('已导入 1 个班级、2 位成员及积分');
    expect(await app.execute(() => window.__confirmations)).toEqual(['导入 1 个班级、2 位成员，并替换当前班级和积分？']);
    const row = await app.waitForRevision(4);
    expect(row.revision).toBe(4);
    expect(row.state).toMatchObject(BROWSER_DOC);
    expect(await app.execute(() => ({
      status: document.getElementById('storage-status').textContent,
      inert: document.body.inert,
      classes: [...document.querySelectorAll('#class-select option')].map((o) => o.textContent),
      mute: document.getElementById('mute').textContent,
    }))).toEqual({ status: '已保存到 SQLite', inert: false, classes: ['三班'], mute: '开启声音' });
  });

  test('a restore the store refuses puts the previous roster back', async () => {
    app = await launchDesktop({ seed: { revision: 3, state: HOST_DOC } });
    await app.sql('UPDATE roster SET revision = 9 WHERE id = 1'); // another window wrote meanwhile
    const stored = await app.row();

    await restoreInProgram(app, JSON.stringify(BROWSER_DOC));
    await expect.poll(() => noticeText(app)).toBe('导入失败，已恢复原名单。');
    expect(await app.execute(() => ({
      status: document.getElementById('storage-status').textContent,
      inert: document.body.inert,
      classes: [...document.querySelectorAll('#class-select option')].map((o) => o.textContent),
      mode: document.body.dataset.mode,
    }))).toEqual({ status: '保存失败：' + CONFLICT, inert: false, classes: ['一班', '二班'], mode: 'rocket' });
    expect(await app.row()).toEqual(stored);
  });
});

test.describe('ranking export through the program', () => {
  test('an export clicked right after an award waits until the award is stored, then writes it', async () => {
    app = await launchDesktop({ seed: { revision: 3, state: HOST_DOC } });
    await app.click('[data-view="rank"]');
    // The award and the export in one go, so the export starts while the award's write
    // runs; the write reaches the host 300 ms late, as a slow disk would make it.
    await app.execute(() => {
      // The award's write (SaveAward, the roster with its record entries) is the slow one.
      const host = window.quilvaneDesktop.saveAward;
      window.quilvaneDesktop.saveAward = (...args) => new Promise((done) => setTimeout(done, 300)).then(() => host(...args));
      document.querySelector('[aria-label="勾选甲"]').click();
      document.querySelector('[data-points="5"]').click();
      document.getElementById('export-ranking').click();
      return document.getElementById('export-ranking').disabled;
    }).then((disabled) => expect(disabled).toBe(true));
    const target = path.join(app.dir, 'ranking'); // the host adds ".xlsx"
    await answerDialog(app, target);
    await expect.poll(() => noticeText(app)).toBe('已导出完整排行榜');
    expect(await app.execute(() => document.getElementById('export-ranking').disabled)).toBe(false);

    expect(await readSheet(target + '.xlsx')).toEqual([
      ['名次', '姓名', '积分'], [1, '乙', 20], [1, '丙', 20], [3, '甲', 6],
    ]);
    expect((await app.row()).revision).toBe(4);
  });

  test('after a failed save the export is refused without calling the host', async () => {
    app = await launchDesktop({ seed: { revision: 3, state: HOST_DOC } });
    await app.sql('UPDATE roster SET revision = 9 WHERE id = 1');
    await app.click('[data-view="rank"]');
    await app.execute(() => {
      const host = window.quilvaneDesktop.exportRanking;
      window.__rankingCalls = 0;
      window.quilvaneDesktop.exportRanking = (...args) => {
        window.__rankingCalls += 1;
        return host(...args);
      };
      document.querySelector('[aria-label="勾选甲"]').click();
      document.querySelector('[data-points="1"]').click();
    });
    await expect.poll(() => app.execute(() => document.getElementById('storage-status').textContent))
      .toBe('保存失败：' + CONFLICT);

    await app.click('#export-ranking');
    await expect.poll(() => noticeText(app)).toBe('导出失败：请先处理数据库保存错误');
    expect(await app.execute(() => window.__rankingCalls)).toBe(0);
    expect(await openDialogs(app)).toEqual([]);
  });
});

// ---- helpers ----

function noticeText(app) {
  return app.execute(() => (document.getElementById('toast').hidden ? null : document.getElementById('toast-text').textContent));
}

async function clickAndAnswerDialog(app, css, target) {
  await app.click(css);
  await answerDialog(app, target);
}

// The sheet "排行榜" as rows.
const readSheet = (file) => readRankingSheet(file, '排行榜');
