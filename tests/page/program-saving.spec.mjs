// Saving against the real program while another process holds the database:
// the awards refused meanwhile reach the record with the next stored write, so
// the stored roster and the record agree (each score the sum of its entries).
import { spawn } from 'node:child_process';
import { test, expect, rosterDoc } from './fixtures.mjs';
import { desktopSuite } from './program-harness.mjs';

const launchDesktop = desktopSuite();

// sqlite3 holding an exclusive lock on the database until release().
async function holdDatabase(dbPath) {
  const holder = spawn('sqlite3', [dbPath], { stdio: ['pipe', 'pipe', 'ignore'] });
  const locked = new Promise((resolve, reject) => {
    holder.stdout.on('data', (text) => { if (String(text).includes('locked')) resolve(); });
    holder.on('exit', () => reject(new Error('sqlite3 ended before it held the lock')));
  });
  holder.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
  await locked;
  return {
    release: () => new Promise((resolve) => {
      holder.on('exit', resolve);
      holder.stdin.end('COMMIT;\n.quit\n');
    }),
  };
}

function storageStatus(app) {
  return app.execute(() => document.getElementById('storage-status').textContent);
}

test('awards refused while the database is locked are stored with the next write', async () => {
  const app = await launchDesktop({ seed: { revision: 1, state: rosterDoc({ 一班: [['甲', 0], ['乙', 0]] }) } });
  const lock = await holdDatabase(app.dbPath);
  await app.click('[data-scene-member="c0-m0"]');
  await expect.poll(() => storageStatus(app), { timeout: 30_000 }).toMatch(/^保存失败：/);
  await app.click('#undo');
  await expect.poll(() => storageStatus(app), { timeout: 30_000 }).toMatch(/^保存失败：/);
  await app.click('[data-scene-member="c0-m0"]');
  await expect.poll(() => storageStatus(app), { timeout: 30_000 }).toMatch(/^保存失败：/);
  await lock.release();

  await app.click('[data-scene-member="c0-m1"]');
  await expect.poll(() => storageStatus(app), { timeout: 30_000 }).toBe('已保存到 SQLite');
  const { entries, skipped } = await app.evaluate(() => window.quilvaneDesktop.loadRecord('c0'));
  expect(skipped).toBe(0);
  expect(entries.map((e) => [e.memberName, e.kind, e.amount])).toEqual([
    ['甲', 'award', 1], ['甲', 'undo', -1], ['甲', 'award', 1], ['乙', 'award', 1]]);
  const members = (await app.row()).state.classes[0].members;
  for (const member of members) {
    const sum = entries.filter((e) => e.memberId === member.id).reduce((total, e) => total + e.amount, 0);
    expect(member.score, member.name).toBe(sum);
  }
  expect(members.map((m) => m.score)).toEqual([1, 1]);
});
