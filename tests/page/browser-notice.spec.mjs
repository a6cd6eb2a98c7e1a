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
