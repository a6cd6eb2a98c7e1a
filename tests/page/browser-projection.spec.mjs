// Projection in browser mode: the layout switch, the document's fullscreen and
// how late or refused fullscreen requests are reconciled with the layout.
import { test, expect, openBoard, inApp, rosterDoc, numberedMembers } from './fixtures.mjs';

const board = (page) => inApp(page, (app) => app.boardState());
const projectButton = (page) => page.locator('#project');

test.describe('entering and leaving with the real fullscreen', () => {
  test('the layout switches, fullscreen is entered, and the button brings the workspace back with focus', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await page.locator('#more-modes summary').click();
    await expect(page.locator('#more-modes')).toHaveAttribute('open', '');
    await page.getByRole('checkbox', { name: '勾选苏晴' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    await expect(page.locator('#toast')).toBeVisible();

    await projectButton(page).click();
    await expect(page.locator('body')).toHaveClass(/\bprojecting\b/);
    await expect(projectButton(page)).toHaveText('⛶ 退出投屏');
    await expect(page.locator('#more-modes')).not.toHaveAttribute('open', '');
    await expect(page.locator('.modes')).toHaveJSProperty('inert', true);
    await expect(page.locator('.modes')).toBeHidden();
    await expect(page.locator('.roster')).toBeHidden();
    await expect(page.locator('#toast')).toBeHidden();
    await expect.poll(() => page.evaluate(() => document.fullscreenElement === document.documentElement)).toBe(true);
    expect((await board(page)).effects).toEqual({});

    await projectButton(page).click();
    await expect(page.locator('body')).not.toHaveClass(/\bprojecting\b/);
    await expect(projectButton(page)).toHaveText('⛶ 一键投屏');
    await expect(projectButton(page)).toBeFocused();
    await expect(page.locator('.roster')).toBeVisible();
    await expect.poll(() => page.evaluate(() => document.fullscreenElement)).toBeNull();
    await expect(page.locator('#toast')).toBeHidden();
  });

  test('leaving fullscreen by the browser ends projection and focuses the projection button', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await projectButton(page).click();
    await expect.poll(() => page.evaluate(() => document.fullscreenElement !== null)).toBe(true);
    await page.evaluate(() => document.exitFullscreen());
    await expect(page.locator('body')).not.toHaveClass(/\bprojecting\b/);
    await expect(projectButton(page)).toBeFocused();
  });
});

test.describe('reconciling fullscreen requests', () => {
  test('a refusal keeps the layout with its notice; Escape restores the workspace', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await installFakeFullscreen(page);
    await projectButton(page).click();
    await settleRequest(page, 0, false);
    await expect(page.locator('#toast-text')).toHaveText('浏览器未允许自动全屏，已进入投屏布局。');
    await expect(page.locator('#undo')).toBeHidden();
    await expect(page.locator('body')).toHaveClass(/\bprojecting\b/);
    await page.keyboard.press('Escape');
    await expect(page.locator('body')).not.toHaveClass(/\bprojecting\b/);
    expect(await fakeCounts(page)).toEqual({ requests: 1, exits: 0 });
  });

  test('leaving before the request settles: a late success is ended again, a late failure says nothing', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await installFakeFullscreen(page);
    await projectButton(page).click();
    await projectButton(page).click();
    await expect(page.locator('body')).not.toHaveClass(/\bprojecting\b/);
    await settleRequest(page, 0, true);
    await expect.poll(() => fakeCounts(page)).toEqual({ requests: 1, exits: 1 });

    await projectButton(page).click();
    await projectButton(page).click();
    await settleRequest(page, 1, false);
    await page.evaluate(() => new Promise((done) => setTimeout(done, 50)));
    await expect(page.locator('#toast')).toBeHidden();
  });

  test('leaving and entering again: only the current session\'s refusal is reported', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await installFakeFullscreen(page);
    await projectButton(page).click();
    await projectButton(page).click();
    await projectButton(page).click();
    await settleRequest(page, 0, false);
    await page.evaluate(() => new Promise((done) => setTimeout(done, 50)));
    await expect(page.locator('#toast')).toBeHidden();
    // The second session's own refusal is reported.
    await settleRequest(page, 1, false);
    await expect(page.locator('#toast-text')).toHaveText('浏览器未允许自动全屏，已进入投屏布局。');
    await expect(page.locator('body')).toHaveClass(/\bprojecting\b/);
  });

  test('a fullscreen exit before the session was seen entering is ignored; after entering it ends projection', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await installFakeFullscreen(page);
    await projectButton(page).click();
    await page.evaluate(() => document.dispatchEvent(new Event('fullscreenchange')));
    expect((await board(page)).projecting).toBe(true);
    await settleRequest(page, 0, true);
    await page.evaluate(() => {
      window.__fake.element = null;
      document.dispatchEvent(new Event('fullscreenchange'));
    });
    await expect(page.locator('body')).not.toHaveClass(/\bprojecting\b/);
    await expect(projectButton(page)).toBeFocused();
    expect(await fakeCounts(page)).toEqual({ requests: 1, exits: 0 });
  });

  test('an exit that fails shows its notice and leaves the workspace restored', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await installFakeFullscreen(page, { exitFails: true });
    await projectButton(page).click();
    await settleRequest(page, 0, true);
    await projectButton(page).click();
    await expect(page.locator('#toast-text')).toHaveText('已恢复操作台，浏览器未结束全屏。');
    await expect(page.locator('body')).not.toHaveClass(/\bprojecting\b/);
  });
});

test.describe('while projecting', () => {
  test('arrow keys page only while projecting and not inside a field; Escape in the custom field leaves', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: numberedMembers(120) }) });
    await installFakeFullscreen(page);
    await page.keyboard.press('ArrowRight');
    expect((await board(page)).page).toBe(0);

    await page.getByRole('checkbox', { name: '勾选成员1', exact: true }).check();
    await projectButton(page).click();
    await page.locator('body').press('ArrowRight');
    await page.locator('body').press('ArrowRight');
    await page.locator('body').press('ArrowRight');
    expect((await board(page)).page).toBe(2);
    await page.locator('body').press('ArrowLeft');
    expect((await board(page)).page).toBe(1);

    const field = page.getByLabel('自定义分值');
    await field.fill('12');
    await field.press('ArrowLeft');
    expect((await board(page)).page).toBe(1);
    await field.press('Escape');
    await expect(page.locator('body')).not.toHaveClass(/\bprojecting\b/);
    expect((await board(page)).page).toBe(0);
  });

  test('page, view and roster scroll come back; selections and points made meanwhile stay; theme buttons do nothing', async ({ page, pageServer }) => {
    await page.setViewportSize({ width: 1280, height: 700 });
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: numberedMembers(160, (i) => i % 7) }) });
    await installFakeFullscreen(page);
    const list = page.locator('#roster-list');
    await page.getByRole('checkbox', { name: '勾选成员3', exact: true }).check();
    // The list draws only the rows in view: row 60 once the list is scrolled to it.
    await list.evaluate((element) => { element.scrollTop = 59 * 48; });
    await page.locator('.locate').filter({ has: page.getByText('成员60', { exact: true }) }).click();
    await list.evaluate((element) => { element.scrollTop = 300; });
    const scroll = await list.evaluate((element) => element.scrollTop);
    expect(scroll).toBeGreaterThan(0);
    expect((await board(page)).page).toBe(1);

    await projectButton(page).click();
    await page.getByRole('button', { name: '排行榜' }).click();
    await page.locator('body').press('ArrowRight');
    await page.locator('body').press('ArrowRight');
    expect((await board(page)).page).toBe(2);
    await page.evaluate(() => document.querySelector('.modes button[data-mode="sky"]').click());
    await page.getByRole('button', { name: '+5', exact: true }).click();
    await page.getByRole('button', { name: '退出投屏' }).click();

    const after = await board(page);
    expect({ page: after.page, view: after.view, mode: after.mode, selected: after.selected })
      .toEqual({ page: 1, view: 'scene', mode: 'farm', selected: ['c0-m59'] });
    expect(after.state.classes[0].members[59].score).toBe(59 % 7 + 5);
    expect(await list.evaluate((element) => element.scrollTop)).toBe(scroll);
  });
});

test.describe('projection layout', () => {
  // Viewport 1280 wide: 1.7vw = 21.76px, 2vw = 25.6px, 1vw = 12.8px.
  const cases = [
    { members: 8, view: 'scene', figure: '1.14', plate: '21.76px' },
    { members: 13, view: 'scene', figure: '1', plate: '11px' },
    { members: 12, view: 'rank', row: '25.6px' },
    { members: 13, view: 'rank', row: '12.8px' },
  ];
  for (const { members, view, figure, plate, row } of cases) {
    test(`${members} members in the ${view} view`, async ({ page, pageServer }) => {
      await openBoard(page, pageServer, { storage: rosterDoc({ 一班: numberedMembers(members) }) });
      await installFakeFullscreen(page);
      if (view === 'rank') await page.getByRole('button', { name: '排行榜' }).click();
      await projectButton(page).click();
      const sizes = await page.evaluate(() => {
        const style = (selector) => getComputedStyle(document.querySelector(selector));
        return {
          columns: style('main').gridTemplateColumns.split(' ').length,
          header: style('.top').height,
          figure: document.querySelector('.figure') && style('.figure').scale,
          plate: document.querySelector('.nameplate') && style('.nameplate').fontSize,
          row: document.querySelector('.rank-row') && style('.rank-row').fontSize,
        };
      });
      expect(sizes).toEqual({ columns: 1, header: '56px', figure: figure ?? null, plate: plate ?? null, row: row ?? null });
    });
  }

  // With two columns the notice has its row above the action bar (the window
  // does not scroll); narrower, where the page scrolls, it stands on the viewport.
  test('a notice while projecting sits above the action bar, on narrow screens 77 px above the bottom; narrow screens let the header grow', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await installFakeFullscreen(page);
    await projectButton(page).click();
    await settleRequest(page, 0, false);
    await page.locator('#stage-content [data-scene-member]').first().click();
    const [strip, bar] = await Promise.all(['#toast', '.action-bar'].map((selector) => page.locator(selector).boundingBox()));
    expect(strip.y + strip.height).toBeLessThanOrEqual(bar.y);
    await page.setViewportSize({ width: 700, height: 800 });
    await expect(page.locator('#toast')).toHaveCSS('bottom', '77px');
    await expect(page.locator('.top')).not.toHaveCSS('height', '56px');
    await expect(page.locator('.roster')).toBeHidden();
  });
});

// Replaces the document Fullscreen API inside the test page only, so each
// request settles when the test says so.
async function installFakeFullscreen(page, { exitFails = false } = {}) {
  await page.evaluate((exitFails) => {
    const fake = { requests: [], exits: 0, element: null };
    window.__fake = fake;
    Object.defineProperty(document, 'fullscreenElement', { get: () => fake.element, configurable: true });
    Element.prototype.requestFullscreen = function () {
      return new Promise((resolve, reject) => fake.requests.push({ resolve, reject, element: this }));
    };
    document.exitFullscreen = () => {
      fake.exits += 1;
      if (exitFails) return Promise.reject(new TypeError('not allowed'));
      fake.element = null;
      return Promise.resolve();
    };
  }, exitFails);
}

async function settleRequest(page, index, granted) {
  await page.evaluate(({ index, granted }) => {
    const request = window.__fake.requests[index];
    if (granted) {
      window.__fake.element = request.element;
      document.dispatchEvent(new Event('fullscreenchange'));
      request.resolve();
    } else {
      request.reject(new TypeError('Permissions check failed'));
    }
  }, { index, granted });
  await page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
}

function fakeCounts(page) {
  return page.evaluate(() => ({ requests: window.__fake.requests.length, exits: window.__fake.exits }));
}
