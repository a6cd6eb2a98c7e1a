// The board fits the classroom's screens: at every size a projector, a laptop
// or a monitor gives the window, with a small, a usual and a full class, in
// every theme, in the workspace and projecting, the document never scrolls,
// the award bar stays inside the window, and the notice with its reason chips
// after an award covers none of the stage footer's controls.
import { test, expect, openBoard, rosterDoc, markPaintedInSoftware } from './fixtures.mjs';
import { barControls, cardFaults, faults, footerControls, measure } from './screen-fit.mjs';
import { openFakeBridge } from './fake-bridge.mjs';

const sizes = [[1024, 768], [1280, 720], [1280, 820], [1366, 705], [1440, 900], [1920, 1080]];
const themes = ['farm', 'balloon', 'sky', 'garden', 'race', 'town', 'ocean', 'rocket', 'music'];
const surnames = ['王', '李', '张', '刘', '陈', '杨', '黄', '赵', '吴', '周'];
// Every other member one point below a new stage, so that awards raise levels
// (a level-up badge makes a plot taller); one member's name is as long as a
// class may hold, so its award notice needs more than one line.
function classOf(count) {
  return Array.from({ length: count }, (_, i) => [
    i === count - 1 ? '欧阳'.padEnd(20, '娜') : `${surnames[i % 10]}子${'涵轩琪睿萱'[i % 5]}${i}`,
    i % 2 ? 9 : 24,
  ]);
}
const classes = { 八人班: classOf(8), 三十人班: classOf(30), 五十人班: classOf(50) };

test.describe('every screen size', () => {
  // Each test walks all its states in place and reports every fault at once.
  test.describe.configure({ timeout: 120_000 });
  for (const [width, height] of sizes) {
    test(`${width} x ${height}: nothing scrolls, leaves the window or lies under the notice`, async ({ page, pageServer }) => {
      await page.setViewportSize({ width, height });
      await openBoard(page, pageServer, { storage: rosterDoc(classes, { muted: true }) });
      const found = [];
      // The notice moves nothing: the stage stands where it stood before the
      // award (but for the long name's message, which may take a second line).
      let before = null;
      const check = async (state, { award = false } = {}) => {
        const read = await page.evaluate(measure, { footerControls, barControls });
        for (const fault of faults(read)) found.push(`${state}: ${fault}`);
        if (award && before && JSON.stringify(read.stage) !== JSON.stringify(before)) found.push(`${state}: the stage moved or changed size`);
        before = award ? null : read.stage;
      };
      // An award to the class's members from the last one back: the notice
      // and chips are up when the state is read.
      const awarded = new Map();
      const awardOne = async (className) => {
        const count = classes[className].length;
        const index = count - 1 - ((awarded.get(className) ?? 0) % count);
        awarded.set(className, (awarded.get(className) ?? 0) + 1);
        await page.locator(`[data-scene-member$="-m${index}"]`).click();
        await expect(page.locator('#toast-reasons')).toBeVisible();
        return { award: index !== count - 1 };
      };
      const project = async (on) => {
        await page.locator('#project').click();
        await expect(page.locator('body')).toHaveClass(on ? /\bprojecting\b/ : /^(?!.*\bprojecting\b)/);
      };
      for (const mode of themes) {
        await page.evaluate((key) => document.querySelector(`.modes button[data-mode="${key}"]`).click(), mode);
        await expect(page.locator('body')).toHaveAttribute('data-mode', mode);
        for (const className of Object.keys(classes)) {
          await page.locator('#class-select').selectOption({ label: className });
          await check(`${mode}, ${className}, workspace`);
          await check(`${mode}, ${className}, workspace, after an award`, await awardOne(className));
          await project(true);
          await check(`${mode}, ${className}, projecting`);
          await check(`${mode}, ${className}, projecting, after an award`, await awardOne(className));
          if (mode === 'farm') {
            await page.getByRole('button', { name: '排行榜' }).click();
            await check(`${mode}, ${className}, projecting, leaderboard`);
            await page.getByRole('button', { name: '成长场景' }).click();
          }
          await project(false);
          if (mode === 'farm') {
            await page.getByRole('button', { name: '排行榜' }).click();
            await check(`${mode}, ${className}, workspace, leaderboard`);
            await page.getByRole('button', { name: '成长场景' }).click();
          }
        }
      }
      expect(found).toEqual([]);
    });
  }
});

// The picker's result card covers no drawn member: at every size, with every
// class size, in the scene and the leaderboard, in the workspace and
// projecting, for a member drawn from the first row, from the last and from
// the middle, and for a group of three across the page. The drawn members are
// fixed by the stored round; every member is one point below the one before,
// so the leaderboard keeps the class's order.
const pickerClasses = Object.fromEntries(Object.entries(classes).map(([name, members]) => [
  name, members.map(([memberName], i) => [memberName, members.length - i]),
]));
const PICKER_KEY = 'quilvane-picker-v1';

// The round each class is drawn from: first, last, middle, then the group.
function pickerRounds() {
  return Object.fromEntries(Object.values(pickerClasses).map((members, index) => {
    const ids = members.map((_, i) => `c${index}-m${i}`);
    const last = ids.length - 1;
    const middle = Math.floor(last / 2);
    const order = [0, last, middle, 1, middle + 1, last - 1];
    return [`c${index}`, { remaining: [...order.map((i) => ids[i]), ...ids.filter((_, i) => !order.includes(i))], picked: [] }];
  }));
}

test.describe('the picker\'s result on every screen size', () => {
  test.describe.configure({ timeout: 120_000 });
  for (const [width, height] of sizes) {
    test(`${width} x ${height}: the card covers no drawn member and the drawn are in view`, async ({ page, pageServer }) => {
      await page.setViewportSize({ width, height });
      await page.emulateMedia({ reducedMotion: 'reduce' });
      await openBoard(page, pageServer, { storage: rosterDoc(pickerClasses, { muted: true }) });
      const found = [];
      const draw = async (state, size) => {
        await page.locator('#pick-count').selectOption(String(size));
        await page.locator('#pick').click();
        await expect(page.locator('.picker-card .picker-name')).toHaveCount(size);
        for (const fault of await page.evaluate(cardFaults, { drawn: size, footerControls })) found.push(`${state}: ${fault}`);
      };
      for (const className of Object.keys(pickerClasses)) {
        for (const view of ['成长场景', '排行榜']) {
          for (const projecting of [false, true]) {
            await page.evaluate(({ key, rounds }) => localStorage.setItem(key, JSON.stringify(rounds)), { key: PICKER_KEY, rounds: pickerRounds() });
            await page.reload();
            await page.locator('#class-select').selectOption({ label: className });
            await page.getByRole('button', { name: view }).click();
            if (projecting) await page.locator('#project').click();
            const state = `${className}, ${view}, ${projecting ? 'projecting' : 'workspace'}`;
            await draw(`${state}, the first`, 1);
            await draw(`${state}, the last`, 1);
            await draw(`${state}, the middle`, 1);
            await draw(`${state}, a group`, 3);
          }
        }
      }
      expect(found).toEqual([]);
    });
  }
});

// The roster list on a low window: how many whole rows it shows of a full
// class, whether a class of eight needs scrolling, and a click on the row the
// list's edge cuts, which scrolls it whole into view.
const rosterSizes = [
  // width, height, whole rows of 50 at least, a class of eight seen whole
  [1024, 768, 8, true],
  [1280, 720, 6, false],
  [1280, 820, 8, true],
  [1366, 705, 6, false],
  [1440, 900, 8, true],
  [1920, 1080, 11, true],
];

function rosterRows() {
  const list = document.getElementById('roster-list');
  const view = list.getBoundingClientRect();
  const top = view.top + list.clientTop;
  const rows = [...list.querySelectorAll('.roster-row')].map((row) => row.getBoundingClientRect());
  return {
    whole: rows.filter((row) => row.top >= top - 0.5 && row.bottom <= top + list.clientHeight + 0.5).length,
    scrolls: list.scrollHeight > list.clientHeight,
    rows: list.clientHeight / parseFloat(getComputedStyle(list).getPropertyValue('--roster-row-height')),
  };
}

test.describe('the roster list on every screen size', () => {
  for (const [width, height, fullRows, eightWhole] of rosterSizes) {
    test(`${width} x ${height}: at least ${fullRows} whole rows of 50${eightWhole ? ', a class of eight without scrolling' : ''}`, async ({ page, pageServer }) => {
      await page.setViewportSize({ width, height });
      await openBoard(page, pageServer, { storage: rosterDoc(classes, { muted: true }) });
      await page.locator('#class-select').selectOption({ label: '五十人班' });
      expect((await page.evaluate(rosterRows)).whole).toBeGreaterThanOrEqual(fullRows);
      await page.locator('#class-select').selectOption({ label: '八人班' });
      const eight = await page.evaluate(rosterRows);
      if (eightWhole) expect(eight).toMatchObject({ whole: 8, scrolls: false });
      else expect(eight.whole).toBeGreaterThanOrEqual(fullRows);
    });
  }

  test('in the window, whose status line shows under the list, 1366 x 705 has room for more than six rows', async ({ page, pageServer }) => {
    await page.setViewportSize({ width: 1366, height: 705 });
    await markPaintedInSoftware(page);
    await openFakeBridge(page, pageServer, { stored: rosterDoc({ 五十人班: classes.五十人班 }, { muted: true }), revision: 1 });
    await page.locator('[data-scene-member$="-m3"]').click();
    await expect(page.locator('#storage-status')).toHaveText('已保存到 SQLite');
    // The line stands beside the backup buttons: the list keeps the room of
    // more than six rows (on a line of its own it left six).
    expect((await page.evaluate(rosterRows)).rows).toBeGreaterThan(6.3);
  });

  test('a click on the row the list\'s edge cuts shows that row whole', async ({ page, pageServer }) => {
    await page.setViewportSize({ width: 1024, height: 768 });
    await openBoard(page, pageServer, { storage: rosterDoc(classes, { muted: true }) });
    await page.locator('#class-select').selectOption({ label: '五十人班' });
    // The first row whose bottom lies below the list's edge, and whether it is whole.
    const cut = () => page.evaluate(() => {
      const list = document.getElementById('roster-list');
      const edge = list.getBoundingClientRect().top + list.clientTop + list.clientHeight;
      const rows = [...list.querySelectorAll('.roster-row')];
      const row = rows.find((element) => element.getBoundingClientRect().bottom > edge + 0.5);
      return row ? row.querySelector('[data-member]').dataset.member : null;
    });
    const whole = (id) => page.evaluate((memberId) => {
      const list = document.getElementById('roster-list');
      const top = list.getBoundingClientRect().top + list.clientTop;
      const row = list.querySelector(`[data-member="${memberId}"]`).closest('.roster-row').getBoundingClientRect();
      return row.top >= top - 0.5 && row.bottom <= top + list.clientHeight + 0.5;
    }, id);
    for (const [part, control] of [['its name', '.locate'], ['its box', 'input[type=checkbox]']]) {
      const id = await cut();
      expect(id, part).not.toBeNull();
      await page.locator('#roster-list .roster-row').filter({ has: page.locator(`[data-member="${id}"]`) }).locator(control).click();
      await expect.poll(() => whole(id), part).toBe(true);
    }
  });
});
