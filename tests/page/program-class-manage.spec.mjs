// Class changes against the real program: a new term's reset entries and
// their undo are stored with the scores they explain, a class removed and
// brought back keeps its members, scores and record, and members moved keep
// their scores and leave their group in the same write.
import { test, expect, rosterDoc } from './fixtures.mjs';
import { desktopSuite } from './program-harness.mjs';

const launchDesktop = desktopSuite();
// The notice and its 撤销 are drawn a frame or two after the change is
// stored (the window draws the stage first): wait for it before the click.
async function clickUndo(app) {
  await expect.poll(() => app.execute(() => {
    const undo = document.getElementById('undo');
    return Boolean(undo && !undo.disabled && undo.getClientRects().length > 0);
  })).toBe(true);
  await app.click('#undo');
}

const doc = rosterDoc({ 一班: [['甲', 5], ['乙', 2], ['丙', 3]], 二班: [['丁', 0]] });

test('a new term, its undo, a class removed and brought back, and members moved, each stored whole', async () => {
  const app = await launchDesktop({ seed: { revision: 1, state: doc } });
  await app.execute(() => { window.confirm = () => true; });

  await app.click('#manage');
  await app.click('#manage-new-term');
  await app.waitForRevision(2);
  expect((await app.row()).state.classes[0].members.map((member) => member.score)).toEqual([0, 0, 0]);
  expect(await app.sql("SELECT i.amount FROM record_items i JOIN record_awards a ON a.seq = i.award WHERE a.kind = 'reset' ORDER BY i.pos;"))
    .toBe('-5\n-2\n-3\n');
  await clickUndo(app);
  await app.waitForRevision(3);
  expect((await app.row()).state.classes[0].members.map((member) => member.score)).toEqual([5, 2, 3]);
  expect(await app.sql("SELECT sum(i.amount) FROM record_items i JOIN record_awards a ON a.seq = i.award WHERE a.class_id = 'c0';"))
    .toBe('0\n');

  await app.click('#manage');
  await app.click('#manage-remove-class');
  await app.waitForRevision(4);
  expect((await app.row()).state.classes.map((klass) => klass.name)).toEqual(['二班']);
  // The record keeps the removed class's entries.
  expect(await app.sql("SELECT count(*) FROM record_awards WHERE class_id = 'c0';")).toBe('2\n');
  await clickUndo(app);
  await app.waitForRevision(5);
  expect((await app.row()).state.classes[0].members.map((member) => `${member.name}${member.score}`)).toEqual(['甲5', '乙2', '丙3']);

  await app.evaluate(async () => {
    const { groupKeeper, board } = await import('/state.js');
    const { localDay } = await import('/groups.js');
    groupKeeper.replace({ groups: [{ id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m0', 'c0-m1'] }],
      absent: { day: localDay(), members: [] } });
    groupKeeper.book(board);
  });
  await app.click('[aria-label="勾选乙"]');
  await app.click('#manage');
  await app.click('#manage-move button[type=submit], .manage-move button[type=submit]');
  await app.waitForRevision(6);
  expect((await app.row()).state.classes.map((klass) => klass.members.map((member) => `${member.name}${member.score}`)))
    .toEqual([['甲5', '丙3'], ['丁0', '乙2']]);
  expect(await app.sql('SELECT member_id, group_id FROM group_members;')).toBe('c0-m0|g1\n');
  expect(await app.close()).toBe(0);
});
