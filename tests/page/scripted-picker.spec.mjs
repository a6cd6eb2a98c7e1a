// The random picker in desktop mode against a scripted bridge object: the
// round comes from the host (LoadPickerRound) for each class shown, every draw
// sends the class's round back (SavePickerRound), a refusal by the host is
// shown in its own words while the draw stands, and each class's group size
// is the host's preference.
import { test, expect, rosterDoc } from './fixtures.mjs';
import { openFakeBridge } from './fake-bridge.mjs';

const STORED = rosterDoc({ 一班: [['甲', 1], ['乙', 2], ['丙', 3]], 二班: [['子', 0], ['丑', 0]] });

test.describe('picker rounds through the host', () => {
  test('the host\'s round is drawn from, and every draw sends the round back', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, { rounds: { c0: { remaining: ['c0-m2'], picked: ['c0-m0', 'c0-m1'] } } });
    await expect.poll(() => page.evaluate(() => window.__picker.loads)).toEqual(['c0']);
    expect(await draw(page)).toBe('丙');
    await expect(page.getByText('本轮已点 3 / 3')).toBeVisible();
    await expect.poll(() => page.evaluate(() => window.__picker.saves.length)).toBe(1);
    const [[classId, round]] = await page.evaluate(() => window.__picker.saves);
    expect(classId).toBe('c0');
    expect(round).toEqual({ remaining: [], picked: ['c0-m0', 'c0-m1', 'c0-m2'] });

    // The next draw opens a new round; the other class has its own.
    await draw(page);
    await expect(page.getByText('本轮已点 1 / 3')).toBeVisible();
    await page.locator('#class-select').selectOption({ label: '二班' });
    await expect.poll(() => page.evaluate(() => window.__picker.loads)).toEqual(['c0', 'c1']);
    expect(['子', '丑']).toContain(await draw(page));
    const saves = await page.evaluate(() => window.__picker.saves.map(([id]) => id));
    expect(saves).toEqual(['c0', 'c0', 'c1']);
  });

  test('a round the host refuses: the draw stands and the host\'s text is shown', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, { refuse: '点名轮次无效' });
    const name = await draw(page);
    expect(['甲', '乙', '丙']).toContain(name);
    await expect(page.locator('#toast-text')).toHaveText('点名轮次未保存：点名轮次无效');
    await expect(page.locator('#selection-title')).toHaveText(name);
  });

  test('each class\'s group size comes from the host\'s preference and goes back to it', async ({ page, pageServer }) => {
    await openScripted(page, pageServer, { preferences: { 'picker.group-sizes': { c1: 2 } } });
    const chooser = page.locator('#pick-count');
    await expect.poll(() => page.evaluate(() => window.__picker.preferenceLoads)).toContain('picker.group-sizes');
    await expect(chooser).toHaveValue('1');
    await chooser.selectOption('3');
    await expect.poll(() => page.evaluate(() => window.__picker.preferenceSaves))
      .toEqual([['picker.group-sizes', { c0: 3, c1: 2 }]]);
    await page.locator('#class-select').selectOption({ label: '二班' });
    await expect(chooser).toHaveValue('2');
    await draw(page);
    await expect(page.locator('.picker-card .picker-name')).toHaveCount(2);
  });
});

// Desktop mode on the fake bridge, whose host keeps rounds and preferences in memory (or refuses
// every round with `refuse`) and notes every load and save in window.__picker.
async function openScripted(page, server, { rounds = {}, refuse = null, preferences = {} } = {}) {
  await openFakeBridge(page, server, {
    stored: STORED,
    revision: 1,
    arg: { rounds, refuse, preferences },
    extend(bridge, host, { rounds, refuse, preferences }) {
      window.__picker = { loads: [], saves: [], preferenceLoads: [], preferenceSaves: [] };
      bridge.loadPreference = async (key) => {
        window.__picker.preferenceLoads.push(key);
        return preferences[key] ?? null;
      };
      bridge.savePreference = async (key, value) => {
        window.__picker.preferenceSaves.push([key, structuredClone(value)]);
        preferences[key] = value;
        return {};
      };
      bridge.loadPickerRound = async (classId) => {
        window.__picker.loads.push(classId);
        return rounds[classId] ?? null;
      };
      bridge.savePickerRound = async (classId, round) => {
        window.__picker.saves.push([classId, structuredClone(round)]);
        if (refuse) throw new Error(refuse);
        rounds[classId] = round;
        return {};
      };
    },
  });
  await page.emulateMedia({ reducedMotion: 'reduce' });
}

async function draw(page) {
  await page.getByRole('button', { name: '随机点名' }).click();
  const result = page.getByRole('dialog', { name: '点名结果' });
  await expect(result).toBeVisible();
  return result.locator('.picker-name-text').first().textContent();
}
