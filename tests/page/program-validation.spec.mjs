// What the page accepts, the real host stores: names the host would find blank
// never reach a write, and an award past the score limit is refused on the page
// before the board changes. Each test starts its own copy in a fresh folder.
import { test, expect } from './fixtures.mjs';
import { desktopSuite } from './program-harness.mjs';

const doc = {
  classes: [{ id: 'a', name: '一班', members: [
    { id: 'm1', name: '甲', score: 9007199254740990 }, { id: 'm2', name: '乙', score: 2 }] }],
  activeClassId: 'a', mode: 'farm', muted: false,
};

const launchDesktop = desktopSuite();

test('names blank by the host\'s rule are dropped by the import, so the award after it is stored', async () => {
  const app = await launchDesktop({ seed: { revision: 1, state: doc } });
  const status = () => app.execute(() => document.getElementById('storage-status').textContent);
  await app.click('#import');
  await app.execute((names) => {
    const field = document.getElementById('names');
    field.value = names;
    field.dispatchEvent(new Event('input'));
  }, '小明\n\u0085\n\u200b\ufeff\n小红');
  expect(await app.text('#preview .preview-names')).toBe('小明、小红');
  await app.click('#confirm-import');
  await app.waitForRevision(2);
  await app.execute(() => document.querySelector('#stage-content [data-scene-member]').click());
  const row = await app.waitForRevision(3);
  await expect.poll(status).toBe('已保存到 SQLite');
  expect(row.state.classes[0].members.map((member) => [member.name, member.score]))
    .toEqual([['甲', 9007199254740991], ['乙', 2], ['小明', 0], ['小红', 0]]);
  expect(await app.text('#toast-text')).not.toContain('未保存');
});

test('an award past 2^53 - 1 changes nothing and writes nothing; the next good one is stored', async () => {
  const app = await launchDesktop({ seed: { revision: 1, state: doc } });
  const board = (script) => app.evaluate(new Function(`return import('/app.js').then((app) => { ${script} })`));
  await board(`app.addPoints(5, ['m1', 'm2']);`);
  expect(await app.text('#toast-text')).toBe('积分已达上限，未加分');
  expect(await app.execute(() => document.getElementById('storage-status').textContent)).toBe('已连接 SQLite');
  await board(`app.addPoints(1, ['m1', 'm2']);`);
  const row = await app.waitForRevision(2);
  expect(row.state.classes[0].members.map((member) => member.score)).toEqual([9007199254740991, 3]);
});

test('a stored board over a limit stops on the failure panel with the limit\'s text', async () => {
  const classes = Array.from({ length: 101 }, (_, k) => ({ id: `c${k}`, name: `班级${k + 1}`, members: [] }));
  const app = await launchDesktop({ seed: { revision: 3, state: { classes, activeClassId: 'c0', mode: 'farm', muted: false } } });
  expect(app.firstRender).toMatchObject({ failed: true, subtitle: '班级数量超过上限（最多 100 个班级）' });
  expect((await app.row()).revision).toBe(3);
});
