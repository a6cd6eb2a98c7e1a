// The class groups against the real program: a file made before groups
// gains their tables at start with its roster untouched; a book changed on
// the board is stored with the next roster write, in the SQLite tables
// class_groups, group_members and absences, and read back after a restart; a
// backup restored over the board keeps the groups of the members it still has.
import { test, expect, rosterDoc } from './fixtures.mjs';
import { desktopSuite } from './program-harness.mjs';
import { restoreInProgram } from './program-dialogs.mjs';

const launchDesktop = desktopSuite();
const doc = rosterDoc({ 一班: [['甲', 1], ['乙', 2], ['丙', 3]], 二班: [['丁', 0]] });

test('an older file gains the group tables; a book is stored with its roster write and survives a restart', async () => {
  // The seed writes the roster table alone, as a file from before groups has it.
  const first = await launchDesktop({ seed: { revision: 3, state: doc } });
  expect((await first.sql("SELECT name FROM sqlite_master WHERE name IN ('class_groups','group_members','absences') ORDER BY name;"))
    .trim().split('\n')).toEqual(['absences', 'class_groups', 'group_members']);
  expect((await first.row()).revision).toBe(3);

  const day = await first.evaluate(async () => (await import('/groups.js')).localDay());
  await first.evaluate(async (day) => {
    const { groupKeeper } = await import('/state.js');
    await new Promise((done) => { const wait = () => (groupKeeper.ready() ? done() : setTimeout(wait, 20)); wait(); });
    groupKeeper.replace({
      groups: [{ id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m0', 'c0-m1'] },
        { id: 'g2', classId: 'c0', name: '蓝队', color: '#3b7dd8', members: ['c0-m2'] }],
      absent: { day, members: ['c0-m2'] },
    });
  }, day);
  await first.click('[data-scene-member="c0-m0"]');
  await first.waitForRevision(4);
  expect(await first.sql('SELECT id, class_id, pos, name, color FROM class_groups ORDER BY pos;'))
    .toBe('g1|c0|0|红队|#e05a47\ng2|c0|1|蓝队|#3b7dd8\n');
  expect(await first.sql('SELECT member_id, group_id FROM group_members ORDER BY member_id;'))
    .toBe('c0-m0|g1\nc0-m1|g1\nc0-m2|g2\n');
  expect(await first.sql('SELECT day, member_id FROM absences;')).toBe(`${day}|c0-m2\n`);
  // The award's entry and score went in the same write.
  expect((await first.row()).state.classes[0].members[0].score).toBe(2);
  expect(await first.sql("SELECT count(*) FROM record_items;")).toBe('1\n');
  expect(await first.close()).toBe(0);

  const second = await launchDesktop({ dir: first.dir });
  await expect.poll(() => second.evaluate(async () => (await import('/app.js')).groupBook())).toEqual({
    groups: [{ id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m0', 'c0-m1'] },
      { id: 'g2', classId: 'c0', name: '蓝队', color: '#3b7dd8', members: ['c0-m2'] }],
    absent: { day, members: ['c0-m2'] },
  });

  // A backup without 乙 restored over the board: 乙 leaves 红队 in the restore's own write.
  const backup = rosterDoc({ 一班: [['甲', 5], ['丙', 3]], 二班: [['丁', 0]] });
  backup.classes[0].members[1].id = 'c0-m2';
  await restoreInProgram(second, JSON.stringify(backup));
  await second.waitForRevision(5);
  await expect.poll(() => second.sql('SELECT member_id, group_id FROM group_members ORDER BY member_id;'))
    .toBe('c0-m0|g1\nc0-m2|g2\n');
  expect(await second.sql('SELECT day, member_id FROM absences;')).toBe(`${day}|c0-m2\n`);
  expect(await second.close()).toBe(0);
});
