// The random picker against the real program: each class's round is kept in
// the SQLite file (table picker_rounds) through the host's LoadPickerRound and
// SavePickerRound, so a round survives closing and starting the program again;
// every draw is also an entry of the class record.
import { test, expect, rosterDoc } from './fixtures.mjs';
import { desktopSuite } from './program-harness.mjs';

const launchDesktop = desktopSuite();
const doc = rosterDoc({ 一班: [['甲', 1], ['乙', 2], ['丙', 3], ['丁', 4], ['戊', 5]], 二班: [['子', 0]] });

test('the round survives a restart: five draws over two runs give all five members once', async () => {
  const first = await launchDesktop({ seed: { revision: 1, state: doc } });
  const seen = [];
  for (let i = 0; i < 3; i += 1) seen.push(await draw(first, i + 1));
  // The round in its own table; each draw in the class record, stored like an
  // award's entries (with the roster, so the revision moves on by one each).
  const stored = JSON.parse(await first.sql("SELECT round FROM picker_rounds WHERE class_id = 'c0';"));
  expect(stored.picked).toHaveLength(3);
  expect(stored.remaining).toHaveLength(2);
  await expect.poll(async () => (await first.evaluate(() => window.quilvaneDesktop.loadRecord('c0')))
    .entries.filter((entry) => entry.kind === 'pick' && entry.amount === 0).map((entry) => entry.memberName).join(','),
  ).toBe(seen.join(','));
  expect((await first.row()).revision).toBe(4);
  expect(await first.close()).toBe(0);

  const second = await launchDesktop({ dir: first.dir });
  for (let i = 0; i < 2; i += 1) seen.push(await draw(second, i + 4));
  expect([...seen].sort()).toEqual(['丁', '丙', '乙', '戊', '甲']);
  // The host refuses a malformed round with its own message.
  const refused = await second.evaluate(() =>
    window.quilvaneDesktop.savePickerRound('c0', { remaining: ['a', 'a'], picked: [] }).then(() => 'stored', (error) => error.message));
  expect(refused).toBe('点名轮次无效');
  expect(await second.evaluate(() => window.quilvaneDesktop.loadPickerRound('nobody'))).toBeNull();
});

test('each class\'s group size is the host\'s preference, kept through a restart', async () => {
  const first = await launchDesktop({ seed: { revision: 1, state: doc } });
  // Chosen as the teacher does: the chooser's change event.
  const choose = (app, size) => app.evaluate((value) => {
    const chooser = document.getElementById('pick-count');
    chooser.value = value;
    chooser.dispatchEvent(new Event('change'));
  }, size);
  await choose(first, '4');
  await expect.poll(async () => (await first.sql("SELECT value FROM preferences WHERE key = 'picker.group-sizes';")).trim())
    .toBe('{"c0":4}');
  expect(await first.close()).toBe(0);

  const second = await launchDesktop({ dir: first.dir });
  await expect.poll(() => second.evaluate(() => document.getElementById('pick-count').value)).toBe('4');
});

// Presses "随机点名", waits for the result card, gives the name shown.
async function draw(app, drawn) {
  await app.click('#pick');
  await expect.poll(() => app.execute(() => {
    const card = document.querySelector('.picker-card');
    return card && !card.hidden ? card.querySelector('.picker-progress').textContent : '';
  }), { timeout: 6000 }).toBe(`本轮已点 ${drawn} / 5`);
  return app.text('.picker-name-text');
}
