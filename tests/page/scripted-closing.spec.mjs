// What a closing window asks of the page (bridge.closing) and what the next
// start does with the recovery file a close left: against a host that refuses
// writes for as long as a spec says, and records what it stored.
import { test, expect, rosterDoc } from './fixtures.mjs';
import { openFakeBridge, hostCalls } from './fake-bridge.mjs';

const LOCKED = 'database is locked';
const IDS = { 甲: 'c0-m0', 乙: 'c0-m1' };
const BOARD = rosterDoc({ 一班: [['甲', 3], ['乙', 12]] });

async function awardTo(page, name) {
  await page.locator(`#stage-content [data-scene-member="${IDS[name]}"]`).click();
}

// Refuses every write while host.refusing (and the first `refuseFirst`), else
// stores it as the host does: an entry it holds already is passed over.
// `file`: what LoadUnsaved finds; `slowKeep`: KeepUnsaved answers on
// host.answerKeep(). The first backup export is cancelled.
// (Run in the page: it names nothing of this module.)
function lockableHost(bridge, host, { refusing = false, file = null, refuseFirst = 0, slowKeep = false } = {}) {
  host.refusing = refusing;
  host.refuseFirst = refuseFirst;
  host.stored = { roster: null, entries: new Map() };
  const write = async (doc, revision, entries = []) => {
    if (host.refusing || host.refuseFirst-- > 0) throw new Error('database is locked');
    for (const entry of entries) if (!host.stored.entries.has(entry.id)) host.stored.entries.set(entry.id, entry);
    host.stored.roster = doc;
    host.revision += 1;
    return host.revision;
  };
  bridge.save = (doc, revision) => write(doc, revision);
  bridge.saveAward = write;
  if (file) bridge.loadUnsaved = async () => file;
  if (slowKeep) {
    bridge.keepUnsaved = () => new Promise((resolve) => {
      host.answerKeep = () => resolve({ file: '/程序/data/quilvane-recovery.json' });
    });
  }
  host.exported = 0;
  bridge.exportBackup = async () => (host.exported++ === 0 ? '' : '/备份/Quilvane-名单备份.json');
}

// The host's stored scores are the sums of its stored entries, plus `base`.
async function expectConsistent(page, base) {
  const { roster, entries } = await page.evaluate(() => ({
    roster: window.__host.stored.roster, entries: [...window.__host.stored.entries.values()],
  }));
  for (const member of roster.classes[0].members) {
    const sum = entries.filter((entry) => entry.memberId === member.id).reduce((total, entry) => total + entry.amount, 0);
    expect(member.score, member.name).toBe(base[member.name] + sum);
  }
  return { roster, entries };
}

test.describe('a closing window', () => {
  test('finish() sends a refused newest write again until it is stored, then settles', async ({ page, pageServer }) => {
    await openFakeBridge(page, pageServer, { stored: BOARD, extend: lockableHost, arg: { refusing: true } });
    await awardTo(page, '甲');
    await awardTo(page, '乙');
    await expect(page.locator('#storage-status')).toHaveText('保存失败：' + LOCKED);
    await page.evaluate(() => {
      window.__finished = null;
      window.quilvaneDesktop.closing.finish().then((done) => { window.__finished = done; });
    });
    // Sent again while refused, and never settled meanwhile.
    await expect.poll(async () => (await hostCalls(page, 'saveAward')).length).toBeGreaterThan(3);
    expect(await page.evaluate(() => window.__finished)).toBeNull();

    await page.evaluate(() => { window.__host.refusing = false; });
    await expect.poll(() => page.evaluate(() => window.__finished)).toBe(true);
    const { entries } = await expectConsistent(page, { 甲: 3, 乙: 12 });
    expect(entries.map((entry) => entry.memberName)).toEqual(['甲', '乙']);
    expect(await hostCalls(page, 'discardUnsaved')).toHaveLength(0);
  });

  test('keepUnsaved() hands over the newest document, the revision and every unsent entry; the file goes once they are stored', async ({ page, pageServer }) => {
    await openFakeBridge(page, pageServer, { stored: BOARD, extend: lockableHost, arg: { refusing: true } });
    expect(await page.evaluate(() => window.quilvaneDesktop.closing.keepUnsaved()))
      .toEqual({ pending: false, awards: 0, file: '', error: '' });
    expect(await hostCalls(page, 'keepUnsaved')).toHaveLength(0);

    await awardTo(page, '甲');
    await awardTo(page, '甲');
    await awardTo(page, '乙');
    await expect(page.locator('#storage-status')).toHaveText('保存失败：' + LOCKED);
    const kept = await page.evaluate(() => window.quilvaneDesktop.closing.keepUnsaved());
    expect(kept).toEqual({ pending: true, awards: 3, file: '/程序/data/quilvane-recovery.json', error: '' });
    const [[roster, revision, entries, awards]] = await hostCalls(page, 'keepUnsaved');
    expect(awards).toBe(3); // within one second: one time, three awards
    expect(roster.classes[0].members.map((member) => member.score)).toEqual([5, 13]);
    expect(revision).toBe(4);
    expect(entries.map((entry) => [entry.memberName, entry.amount])).toEqual([['甲', 1], ['甲', 1], ['乙', 1]]);

    await page.evaluate(() => { window.__host.refusing = false; });
    expect(await page.evaluate(() => window.quilvaneDesktop.closing.finish())).toBe(true);
    expect(await hostCalls(page, 'discardUnsaved')).toHaveLength(1);
    await expectConsistent(page, { 甲: 3, 乙: 12 });
  });

  test('a recovery file still being written when the saves are stored goes too before the window may close', async ({ page, pageServer }) => {
    await openFakeBridge(page, pageServer, { stored: BOARD, extend: lockableHost, arg: { refusing: true, slowKeep: true } });
    await awardTo(page, '甲');
    await expect(page.locator('#storage-status')).toHaveText('保存失败：' + LOCKED);
    await page.evaluate(() => {
      window.__finished = null;
      window.quilvaneDesktop.closing.keepUnsaved();
      window.__host.refusing = false;
      window.quilvaneDesktop.closing.finish().then((done) => { window.__finished = done; });
    });
    await expect(page.locator('#storage-status')).toHaveText('已保存到 SQLite');
    expect(await page.evaluate(() => window.__finished)).toBeNull();
    await page.evaluate(() => window.__host.answerKeep());
    await expect.poll(() => page.evaluate(() => window.__finished)).toBe(true);
    expect(await hostCalls(page, 'discardUnsaved')).toHaveLength(1);
  });

  test('exportBackup() writes the newest document and says whether a file was written', async ({ page, pageServer }) => {
    await openFakeBridge(page, pageServer, { stored: BOARD, extend: lockableHost, arg: { refusing: true } });
    await awardTo(page, '乙');
    expect(await page.evaluate(() => window.quilvaneDesktop.closing.exportBackup())).toBe(false);
    expect(await page.evaluate(() => window.quilvaneDesktop.closing.exportBackup())).toBe(true);
    const [doc] = (await hostCalls(page, 'exportBackup'))[1];
    expect(doc.classes[0].members.map((member) => member.score)).toEqual([3, 13]);
  });
});

// What a close left: the document with two awards (to 甲 +2 in one award to
// both, then 乙 +5) that the store never took, at revision 4.
function leftFile() {
  const doc = rosterDoc({ 一班: [['甲', 5], ['乙', 19]] });
  const entry = (id, member, amount, time) => ({
    id, time, classId: 'c0', className: '一班', memberId: IDS[member], memberName: member, amount, kind: 'award', reason: '',
  });
  return {
    unsaved: {
      version: 1, savedAt: Date.UTC(2026, 11, 21, 6, 5), revision: 4, awards: 2, roster: doc,
      entries: [entry('e1', '甲', 2, '2026-12-21T14:05:00+08:00'), entry('e2', '乙', 2, '2026-12-21T14:05:00+08:00'),
        entry('e3', '乙', 5, '2026-12-21T14:06:00+08:00')],
    },
    file: '/程序/data/quilvane-recovery.json',
  };
}

test.describe('the next start', () => {
  const dialog = (page) => page.getByRole('dialog', { name: '上次关闭时有 2 次加分未保存到数据库' });

  test('offers what the last close left; restoring stores it with its entries and removes the file', async ({ page, pageServer }) => {
    await openFakeBridge(page, pageServer, { stored: BOARD, extend: lockableHost, arg: { file: leftFile() } });
    await expect(dialog(page)).toBeVisible();
    await expect(dialog(page)).toContainText('/程序/data/quilvane-recovery.json');
    await dialog(page).getByRole('button', { name: '恢复2 次加分' }).click();
    await expect(page.locator('#toast-text')).toHaveText('已恢复上次未保存的2 次加分，并已保存到数据库');
    await expect(dialog(page)).toBeHidden();

    const [[, revision, entries]] = await hostCalls(page, 'saveAward');
    expect(revision).toBe(4);
    expect(entries.map((entry) => entry.id)).toEqual(['e1', 'e2', 'e3']);
    await expectConsistent(page, { 甲: 3, 乙: 12 });
    await expect.poll(async () => (await hostCalls(page, 'discardUnsaved')).length).toBe(1);
    await expect(page.locator('#roster-list .roster-row .score')).toHaveText(['5', '19']);
  });

  test('a restore the store refuses keeps the awards on the board and the file until a later write stores them', async ({ page, pageServer }) => {
    await openFakeBridge(page, pageServer, { stored: BOARD, extend: lockableHost, arg: { file: leftFile(), refuseFirst: 1 } });
    await dialog(page).getByRole('button', { name: '恢复2 次加分' }).click();
    await expect(page.locator('#toast-text')).toHaveText('已恢复上次未保存的2 次加分，但仍未能保存到数据库；恢复文件会保留到保存成功');
    expect(await hostCalls(page, 'discardUnsaved')).toHaveLength(0);

    await awardTo(page, '甲');
    await expect(page.locator('#storage-status')).toHaveText('已保存到 SQLite');
    await expect.poll(async () => (await hostCalls(page, 'discardUnsaved')).length).toBe(1);
    const { entries } = await expectConsistent(page, { 甲: 3, 乙: 12 });
    expect(entries.map((entry) => entry.id).slice(0, 3)).toEqual(['e1', 'e2', 'e3']);
  });

  test('discarding removes the file and leaves the board as stored; "later" leaves both', async ({ page, pageServer }) => {
    await openFakeBridge(page, pageServer, { stored: BOARD, extend: lockableHost, arg: { file: leftFile() } });
    await dialog(page).getByRole('button', { name: '稍后再说' }).click();
    await expect(dialog(page)).toBeHidden();
    expect(await hostCalls(page, 'discardUnsaved')).toHaveLength(0);

    await page.reload();
    await dialog(page).getByRole('button', { name: '放弃并删除恢复文件' }).click();
    await expect(page.locator('#toast-text')).toHaveText('已放弃上次未保存的内容，恢复文件已删除');
    expect(await hostCalls(page, 'discardUnsaved')).toHaveLength(1);
    expect(await hostCalls(page, 'saveAward')).toHaveLength(0);
    await expect(page.locator('#roster-list .roster-row .score')).toHaveText(['3', '12']);
  });

  test('a damaged file is named in a notice and the board starts as stored', async ({ page, pageServer }) => {
    const file = { unsaved: null, setAside: '/程序/data/quilvane-recovery.damaged-1.json', problem: '不是完整的 JSON（可能写到一半）' };
    await openFakeBridge(page, pageServer, { stored: BOARD, extend: lockableHost, arg: { file } });
    await expect(page.locator('#toast-text')).toHaveText(
      '上次关闭时留下的恢复文件已损坏（不是完整的 JSON（可能写到一半）），没有恢复；原文件已改名留存：/程序/data/quilvane-recovery.damaged-1.json');
    await expect(page.getByRole('dialog')).toHaveCount(0);
    await awardTo(page, '甲');
    await expect(page.locator('#storage-status')).toHaveText('已保存到 SQLite');
  });
});
