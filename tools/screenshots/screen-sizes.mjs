// Renders a full class (50 members) at the window sizes of a projector, a
// laptop and a monitor, for people to look at: the scene in the middle of an
// award, the leaderboard, the picker's result for a member of the first row,
// and a refused save some seconds later (the browser's storage full), in the
// workspace and projecting.
//
//   node tools/screenshots/screen-sizes.mjs [output folder]   (default build/screen-sizes)
//   PAGE_ROOT=dir draws another copy of the page files (an earlier version, say).
import { chromium } from '@playwright/test';
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { rosterDoc, startPageServer, STORAGE_KEY } from '../../tests/page/fixtures.mjs';

const sizes = [[1024, 768], [1366, 705], [1920, 1080]];
const surnames = ['王', '李', '张', '刘', '陈', '杨', '黄', '赵', '吴', '周'];
const members = Array.from({ length: 50 }, (_, i) => [`${surnames[i % 10]}子${'涵轩琪睿萱'[i % 5]}${i}`, (i * 7) % 31]);
const document = rosterDoc({ 三年级一班: members }, { muted: true });

const output = resolve(process.argv[2] ?? 'build/screen-sizes');
await mkdir(output, { recursive: true });
const server = await startPageServer(process.env.PAGE_ROOT ? resolve(process.env.PAGE_ROOT) : undefined);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });

// The picker's round: 王子涵0, of the stage's first row, is drawn first.
const round = { remaining: members.map((_, i) => `c0-m${i}`), picked: [] };

async function shoot(file, [width, height], { full = false, prepare }) {
  const context = await browser.newContext({ viewport: { width, height }, timezoneId: 'Asia/Shanghai' });
  const page = await context.newPage();
  await page.clock.install();
  await page.addInitScript(({ key, text, full, round }) => {
    localStorage.setItem(key, text);
    localStorage.setItem('quilvane-picker-v1', JSON.stringify({ c0: round }));
    if (full) {
      Storage.prototype.setItem = () => {
        throw new DOMException('full', 'QuotaExceededError');
      };
    }
  }, { key: STORAGE_KEY, text: JSON.stringify(document), full, round });
  await page.goto(`${server.url}/`);
  await page.locator('#title').filter({ hasText: /./ }).waitFor();
  await page.evaluate(() => globalThis.document.fonts.ready);
  await prepare(page);
  const path = `${output}/${file}`;
  await page.screenshot({ path });
  console.log(path);
  await context.close();
}

const awardMidway = async (page) => {
  await page.locator('[data-scene-member$="-m46"]').click();
  await page.clock.runFor(300);
};
const project = (page) => page.locator('#project').click();
const pick = async (page) => {
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.locator('#pick').click();
  await page.locator('.picker-card:not([hidden])').waitFor();
};

for (const size of sizes) {
  const name = size.join('x');
  await shoot(`${name}-award.png`, size, { prepare: awardMidway });
  await shoot(`${name}-award-projecting.png`, size, { prepare: async (page) => { await project(page); await awardMidway(page); } });
  await shoot(`${name}-picker.png`, size, { prepare: pick });
  await shoot(`${name}-picker-projecting.png`, size, { prepare: async (page) => { await project(page); await pick(page); } });
  await shoot(`${name}-leaderboard.png`, size, { prepare: (page) => page.getByRole('button', { name: '排行榜' }).click() });
  await shoot(`${name}-refused-save.png`, size, {
    full: true,
    prepare: async (page) => {
      await page.getByRole('checkbox', { name: /^勾选王子涵0$/ }).check();
      await page.getByRole('button', { name: '+3', exact: true }).click();
      await page.clock.runFor(9000);
    },
  });
}
await browser.close();
await server.close();
