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

// The strip and the chips sit in a dock of their own at the viewport's bottom
// edge; they must still be placed against the viewport, at every width, while
// projecting and with the page scrolled.
const placements = [
  { width: 1280, projecting: false, stripBottom: 82, chipsLeft: 38.4, chipsBottom: 82 },
  { width: 480, projecting: false, stripBottom: 82, chipsLeft: 12, chipsBottom: 134 },
  { width: 1280, projecting: true, stripBottom: 77, chipsLeft: 38.4, chipsBottom: 77 },
];

for (const { width, projecting, stripBottom, chipsLeft, chipsBottom } of placements) {
  test(`at ${width} px${projecting ? ', projecting' : ''}: the strip and the reason chips keep their place on the viewport`, async ({ page, pageServer }) => {
    const height = 700;
    await page.setViewportSize({ width, height });
    await openBoard(page, pageServer);
    if (projecting) {
      await page.locator('#project').click();
      await expect(page.locator('body')).toHaveClass(/\bprojecting\b/);
    }
    await page.locator('#stage-content [data-scene-member]').first().click();
    await expect(page.locator('#toast-reasons')).toBeVisible();
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    const [strip, chips] = await Promise.all(['#toast', '#toast-reasons'].map((selector) => page.locator(selector).boundingBox()));
    expect(Math.abs(strip.x + strip.width / 2 - width / 2)).toBeLessThanOrEqual(0.5);
    expect(height - (strip.y + strip.height)).toBeCloseTo(stripBottom, 1);
    expect(chips.x).toBeCloseTo(chipsLeft, 1);
    expect(height - (chips.y + chips.height)).toBeCloseTo(chipsBottom, 1);
  });
}
