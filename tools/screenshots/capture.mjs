// Renders the board to PNG files for people to look at (not test baselines):
// every theme at stages 0, 1 and 2, every theme in the middle of an award,
// one compact page, one leaderboard (plain and compact), two narrow windows,
// the projection layout at projector width, the class record (its view and
// a member's history, in three themes, at projector size, in the workspace and
// projecting, with the reason chips after an award), and the random picker (its
// light mid-run, a single and a group result, narrow, and projecting after R).
//
//   node tools/screenshots/capture.mjs [output folder]   (default build/screenshots)
import { chromium } from '@playwright/test';
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { numberedMembers, rosterDoc, startPageServer, STORAGE_KEY } from '../../tests/page/fixtures.mjs';

const themes = ['farm', 'balloon', 'sky', 'garden', 'race', 'town', 'ocean', 'rocket', 'music'];
// Eight members per stage, spread over the stage's score range.
const tierScores = [[0, 1, 2, 3, 5, 6, 8, 9], [10, 12, 14, 16, 18, 20, 22, 24], [25, 27, 29, 31, 33, 36, 40, 55]];
const names = ['林小满', '周可可', '陈一诺', '许小禾', '苏晴', '江星野', '陆悠悠', '顾小舟'];

const output = resolve(process.argv[2] ?? 'build/screenshots');
await mkdir(output, { recursive: true });

const server = await startPageServer();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
const written = [];

async function shoot(file, document, { width = 1280, height = 820, prepare, record } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, timezoneId: 'Asia/Shanghai' });
  const page = await context.newPage();
  await page.addInitScript(({ key, text, record }) => {
    localStorage.setItem(key, text);
    if (record) localStorage.setItem('quilvane-record-v1', record);
  }, { key: STORAGE_KEY, text: JSON.stringify(document), record: record ?? null });
  await page.goto(`${server.url}/`);
  await page.locator('#title').filter({ hasText: /./ }).waitFor();
  await page.evaluate(() => Promise.all([...document.images].map((image) => image.decode?.())));
  await page.waitForLoadState('networkidle');
  if (prepare) await prepare(page);
  const path = `${output}/${file}`;
  await page.screenshot({ path });
  written.push(path);
  await context.close();
}

function classOf(scores, mode) {
  return rosterDoc({ 三年级一班: scores.map((score, index) => [names[index % names.length], score]) }, { mode });
}

for (const mode of themes) {
  for (const [tier, scores] of tierScores.entries()) {
    await shoot(`${mode}-tier${tier}.png`, classOf(scores, mode));
  }
  // Mid-award: 9 -> 10 (a level up) on the fourth member, caught 0.3 s in.
  await shoot(`${mode}-award.png`, classOf([28, 18, 23, 9, 13, 6, 3, 11], mode), {
    prepare: async (page) => {
      await page.getByRole('button', { name: /^许小禾，/ }).click();
      await page.waitForTimeout(300);
    },
  });
}

await shoot('compact-page.png', rosterDoc({ 三年级一班: numberedMembers(36, (i) => (i * 7) % 31) }));
await shoot('leaderboard.png', classOf([28, 18, 23, 9, 13, 6, 3, 11], 'farm'), {
  prepare: (page) => page.getByRole('button', { name: '排行榜' }).click(),
});
await shoot('leaderboard-compact.png', rosterDoc({ 三年级一班: numberedMembers(42, (i) => (i * 11) % 37) }, { mode: 'sky' }), {
  prepare: (page) => page.getByRole('button', { name: '排行榜' }).click(),
});
for (const width of [760, 420]) {
  await shoot(`narrow-${width}.png`, classOf([28, 18, 23, 9, 13, 6, 3, 11], 'garden'), { width, height: 900 });
}
for (const mode of ['farm', 'balloon', 'sky']) {
  await shoot(`projection-${mode}.png`, classOf([28, 18, 23, 9, 13, 6, 3, 11], mode), {
    width: 1920,
    height: 1080,
    prepare: (page) => page.locator('#project').click(),
  });
}

// Six weeks of a class's record, in the browser's stored form: a few awards
// most school days, now and then an undo, a revoke or a reason.
function recordOf(klass) {
  const who = klass.members.map((member) => [klass.id, klass.name, member.id, member.name]);
  const reasons = ['', '积极发言', '认真完成作业', '帮助同学', '遵守纪律'];
  const rows = [];
  const now = Date.now();
  let serial = 0;
  for (let day = 41; day >= 0; day -= 1) {
    const date = new Date(now - day * 864e5);
    if (date.getDay() === 0 || date.getDay() === 6) continue;
    const awards = 3 + ((day * 7) % 9);
    for (let i = 0; i < awards; i += 1) {
      const at = new Date(date);
      at.setHours(8 + (i % 8), (i * 13) % 60, 0, 0);
      if (at.getTime() > now) continue;
      const time = at.toISOString().slice(0, 19) + 'Z';
      const member = (day * 5 + i * 3) % who.length;
      const amount = [1, 1, 3, 1, 5, 2][(day + i) % 6];
      const id = `r${serial += 1}`;
      rows.push([id, time, member, amount, 'award', (day + i) % 3 ? 0 : 1 + ((day + i) % 4)]);
      if (i % 7 === 6) rows.push([`r${serial += 1}`, time, member, -amount, 'undo', 0]);
      if (i % 11 === 10) rows.push([`r${serial += 1}`, time, member, -amount, 'revoke', 0, id]);
    }
  }
  return JSON.stringify({ who, reasons, rows });
}

const recordDoc = (mode) => classOf([28, 18, 23, 9, 13, 6, 3, 11], mode);
for (const mode of ['farm', 'balloon', 'sky']) {
  const document = recordDoc(mode);
  const record = recordOf(document.classes[0]);
  const toRecord = (page) => page.getByRole('button', { name: '课堂记录' }).click();
  await shoot(`record-${mode}.png`, document, { width: 1920, height: 1080, record, prepare: toRecord });
  await shoot(`record-${mode}-projection.png`, document, {
    width: 1920, height: 1080, record,
    prepare: async (page) => {
      await toRecord(page);
      await page.getByRole('checkbox', { name: '勾选许小禾' }).check();
      await page.locator('#project').click();
      await page.getByRole('button', { name: '+3', exact: true }).click();
      await page.locator('#toast-reasons').getByRole('button', { name: '帮助同学' }).click();
    },
  });
  await shoot(`record-${mode}-member.png`, document, {
    width: 1920, height: 1080, record,
    prepare: async (page) => {
      await toRecord(page);
      await page.getByRole('button', { name: '林小满的记录' }).first().click();
    },
  });
}
await shoot('record-reasons.png', recordDoc('farm'), {
  record: recordOf(recordDoc('farm').classes[0]),
  prepare: async (page) => {
    await page.getByRole('button', { name: /^许小禾，/ }).click();
    await page.locator('#toast-reasons').getByRole('button', { name: '编辑原因列表' }).click();
  },
});
await shoot('record-narrow-420.png', recordDoc('garden'), {
  width: 420, height: 900, record: recordOf(recordDoc('garden').classes[0]),
  prepare: (page) => page.getByRole('button', { name: '课堂记录' }).click(),
});

// The picker: the light 0.7 s into its run, then results once it has stopped.
const pickerClass = classOf([28, 18, 23, 9, 13, 6, 3, 11], 'farm');
const drawn = (page) => page.locator('.picker-card:not([hidden])').waitFor();
await shoot('picker-run.png', pickerClass, {
  prepare: async (page) => {
    await page.locator('#pick').click();
    await page.waitForTimeout(700);
  },
});
await shoot('picker-result.png', pickerClass, {
  prepare: async (page) => {
    await page.locator('#pick').click();
    await drawn(page);
  },
});
await shoot('picker-group.png', classOf([28, 18, 23, 9, 13, 6, 3, 11], 'sky'), {
  prepare: async (page) => {
    await page.locator('#pick-count').selectOption('4');
    await page.locator('#pick').click();
    await drawn(page);
  },
});
for (const width of [780, 420]) {
  await shoot(`picker-narrow-${width}.png`, classOf([28, 18, 23, 9, 13, 6, 3, 11], 'garden'), {
    width,
    height: 900,
    prepare: async (page) => {
      await page.locator('#pick').click();
      await drawn(page);
      // The click scrolled the footer into view; the card is seen from the top.
      await page.evaluate(() => window.scrollTo(0, 0));
    },
  });
}
await shoot('picker-projection.png', pickerClass, {
  width: 1920,
  height: 1080,
  prepare: async (page) => {
    await page.locator('#project').click();
    await page.keyboard.press('r');
    await drawn(page);
  },
});
await shoot('picker-projection-compact.png', rosterDoc({ 三年级一班: numberedMembers(36, (i) => (i * 7) % 31) }), {
  width: 1920,
  height: 1080,
  prepare: async (page) => {
    await page.locator('#project').click();
    await page.keyboard.press('r');
    await page.waitForTimeout(900);
  },
});

await browser.close();
await server.close();
console.log(written.join('\n'));
