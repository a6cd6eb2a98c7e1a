// The notice strip keeps its undo button on screen and inside the strip,
// whatever the length of its message.
import { test, expect, openBoard, rosterDoc } from './fixtures.mjs';

const names = [
  ['a long name without a break', 'W'.repeat(100)],
  ['a long Chinese name', '长'.repeat(100)],
];

for (const width of [1280, 480]) {
  for (const [what, name] of names) {
    test(`${what} at ${width} px: the undo button stays inside the strip and the window`, async ({ page, pageServer }) => {
      await page.setViewportSize({ width, height: 800 });
      await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [[name, 3]] }) });
      await page.locator('#stage-content [data-scene-member]').first().click();
      await expect(page.locator('#toast-text')).toHaveText(`给 ${name} +1 分（3 → 4）`);
      const [strip, text, undo] = await Promise.all(['#toast', '#toast-text', '#undo']
        .map((selector) => page.locator(selector).boundingBox()));
      expect(undo.width).toBeGreaterThan(20);
      expect(undo.x).toBeGreaterThanOrEqual(strip.x);
      expect(undo.x + undo.width).toBeLessThanOrEqual(strip.x + strip.width);
      expect(strip.x).toBeGreaterThanOrEqual(0);
      expect(strip.x + strip.width).toBeLessThanOrEqual(width);
      expect(text.x + text.width).toBeLessThanOrEqual(undo.x);
      await page.locator('#undo').click();
      await expect(page.locator('#toast-text')).toHaveText('已撤销本次加分');
    });
  }
}

// With two columns the strip and the chips have a row of their own between
// the stage and the action bar, the chips on the strip's left and the pair
// centred; narrower, where the page scrolls, they keep their place on the
// viewport with the page scrolled.
for (const projecting of [false, true]) {
  test(`at 1280 px${projecting ? ', projecting' : ''}: the strip and the reason chips stand between the stage and the action bar`, async ({ page, pageServer }) => {
    await page.setViewportSize({ width: 1280, height: 700 });
    await openBoard(page, pageServer);
    if (projecting) {
      await page.locator('#project').click();
      await expect(page.locator('body')).toHaveClass(/\bprojecting\b/);
    }
    await page.locator('#stage-content [data-scene-member]').first().click();
    await expect(page.locator('#toast-reasons')).toBeVisible();
    const [strip, chips, stage, bar] = await Promise.all(['#toast', '#toast-reasons', '.stage', '.action-bar']
      .map((selector) => page.locator(selector).boundingBox()));
    expect(chips.x + chips.width).toBeLessThanOrEqual(strip.x);
    expect(Math.abs((chips.x + strip.x + strip.width) / 2 - 640)).toBeLessThanOrEqual(8);
    for (const box of [strip, chips]) {
      expect(box.y).toBeGreaterThanOrEqual(stage.y + stage.height);
      expect(box.y + box.height).toBeLessThanOrEqual(bar.y);
    }
  });
}

test('at 480 px: the strip and the reason chips keep their place on the viewport', async ({ page, pageServer }) => {
  const [width, height] = [480, 700];
  await page.setViewportSize({ width, height });
  await openBoard(page, pageServer);
  await page.locator('#stage-content [data-scene-member]').first().click();
  await expect(page.locator('#toast-reasons')).toBeVisible();
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  const [strip, chips] = await Promise.all(['#toast', '#toast-reasons'].map((selector) => page.locator(selector).boundingBox()));
  expect(Math.abs(strip.x + strip.width / 2 - width / 2)).toBeLessThanOrEqual(0.5);
  expect(height - (strip.y + strip.height)).toBeCloseTo(82, 1);
  expect(chips.x).toBeCloseTo(12, 1);
  expect(height - (chips.y + chips.height)).toBeCloseTo(134, 1);
});

// With the browser's storage full the award's notice fades, but a warning that
// the board is not saved stays until a write to the storage succeeds.
test.describe('a refused save in the browser', () => {
  for (const projecting of [false, true]) {
    test(`stays in sight until the storage takes a write again${projecting ? ', projecting' : ''}`, async ({ page, pageServer }) => {
      await page.clock.install();
      // Full once the document has been read (the seed is written before).
      await page.addInitScript(() => {
        const setItem = Storage.prototype.setItem;
        window.storageFull = true;
        Storage.prototype.setItem = function (...args) {
          if (window.storageFull && document.readyState !== 'loading') throw new DOMException('quota', 'QuotaExceededError');
          return setItem.apply(this, args);
        };
      });
      await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 3], ['乙', 12]] }) });
      const warning = page.locator('#save-warning');
      await expect(warning).toBeHidden();
      if (projecting) await page.locator('#project').click();
      await page.locator('#stage-content [data-scene-member="c0-m0"]').click();
      await expect(page.locator('#toast-text')).toHaveText('给 甲 +1 分（3 → 4） · 浏览器未保存');
      await expect(warning).toHaveText('浏览器未保存');
      await page.clock.runFor(8000);
      await expect(page.locator('#toast')).toBeHidden();
      await expect(warning).toBeVisible();
      await expect(page.locator('[data-scene-member="c0-m0"] b')).toHaveText('4');
      expect(await warning.evaluate((element) => parseFloat(getComputedStyle(element).fontSize))).toBe(16);

      await page.evaluate(() => { window.storageFull = false; });
      await page.locator('#stage-content [data-scene-member="c0-m1"]').click();
      await expect(page.locator('#toast-text')).toHaveText('给 乙 +1 分（12 → 13）');
      await expect(warning).toBeHidden();
    });
  }
});
