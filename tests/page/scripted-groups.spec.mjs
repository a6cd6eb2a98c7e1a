// The class groups in desktop mode against a scripted bridge object: the book
// is read with LoadGroups for the page's own day, and travels with the roster
// write that changes it (SaveBoard) until one carrying it is stored; a book
// the host could not read is never written over.
import { test, expect, rosterDoc, inApp } from './fixtures.mjs';
import { openFakeBridge, hostCalls } from './fake-bridge.mjs';
import { acceptDialogs, chooseBackup } from './backup-helpers.mjs';

const STORED = rosterDoc({ 一班: [['甲', 1], ['乙', 2], ['丙', 3]] });

test.describe('group book through the host', () => {
  test('the stored book is read for today and carried, put right, until a write with it is stored', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, {
      book: { groups: [{ id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m0', 'gone'] }] },
      refuseBoards: 1,
    });
    const [[day]] = await hostCalls(page, 'loadGroups');
    expect(day).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    await expect.poll(() => inApp(page, (app) => app.groupBook().groups[0]?.members)).toEqual(['c0-m0']);

    // The first write with the book is refused; the next carries it again, with its award's entry.
    await award(page, 0);
    await expect(page.locator('#storage-status')).toHaveText('保存失败：小组数据格式无效');
    await award(page, 1);
    await expect(page.locator('#storage-status')).toHaveText('已保存到 SQLite');
    const boards = await hostCalls(page, 'saveBoard');
    expect(boards).toHaveLength(2);
    const [, revision, entries, book] = boards[1];
    expect(revision).toBe(1);
    expect(entries.map((entry) => entry.memberName)).toEqual(['甲', '乙']);
    expect(book).toEqual({
      groups: [{ id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m0'] }],
      absent: { day, members: [] },
    });
    // Once stored, a plain award goes without it.
    await award(page, 2);
    await expect.poll(async () => (await hostCalls(page, 'saveAward')).length).toBe(1);
    expect(await hostCalls(page, 'saveBoard')).toHaveLength(2);
  });

  test('a board whose book is as stored sends none', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, {
      book: { groups: [{ id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m0'] }] },
    });
    await expect.poll(() => inApp(page, (app) => app.groupBook().groups.length)).toBe(1);
    await award(page, 0);
    await expect.poll(async () => (await hostCalls(page, 'saveAward')).length).toBe(1);
    expect(await hostCalls(page, 'saveBoard')).toEqual([]);
  });

  test('a book the host could not read is never written over', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, { loadError: 'no such table: class_groups' });
    await expect(page.locator('#storage-status')).toHaveText('小组数据读取失败：no such table: class_groups');
    // Even a group made afterwards stays unsaved rather than replace the stored ones.
    await page.evaluate(async () => {
      const { groupKeeper } = await import('/state.js');
      groupKeeper.replace({ groups: [{ id: 'g9', classId: 'c0', name: '新组', color: '#000000', members: [] }],
        absent: groupKeeper.book({ classes: [] }).absent });
    });
    await award(page, 0);
    await expect.poll(async () => (await hostCalls(page, 'saveAward')).length).toBe(1);
    expect(await hostCalls(page, 'saveBoard')).toEqual([]);
  });

  test('rows the host left out are named with their count', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, { book: { groups: [], skipped: 2, setAside: 3 } });
    await expect(page.locator('#toast-text')).toHaveText('小组数据：2 条无法读取，已略过；已损坏的数据表连同其中 3 条已改名保留');
  });

  test('a restore the host refuses leaves the groups as they were, members it dropped included', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, {
      book: { groups: [{ id: 'g1', classId: 'c0', name: '红队', color: '#e05a47', members: ['c0-m0', 'c0-m1'] }] },
      refuseBoards: 1,
    });
    await expect.poll(() => inApp(page, (app) => app.groupBook().groups[0]?.members)).toEqual(['c0-m0', 'c0-m1']);
    acceptDialogs(page);
    // The backup has no 乙: its write carries 红队 without 乙, and the host refuses it.
    const backup = rosterDoc({ 一班: [['甲', 9], ['丙', 3]] });
    backup.classes[0].members[1].id = 'c0-m2';
    await chooseBackup(page, JSON.stringify(backup));
    await expect(page.locator('#storage-status')).toHaveText('保存失败：小组数据格式无效');
    const [[, , , sent]] = await hostCalls(page, 'saveBoard');
    expect(sent.groups[0].members).toEqual(['c0-m0']);
    // The board is the one the store holds again, and so are its groups.
    await expect.poll(() => inApp(page, (app) => app.groupBook().groups[0].members)).toEqual(['c0-m0', 'c0-m1']);
    await award(page, 0);
    await expect.poll(async () => (await hostCalls(page, 'saveAward')).length).toBe(1);
    expect(await hostCalls(page, 'saveBoard')).toHaveLength(1);
  });
});

async function award(page, index) {
  await page.locator('.character').nth(index).click();
}

// Desktop mode on the fake bridge whose host answers LoadGroups with `book`
// (or fails it with `loadError`) and refuses the first `refuseBoards` SaveBoard calls.
async function openScripted(page, server, { book = null, loadError = null, refuseBoards = 0 } = {}) {
  await openFakeBridge(page, server, {
    stored: STORED,
    revision: 1,
    arg: { book, loadError, refuseBoards },
    extend(bridge, host, { book, loadError, refuseBoards }) {
      let refusals = refuseBoards;
      bridge.loadGroups = async (day) => {
        if (loadError) throw new Error(loadError);
        return { absent: { day, members: [] }, skipped: 0, ...book };
      };
      bridge.saveBoard = async () => {
        if (refusals > 0) {
          refusals -= 1;
          throw new Error('小组数据格式无效');
        }
        host.revision += 1;
        return host.revision;
      };
    },
  });
}
