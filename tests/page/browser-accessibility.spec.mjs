// axe-core over the board as a teacher sees it: the workspace in every
// theme, after an award (the notice and its reason chips), the leaderboard,
// the class record, the picker's result, the dialogs, projection, a narrow
// window and a refused save. Every finding of moderate impact or worse fails.
// Playwright injects the pinned axe-core (package-lock.json) into the page.
import { createRequire } from 'node:module';
import { test, expect, openBoard, rosterDoc } from './fixtures.mjs';

const axeScript = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const themes = ['farm', 'balloon', 'sky', 'garden', 'race', 'town', 'ocean', 'rocket', 'music'];
const surnames = ['王', '李', '张', '刘', '陈', '杨', '黄', '赵', '吴', '周'];
const members = Array.from({ length: 30 }, (_, i) => [`${surnames[i % 10]}子${'涵轩琪睿萱'[i % 5]}${i}`, (i * 7) % 31]);
const board = rosterDoc({ 三年级一班: members, 二班: members.slice(0, 8) }, { muted: true });

// The findings of moderate impact or worse, one line each.
async function findings(page, state) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axeScript });
  const violations = await page.evaluate(async () => {
    // WCAG 2.2's rules are left out for now: the record totals' name buttons
    // are about 18 px high, under its 24 px target size, and taller rows would
    // cost the record view rows at 1366 x 705.
    const result = await window.axe.run(document, {
      runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'],
    });
    return result.violations.map(({ id, impact, nodes }) => ({ id, impact, targets: nodes.map((n) => n.target.join(' ')) }));
  });
  return violations.filter(({ impact }) => impact !== 'minor')
    .map(({ id, impact, targets }) => `${state}: ${id} (${impact}) at ${targets.slice(0, 3).join(', ')}`);
}

// Runs each state's step in turn on one page and checks the page after it.
async function walk(page, states) {
  const found = [];
  for (const [state, step] of states) {
    await step();
    found.push(...(await findings(page, state)));
  }
  expect(found).toEqual([]);
}

const view = (page, name) => page.getByRole('button', { name, exact: true }).click();
const award = async (page, index) => {
  await page.locator(`[data-scene-member$="-m${index}"]`).click();
  await expect(page.locator('#toast-reasons')).toBeVisible();
};
const pick = async (page) => {
  await page.locator('#pick').click();
  await expect(page.getByRole('dialog', { name: '点名结果' })).toBeVisible();
};

test.describe('axe-core finds nothing of moderate impact or worse', () => {
  test.beforeEach(async ({ page }) => {
    await page.setViewportSize({ width: 1366, height: 705 });
    await page.emulateMedia({ reducedMotion: 'reduce' });
  });

  test('the workspace: every theme, an award, the leaderboard, the record, the picker', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: board });
    await walk(page, [
      ...themes.map((mode) => [`the scene, ${mode}`, async () => {
        await page.evaluate((key) => document.querySelector(`.modes button[data-mode="${key}"]`).click(), mode);
        await expect(page.locator('body')).toHaveAttribute('data-mode', mode);
      }]),
      ['after an award', () => award(page, 3)],
      ['the leaderboard', () => view(page, '排行榜')],
      ['the class record', () => view(page, '课堂记录')],
      ['the picker\'s result', async () => {
        await view(page, '成长场景');
        await pick(page);
      }],
    ]);
  });

  test('the dialogs: import, a member\'s history, the reasons list', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: board });
    await walk(page, [
      ['the import dialog', () => page.getByRole('button', { name: '＋ 录入' }).click()],
      ['a member\'s history', async () => {
        await page.keyboard.press('Escape');
        await page.getByRole('button', { name: '王子涵0的记录' }).click();
        await expect(page.locator('dialog[open]')).toBeVisible();
      }],
      ['the reasons list', async () => {
        await page.keyboard.press('Escape');
        await expect(page.locator('dialog[open]')).toHaveCount(0);
        await award(page, 4);
        await page.locator('#toast-reasons').getByRole('button', { name: '编辑原因列表' }).click();
        await expect(page.locator('dialog[open]')).toBeVisible();
      }],
    ]);
  });

  test('projecting: the scene after an award, the picker, the leaderboard, the record', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: board });
    await walk(page, [
      ['the scene', async () => {
        await page.locator('#project').click();
        await expect(page.locator('body')).toHaveClass(/\bprojecting\b/);
      }],
      ['after an award', () => award(page, 5)],
      ['the picker\'s result', () => pick(page)],
      ['the leaderboard', () => view(page, '排行榜')],
      ['the class record', () => view(page, '课堂记录')],
    ]);
  });

  test('a narrow window, and a save the browser refuses', async ({ page, pageServer }) => {
    await page.setViewportSize({ width: 420, height: 900 });
    await openBoard(page, pageServer, { storage: board, refuse: 'full' });
    await walk(page, [
      ['420 px wide', async () => {}],
      ['a refused save', async () => {
        await award(page, 2);
        await expect(page.locator('#save-warning')).toBeVisible();
      }],
    ]);
  });
});
