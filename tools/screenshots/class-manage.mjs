// Renders the class management views to PNG files for people to look at (not
// test baselines): the 管理 dialog for a selection, the board with members
// absent today, the notice of a change with its 撤销, and the board projecting
// with an absent member, at 1366×705 and 1920×1080.
//
//   node tools/screenshots/class-manage.mjs [output folder]   (default build/screenshots)
import { chromium } from '@playwright/test';
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { rosterDoc, startPageServer, STORAGE_KEY } from '../../tests/page/fixtures.mjs';

const output = resolve(process.argv[2] ?? 'build/screenshots');
await mkdir(output, { recursive: true });
const server = await startPageServer();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
const sizes = [[1366, 705], [1920, 1080]];
const doc = rosterDoc({
  三年级一班: [['林小满', 28], ['周可可', 18], ['陈一诺', 23], ['许小禾', 9], ['苏晴', 13], ['江星野', 6], ['陆悠悠', 3], ['顾小舟', 11]],
  三年级二班: [['王一', 4], ['李二', 7]],
});
const written = [];

async function shoot(name, prepare) {
  for (const [width, height] of sizes) {
    const context = await browser.newContext({ viewport: { width, height }, timezoneId: 'Asia/Shanghai' });
    const page = await context.newPage();
    await page.addInitScript(({ key, text }) => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem(key, text);
      }
      window.confirm = () => true;
    }, { key: STORAGE_KEY, text: JSON.stringify(doc) });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.goto(`${server.url}/`);
    await page.locator('#title').filter({ hasText: /./ }).waitFor();
    await prepare(page);
    const path = `${output}/${name}-${width}x${height}.png`;
    await page.screenshot({ path });
    written.push(path);
    await context.close();
  }
}

async function select(page, ...names) {
  for (const name of names) await page.getByRole('checkbox', { name: `勾选${name}` }).check();
}

async function markAbsent(page, ...names) {
  await select(page, ...names);
  await page.getByRole('button', { name: '管理' }).click();
  await page.getByRole('button', { name: '今天缺勤' }).click();
  await page.getByRole('button', { name: '清空选择' }).click();
}

await shoot('manage-dialog-one', async (page) => {
  await select(page, '陈一诺');
  await page.getByRole('button', { name: '管理' }).click();
});
await shoot('manage-dialog-many', async (page) => {
  await select(page, '陈一诺', '苏晴', '顾小舟');
  await page.getByRole('button', { name: '管理' }).click();
});
await shoot('manage-refused', async (page) => {
  await page.getByRole('button', { name: '管理' }).click();
  await page.locator('#manage-class-name').fill('三年级二班');
  await page.getByRole('button', { name: '重命名班级' }).click();
});
await shoot('absent-board', (page) => markAbsent(page, '周可可', '许小禾'));
await shoot('moved-notice', async (page) => {
  await select(page, '江星野', '陆悠悠');
  await page.getByRole('button', { name: '管理' }).click();
  await page.getByRole('button', { name: '移动（积分随人）' }).click();
});
await shoot('new-term-record', async (page) => {
  await page.getByRole('button', { name: '管理' }).click();
  await page.getByRole('button', { name: '新学期：积分清零' }).click();
  await page.getByRole('button', { name: '课堂记录' }).click();
});
await shoot('absent-projecting', async (page) => {
  await markAbsent(page, '周可可');
  await page.locator('#project').click();
  await page.waitForFunction(() => document.body.classList.contains('projecting'));
});

await browser.close();
await server.close();
console.log(written.join('\n'));
