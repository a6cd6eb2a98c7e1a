// The same board scenarios in browser mode and in desktop mode against a
// scripted bridge that answers every host call at once: the board logic is one,
// only the platform under it differs (where a change is stored, how a ranking
// leaves, who ends fullscreen).
import { test, expect, openBoard, storedDocument, rosterDoc } from './fixtures.mjs';
import { download, chooseBackup, acceptDialogs } from './backup-helpers.mjs';
import { openFakeBridge } from './fake-bridge.mjs';

const START = rosterDoc({ 一班: [['甲', 3], ['乙', 12]], 二班: [['丙', 30]] });

const platforms = [
  {
    name: 'browser mode',
    open: (page, server) => openBoard(page, server, { storage: START }),
    stored: storedDocument,
    exportLabel: '导出 CSV',
    async exportRanking(page) {
      const file = await download(page, () => page.getByRole('button', { name: '导出 CSV' }).click());
      expect(file.name).toBe('一班-排行榜.csv');
      expect(file.text).toBe('\uFEFF名次,姓名,积分\r\n1,"乙",12\r\n2,"甲",3');
    },
    isFullscreen: (page) => page.evaluate(() => document.fullscreenElement === document.documentElement),
    // The browser's own way out (its Escape key), not the page's button.
    leaveFullscreenOutside: (page) => page.evaluate(() => document.exitFullscreen()),
  },
  {
    name: 'desktop mode with a scripted bridge',
    open: openScriptedDesktop,
    stored: async (page) => {
      await expect(page.locator('#storage-status')).toHaveText(/已保存到 SQLite|已连接 SQLite/);
      return page.evaluate(() => window.__bridge.saved);
    },
    exportLabel: '导出 Excel',
    async exportRanking(page) {
      await page.getByRole('button', { name: '导出 Excel' }).click();
      await expect(page.locator('#toast-text')).toHaveText('已导出完整排行榜');
      expect(await page.evaluate(() => window.__bridge.exports)).toEqual(['c0']);
    },
    isFullscreen: (page) => page.evaluate(() => window.__bridge.fullscreen),
    leaveFullscreenOutside: (page) => page.evaluate(() => window.__bridge.leaveFullscreen()),
  },
];

for (const platform of platforms) {
  test.describe(platform.name, () => {
    test('an award is stored, and its undo too', async ({ page, pageServer }) => {
      await platform.open(page, pageServer);
      await page.locator('.character').first().click();
      await expect(page.locator('#toast-text')).toHaveText('给 甲 +1 分（3 → 4）');
      await expect.poll(async () => (await platform.stored(page))?.classes[0].members[0].score).toBe(4);
      await page.locator('#undo').click();
      await expect(page.locator('#toast-text')).toHaveText('已撤销本次加分');
      await expect.poll(async () => (await platform.stored(page))?.classes[0].members[0].score).toBe(3);
      await expect(page.locator('.plate-name').first()).toHaveText('甲');
      await expect(page.locator('.nameplate b').first()).toHaveText('3');
    });

    test('a theme switch redraws the stage and is stored', async ({ page, pageServer }) => {
      await platform.open(page, pageServer);
      await page.locator('#more-modes summary').click();
      await page.locator('button[data-mode="rocket"]').click();
      await expect(page.locator('body')).toHaveAttribute('data-mode', 'rocket');
      await expect(page.locator('.object-rocket')).toHaveCount(2);
      await expect.poll(async () => (await platform.stored(page))?.mode).toBe('rocket');
    });

    test('a restore replaces the board and is stored', async ({ page, pageServer }) => {
      await platform.open(page, pageServer);
      acceptDialogs(page);
      const restored = rosterDoc({ 新班: [['新', 5]] }, { mode: 'sky', muted: true });
      await chooseBackup(page, JSON.stringify(restored));
      await expect(page.locator('#toast-text')).toHaveText('已导入 1 个班级、1 位成员及积分');
      await expect(page.locator('#class-select option')).toHaveText(['新班']);
      await expect(page.locator('body')).toHaveAttribute('data-mode', 'sky');
      await expect(page.locator('#mute')).toHaveText('开启声音');
      await expect(page.locator('body')).not.toHaveAttribute('inert');
      await expect.poll(() => platform.stored(page)).toEqual(restored);
    });

    test('the ranking export leaves by the platform\'s own way', async ({ page, pageServer }) => {
      await platform.open(page, pageServer);
      await page.getByRole('button', { name: '排行榜' }).click();
      await expect(page.locator('#export-ranking')).toHaveText(platform.exportLabel);
      await platform.exportRanking(page);
    });

    test('projection enters fullscreen; its end from outside brings the workspace back', async ({ page, pageServer }) => {
      await platform.open(page, pageServer);
      const project = page.locator('#project');
      await project.click();
      await expect(page.locator('body')).toHaveClass(/\bprojecting\b/);
      await expect.poll(() => platform.isFullscreen(page)).toBe(true);
      await platform.leaveFullscreenOutside(page);
      await expect(page.locator('body')).not.toHaveClass(/\bprojecting\b/);
      await expect(project).toBeFocused();
      await expect.poll(() => platform.isFullscreen(page)).toBe(false);

      // And the page's own button, both ways.
      await project.click();
      await expect.poll(() => platform.isFullscreen(page)).toBe(true);
      await project.click();
      await expect(page.locator('body')).not.toHaveClass(/\bprojecting\b/);
      await expect.poll(() => platform.isFullscreen(page)).toBe(false);
    });
  });
}

test.describe('desktop mode: the window\'s close', () => {
  test('flush() settles only once the newest write has been answered', async ({ page, pageServer }) => {
    await openScriptedDesktop(page, pageServer, { holdSaves: true });
    await page.locator('.character').first().click();
    await page.locator('.character').nth(1).click();
    await page.evaluate(() => {
      window.__flushed = null;
      window.quilvaneDesktop.flush().then((stored) => { window.__flushed = stored; });
    });
    await page.evaluate(() => window.__bridge.release());
    // The first write is stored; the second, the newest, is with the host now.
    await expect.poll(() => page.evaluate(() => [window.__bridge.revision, window.__bridge.held.length])).toEqual([2, 1]);
    expect(await page.evaluate(() => window.__flushed)).toBeNull();
    await page.evaluate(() => window.__bridge.release());
    await expect.poll(() => page.evaluate(() => window.__flushed)).toBe(true);
    expect((await page.evaluate(() => window.__bridge.saved)).classes[0].members[1].score).toBe(13);
  });
});

// ---- helpers ----

// Desktop mode on the fake bridge, whose host stores every write at once with
// the next revision (or, with holdSaves, when the test calls release()),
// records ranking exports and keeps a fullscreen flag; leaveFullscreen() plays
// the window leaving fullscreen on its own.
async function openScriptedDesktop(page, server, { holdSaves = false } = {}) {
  await openFakeBridge(page, server, {
    stored: START,
    revision: 1,
    arg: { holdSaves },
    extend(bridge, host, { holdSaves }) {
      const state = {
        saved: null, revision: 1, exports: [], fullscreen: false, held: [],
        release: () => state.held.shift()(),
        leaveFullscreen() {
          state.fullscreen = false;
          host.leaveFullscreen();
        },
      };
      window.__bridge = state;
      const store = (doc) => {
        state.saved = structuredClone(doc);
        state.revision += 1;
        return state.revision;
      };
      bridge.save = (doc) => (holdSaves
        ? new Promise((resolve) => state.held.push(() => resolve(store(doc))))
        : Promise.resolve(store(doc)));
      bridge.saveAward = bridge.save;
      bridge.exportBackup = async () => '/home/t/backup.json';
      bridge.exportRanking = async (classId) => {
        state.exports.push(classId);
        return '/home/t/ranking.xlsx';
      };
      bridge.fullscreen = async (flag) => {
        state.fullscreen = flag;
      };
    },
  });
  await expect(page.locator('#storage-status')).toHaveText('已连接 SQLite');
}
