// The record view on a classroom's screens: at the laptop's 1366 x 705 (and
// the other sizes the board fits) it lists at least 5 recent entries and 10
// member rows without the document scrolling, and its 30-day chart stays
// readable after one big day (a whole-class award): the other days keep bars
// a reader can compare, the big day is drawn capped and marked, and no two
// values or dates written on the chart overlap or run together.
import { test, expect, openBoard, rosterDoc } from './fixtures.mjs';

const sizes = [[1024, 768], [1280, 720], [1366, 705], [1440, 900], [1920, 1080]];
const members = Array.from({ length: 30 }, (_, i) => [`${'王李张刘陈杨黄赵吴周'[i % 10]}子${'涵轩琪睿萱'[i % 5]}${i}`, 10 + i]);

test.use({ timezoneId: 'Asia/Shanghai' });

test.describe('the record view fits the screen', () => {
  for (const [width, height] of sizes) {
    test(`${width} x ${height}: 5 recent entries, 10 member rows, a readable chart`, async ({ page, pageServer }) => {
      await page.setViewportSize({ width, height });
      await openWithRecord(page, pageServer);
      await page.getByRole('button', { name: '课堂记录' }).click();
      await expect(page.locator('.record-view')).toBeVisible();
      const found = faults(await page.evaluate(measure));
      if (process.env.RECORD_SHOTS) await page.screenshot({ path: `${process.env.RECORD_SHOTS}/record-${width}x${height}.png` });
      await page.locator('#project').click();
      await expect(page.locator('body')).toHaveClass(/\bprojecting\b/);
      found.push(...faults(await page.evaluate(measure)).map((fault) => `projecting: ${fault}`));
      if (process.env.RECORD_SHOTS) await page.screenshot({ path: `${process.env.RECORD_SHOTS}/record-${width}x${height}-projecting.png` });
      expect(found).toEqual([]);
    });
  }

  test('the big day is capped and marked; the others keep their share of the scale', async ({ page, pageServer }) => {
    await page.setViewportSize({ width: 1366, height: 705 });
    await openWithRecord(page, pageServer);
    await page.getByRole('button', { name: '课堂记录' }).click();
    const today = page.locator('.day').last();
    await expect(today).toHaveClass(/\bcapped\b/);
    await expect(today).toHaveAttribute('title', /\+\d+ 分（超出刻度）$/);
    await expect(page.locator('.day.capped')).toHaveCount(1);
    await expect(page.locator('.record-chart h2 .chart-today')).toHaveText(/^今天 \+\d+$/);
    // The view's headings come straight under the stage's title: no level skipped.
    expect(await page.locator('#title, .record-view :is(h2, h3, h4)').evaluateAll((headings) => headings.map((h) => h.tagName)))
      .toEqual(['H1', 'H2', 'H2']);

    // A member's history names the member once, in its heading, not on every row.
    await page.locator('.record-view').getByRole('button', { name: '王子涵0的记录' }).click();
    const dialog = page.getByRole('dialog', { name: '王子涵0' });
    await expect(dialog.locator('.record-entry').first()).toBeVisible();
    expect(await dialog.locator('.record-entry').count()).toBeGreaterThan(1);
    await expect(dialog.locator('.record-entry .entry-name')).toHaveCount(0);
    if (process.env.RECORD_SHOTS) await page.screenshot({ path: `${process.env.RECORD_SHOTS}/history-1366x705.png` });
  });
});

test.describe('chartScale', () => {
  test('one or a few days far above the rest set no scale; the next one does', async ({ page, pageServer }) => {
    await page.goto(pageServer.url + '/no-board');
    const cases = [
      { name: 'nothing yet', totals: [0, 0, 0], top: 1 },
      { name: 'even days', totals: [15, 17, 9, 13, 16], top: 17 },
      { name: 'one whole-class day', totals: [15, 17, 9, 13, 16, 120], top: 22 },
      { name: 'two big days', totals: [15, 120, 9, 110, 16], top: 20 },
      { name: 'a loss counts by its size', totals: [3, -40, 4, 2], top: 5 },
      { name: 'a big day alone sets its own scale', totals: [0, 0, 120], top: 120 },
      { name: 'twice the next is no outlier', totals: [10, 20, 8], top: 20 },
      { name: 'four big days: no more than three are capped', totals: [100, 100, 100, 100, 5], top: 100 },
    ];
    const tops = await page.evaluate(async (cases) => {
      const { chartScale } = await import('/record.js');
      return cases.map((c) => chartScale(c.totals));
    }, cases);
    expect(tops).toEqual(cases.map((c) => c.top));
  });
});

// ---- helpers ----

// A class of 30 with a month of small days (a few awards a day) and today a
// +3 to the whole class besides; saved in the browser's record before the start.
async function openWithRecord(page, server) {
  await openBoard(page, server, { storage: rosterDoc({ 三十人班: members }, { muted: true }) });
  const seeded = await page.evaluate(async (names) => {
    const count = names.length;
    const { createRecordCodec, makeEntry, recordStorageKey } = await import('/record.js');
    const klass = { id: 'c0', name: '三十人班' };
    const member = (i) => ({ id: `c0-m${i}`, name: names[i] });
    const entries = [];
    const now = new Date();
    for (let day = 29; day >= 0; day -= 1) {
      for (let award = 0; award < 5 + (day % 4); award += 1) {
        const date = new Date(now.getFullYear(), now.getMonth(), now.getDate() - day, 8, award * 5);
        entries.push(makeEntry({ klass, member: member((day * 7 + award) % count), amount: 1 + ((day + award) % 3), kind: 'award', date }));
      }
    }
    const whole = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 9, 0);
    for (let i = 0; i < count; i += 1) entries.push(makeEntry({ klass, member: member(i), amount: 3, kind: 'award', date: whole }));
    localStorage.setItem(recordStorageKey, createRecordCodec().encode(entries));
    return entries.length;
  }, members.map(([name]) => name));
  expect(seeded).toBeGreaterThan(150);
  await page.reload();
  await expect(page.locator('#title')).not.toBeEmpty();
}

// Every box the checks need, read in one turn of the page.
function measure() {
  const box = (element) => element.getBoundingClientRect().toJSON();
  const visibleIn = (selector, container) => {
    const frame = box(container);
    return [...document.querySelectorAll(selector)].filter((element) => {
      const rect = box(element);
      return rect.height > 0 && rect.top >= frame.top - 0.5 && rect.bottom <= frame.bottom + 0.5
        && rect.top >= 0 && rect.bottom <= innerHeight;
    }).length;
  };
  const texts = (selector) => [...document.querySelectorAll(selector)]
    .filter((element) => element.textContent !== '' && getComputedStyle(element).visibility !== 'hidden'
      && getComputedStyle(element).display !== 'none' && element.getClientRects().length)
    .map((element) => ({ text: element.textContent, ...box(element) }));
  const bars = [...document.querySelectorAll('.day')].map((day) => ({
    capped: day.classList.contains('capped'), total: day.querySelector('.day-value').textContent,
    height: box(day.querySelector('.day-bar')).height,
  }));
  return {
    scrollHeight: document.documentElement.scrollHeight,
    height: innerHeight,
    entries: visibleIn('.record-newest .record-entry', document.querySelector('.record-newest')),
    rows: visibleIn('.totals-table tbody tr', document.querySelector('.record-totals')),
    values: texts('.day-value'),
    labels: texts('.day-label'),
    bars,
    chart: box(document.querySelector('.day-bars')),
  };
}

// Texts on one line run together unless a space of `apart` px stands between them.
const overlap = (a, b, apart = 0) => a.left < b.right + apart - 0.5 && b.left < a.right + apart - 0.5
  && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

function faults(read) {
  const found = [];
  if (read.scrollHeight > read.height) found.push(`the document is ${read.scrollHeight - read.height} px taller than the window`);
  if (read.entries < 5) found.push(`${read.entries} recent entries in view`);
  if (read.rows < 10) found.push(`${read.rows} member rows in view`);
  for (const list of [read.values, read.labels, [...read.values, ...read.labels]]) {
    for (let i = 0; i < list.length; i += 1) {
      for (let j = i + 1; j < list.length; j += 1) {
        if (overlap(list[i], list[j], 4)) found.push(`"${list[i].text}" and "${list[j].text}" run together`);
      }
    }
  }
  // The small days: every day with points is a bar of at least 15 % of the
  // tallest bar (the days' totals differ by at most 3x), not a sliver.
  const tallest = Math.max(...read.bars.map((bar) => bar.height));
  for (const bar of read.bars) {
    if (bar.total !== '' && !bar.capped && bar.height < tallest * 0.15) found.push(`the day of ${bar.total} is a sliver (${bar.height.toFixed(1)} px)`);
  }
  if (!read.bars.some((bar) => bar.capped)) found.push('no day is drawn capped');
  return [...new Set(found)];
}
