// The random picker on the board in browser mode: the control, the light over
// the figures, the result over the stage with its selection for the award
// buttons, group draws, skip and restart, the round kept across a reload, the
// R key while projecting, and the muted and reduced-motion paths.
import {
  test, expect, openBoard, rosterDoc, numberedMembers, inApp,
} from './fixtures.mjs';

const PICKER_KEY = 'quilvane-picker-v1';
const four = rosterDoc({ 一班: [['甲', 1], ['乙', 2], ['丙', 3], ['丁', 4]] });
const five = rosterDoc({ 一班: [['甲', 1], ['乙', 2], ['丙', 3], ['丁', 4], ['戊', 5]], 二班: [['子', 0]] });

test.describe('random picker', () => {
  test('a draw lights the figures, shows the name large and selects the member for the award buttons', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: five });
    await watchLight(page);
    const pickButton = page.getByRole('button', { name: '随机点名' });
    await pickButton.click();
    const result = page.getByRole('dialog', { name: '点名结果' });
    await expect(result).toBeVisible({ timeout: 4000 });
    const name = await result.locator('.picker-name-text').textContent();
    expect(['甲', '乙', '丙', '丁', '戊']).toContain(name);
    await expect(page.locator('#picker-live')).toHaveText(`点名：${name}`);
    await expect(result.getByText('本轮已点 1 / 5')).toBeVisible();
    await expect(page.locator('#selection-title')).toHaveText(name);

    // The light hopped over several figures, slowing down, and stopped on the drawn one.
    const steps = await page.evaluate(() => window.__light);
    expect(steps.length).toBeGreaterThanOrEqual(8);
    expect(steps.at(-1).id).toBe(await memberId(page, name));
    const span = steps.at(-1).at - steps[0].at;
    expect(span).toBeGreaterThan(1000);
    expect(span).toBeLessThan(2200);
    expect(steps.at(-1).at - steps.at(-2).at).toBeGreaterThan(steps[1].at - steps[0].at);
    await expect(page.locator(`.character.picker-lit[data-scene-member="${await memberId(page, name)}"]`)).toHaveCount(1);
    // The card stands in the stage head, clear of the lit figure, and has the focus.
    const clear = await page.evaluate(() => {
      const card = document.querySelector('.picker-card').getBoundingClientRect();
      const lit = document.querySelector('.character.picker-lit').getBoundingClientRect();
      return card.bottom <= lit.top || lit.bottom <= card.top || card.right <= lit.left || lit.right <= card.left;
    });
    expect(clear).toBe(true);
    await expect(result).toBeFocused();

    // +3 goes to the drawn member at once; the record entry of the draw came first.
    await page.getByRole('button', { name: '+3' }).click();
    await expect(page.locator('#toast-text')).toContainText(`给 ${name} +3 分`);
    const round = (await stored(page)).c0;
    expect(round.picked).toEqual([await memberId(page, name)]);
    expect(round.remaining).toHaveLength(4);

    await result.getByRole('button', { name: '关闭' }).click();
    await expect(result).toBeHidden();
    await expect(pickButton).toBeFocused();
  });

  test('everyone once before anyone twice, and the round outlives a reload', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: five });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const seen = [];
    for (let i = 0; i < 3; i += 1) seen.push(await drawOnce(page));
    await page.reload();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await expect(page.locator('#title')).not.toBeEmpty();
    for (let i = 0; i < 2; i += 1) seen.push(await drawOnce(page));
    expect([...seen].sort()).toEqual(['丁', '丙', '乙', '戊', '甲']);
    // The sixth draw opens a new round.
    const sixth = await drawOnce(page);
    expect(['甲', '乙', '丙', '丁', '戊']).toContain(sixth);
    await expect(page.getByText('本轮已点 1 / 5')).toBeVisible();
    // Each class keeps its own round, and the roster document knows nothing of it.
    const rounds = await stored(page);
    expect(Object.keys(rounds)).toEqual(['c0']);
    const roster = await page.evaluate(() => localStorage.getItem('quilvane-v1'));
    expect(roster ?? '').not.toContain('picked');
  });

  test('a broken stored round is passed over and a fresh one begins', async ({ page, pageServer }) => {
    await page.addInitScript((key) => {
      if (!sessionStorage.getItem('__picker')) {
        sessionStorage.setItem('__picker', '1');
        localStorage.setItem(key, JSON.stringify({ c0: { remaining: ['c0-m0', 'c0-m0'], picked: [] } }));
      }
    }, PICKER_KEY);
    await openBoard(page, pageServer, { storage: five });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await drawOnce(page);
    const round = (await stored(page)).c0;
    expect(round.picked).toHaveLength(1);
    expect([...round.remaining, ...round.picked].sort()).toEqual(['c0-m0', 'c0-m1', 'c0-m2', 'c0-m3', 'c0-m4']);
  });

  test('a group draw selects every member drawn; skip puts one back and draws another', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: four });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.getByRole('combobox', { name: '点名人数' }).selectOption('3');
    await page.getByRole('button', { name: '随机点名' }).click();
    const result = page.getByRole('dialog', { name: '点名结果' });
    const names = await result.locator('.picker-name-text').allTextContents();
    expect(new Set(names).size).toBe(3);
    await expect(page.locator('#selection-title')).toHaveText('已选 3 人');
    await expect(page.locator('#picker-live')).toHaveText(`点名 3 人：${names.join('、')}`);
    await expect(page.locator('.character.picker-lit')).toHaveCount(3);

    const absent = names[1];
    await result.getByRole('button', { name: `跳过 ${absent}（缺席，放回本轮）` }).click();
    const after = await result.locator('.picker-name-text').allTextContents();
    expect(after).toHaveLength(3);
    expect(after).not.toContain(absent);
    expect(after[0]).toBe(names[0]);
    expect(after[2]).toBe(names[2]);
    await expect(result.locator('.picker-note')).toHaveText(`${absent} 已放回本轮`);
    // The one left in the round replaced the absent member, who is now due in it.
    const round = (await stored(page)).c0;
    expect(round.remaining).toEqual([await memberId(page, absent)]);
    expect(round.picked).toHaveLength(3);
    await expect(page.locator('#selection-title')).toHaveText('已选 3 人');

    // With only the absent member left, nobody replaces them.
    const replaced = after[1];
    await result.getByRole('button', { name: `跳过 ${replaced}（缺席，放回本轮）` }).click();
    await expect(result.locator('.picker-note')).toHaveText(`${replaced} 已放回本轮，本轮没有其他待点名的成员`);
    await expect(result.locator('.picker-name-text')).toHaveCount(2);

    await result.getByRole('button', { name: '重新开始' }).click();
    await expect(result).toBeHidden();
    await expect(page.locator('#picker-live')).toHaveText('已重新开始本轮点名');
    const fresh = (await stored(page)).c0;
    expect(fresh.picked).toEqual([]);
    expect(fresh.remaining).toHaveLength(4);
  });

  test('the draw turns the stage to the page that holds the member', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 大班: numberedMembers(120) }) });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    // Keep only member 101 due, so the draw must land on page 3.
    await page.evaluate((key) => {
      const ids = Array.from({ length: 120 }, (_, i) => `c0-m${i}`);
      localStorage.setItem(key, JSON.stringify({ c0: { remaining: ['c0-m100'], picked: ids.filter((id) => id !== 'c0-m100') } }));
    }, PICKER_KEY);
    await page.reload();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await expect(page.locator('#title')).not.toBeEmpty();
    await expect(page.locator('#pagination span')).toHaveText('1 / 3');
    expect(await drawOnce(page)).toBe('成员101');
    await expect(page.locator('#pagination span')).toHaveText('3 / 3');
    await expect(page.locator('.character.picker-lit')).toHaveAttribute('data-scene-member', 'c0-m100');
  });

  test('R draws while projecting, not in a field and not in the workspace', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: five });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const result = page.getByRole('dialog', { name: '点名结果' });
    await page.keyboard.press('r');
    await expect(result).toBeHidden();

    await page.locator('#project').click();
    await expect(page.locator('body')).toHaveClass(/projecting/);
    await page.keyboard.press('r');
    await expect(result).toBeVisible();
    await expect(page.getByText('本轮已点 1 / 5')).toBeVisible();
    await page.keyboard.press('R');
    await expect(page.getByText('本轮已点 2 / 5')).toBeVisible();

    // Typing an r into the custom amount draws nobody.
    await page.getByRole('button', { name: '+1' }).click();
    await page.locator('#custom').focus();
    await page.keyboard.press('r');
    await expect(page.getByText('本轮已点 2 / 5')).toBeVisible();
    await page.waitForTimeout(200);
    expect((await stored(page)).c0.picked).toHaveLength(2);
  });

  test('the keyboard reaches the control and the result, and the result is read out', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: five });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.locator('#stage-count').evaluate(() => {}); // the footer is drawn
    await page.getByRole('button', { name: '随机点名' }).focus();
    await page.keyboard.press('Enter');
    const result = page.getByRole('dialog', { name: '点名结果' });
    await expect(result).toBeVisible();
    await expect(page.locator('#picker-live')).toHaveAttribute('aria-live', 'polite');
    // The focus went into the card; Tab goes on through its buttons.
    await expect(result).toBeFocused();
    const order = [];
    for (let i = 0; i < 3; i += 1) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.getAttribute('aria-label') ?? document.activeElement.textContent));
    }
    expect(order).toEqual(['重新开始', '关闭', expect.stringMatching(/^跳过 /)]);
    await result.getByRole('button', { name: '关闭' }).focus();
    await page.keyboard.press('Escape');
    await expect(result).toBeHidden();
    await expect(page.getByRole('button', { name: '随机点名' })).toBeFocused();
  });

  test('reduced motion: the result at once, with no light running over the figures', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: five });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await watchLight(page);
    const shownAtOnce = await page.evaluate(() => {
      document.getElementById('pick').click();
      return !document.querySelector('.picker-card').hidden;
    });
    expect(shownAtOnce).toBe(true);
    const steps = await page.evaluate(() => window.__light);
    expect(steps).toHaveLength(1); // only the stop
  });

  test('muted: a draw makes no audio context; unmuted, it schedules a tick per hop and the chime', async ({ page, pageServer }) => {
    await page.addInitScript(countAudio);
    await openBoard(page, pageServer, { storage: { ...five, muted: true } });
    await page.getByRole('button', { name: '随机点名' }).click();
    await expect(page.getByRole('dialog', { name: '点名结果' })).toBeVisible({ timeout: 4000 });
    expect(await page.evaluate(() => window.__sound)).toEqual({ contexts: 0, oscillators: 0 });

    await page.getByRole('button', { name: '开启声音' }).click();
    await watchLight(page);
    await page.getByRole('button', { name: '随机点名' }).click();
    await expect(page.getByText('本轮已点 2 / 5')).toBeVisible({ timeout: 4000 });
    const hops = (await page.evaluate(() => window.__light)).length;
    // The schedule's steps: every hop but the stop ticks, the stop chimes twice.
    expect(await page.evaluate(() => window.__sound)).toEqual({ contexts: 1, oscillators: hops - 1 + 2 });
    // Once the chime has died away the context sleeps until the next draw.
    await expect.poll(() => page.evaluate(() => window.__contexts[0].state), { timeout: 4000 }).toBe('suspended');
  });

  test('every draw goes into the class record as entries of kind "pick", shown as today\'s picks', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: five });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await inApp(page, (app) => { window.__entries = []; app.onPick((entries) => window.__entries.push(...entries)); });
    await page.getByRole('combobox', { name: '点名人数' }).selectOption('2');
    await page.getByRole('button', { name: '随机点名' }).click();
    const names = await page.locator('.picker-name-text').allTextContents();
    const entries = await page.evaluate(() => window.__entries);
    expect(entries.map((entry) => entry.memberName)).toEqual(names);
    for (const entry of entries) {
      expect(entry).toEqual({
        id: expect.stringMatching(/^[0-9a-f-]{36}$/), time: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3})?[+-]\d\d:\d\d$/),
        classId: 'c0', className: '一班', memberId: expect.stringMatching(/^c0-m\d$/), memberName: expect.any(String),
        amount: 0, kind: 'pick', reason: '',
      });
    }
    // The record view counts today's picks; a group of two is two picks.
    await page.getByRole('dialog', { name: '点名结果' }).getByRole('button', { name: '关闭' }).click();
    await page.getByRole('button', { name: '课堂记录' }).click();
    await expect(page.locator('.record-picks b')).toHaveText('2 次');
    // A draw from the record view (still two at a time) counts there at once.
    await page.getByRole('button', { name: '随机点名' }).click();
    await expect(page.locator('.record-picks b')).toHaveText('4 次');
    // Kept with the record under its own key, so it outlives a reload.
    await page.reload();
    await page.getByRole('button', { name: '课堂记录' }).click();
    await expect(page.locator('.record-picks b')).toHaveText('4 次');
  });

  test('a member who joins takes part in the current round; a class switch closes the result', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: five });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await drawOnce(page);
    await page.getByRole('button', { name: '＋ 录入' }).click();
    await page.locator('#names').fill('己');
    await page.getByRole('button', { name: '加入名单' }).click();
    await drawOnce(page);
    await expect(page.getByText('本轮已点 2 / 6')).toBeVisible();
    await page.locator('#class-select').selectOption({ label: '二班' });
    await expect(page.getByRole('dialog', { name: '点名结果' })).toBeHidden();
    expect(await drawOnce(page)).toBe('子');
  });

  test('each class keeps its group size across a reload', async ({ page, pageServer }) => {
    const classes = rosterDoc({ 一班: numberedMembers(6), 二班: numberedMembers(6), 三班: numberedMembers(6) });
    await openBoard(page, pageServer, { storage: classes });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const chooser = page.locator('#pick-count');
    const inClass = (label) => page.locator('#class-select').selectOption({ label });
    await chooser.selectOption('3');
    await inClass('二班');
    await expect(chooser).toHaveValue('1');
    await chooser.selectOption('5');
    await inClass('三班');
    await chooser.selectOption('4');
    await chooser.selectOption('1');
    await inClass('一班');
    await expect(chooser).toHaveValue('3');

    await page.reload();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await expect(page.locator('#title')).not.toBeEmpty();
    await expect(chooser).toHaveValue('3');
    await page.getByRole('button', { name: '随机点名' }).click();
    await expect(page.locator('.picker-card .picker-name')).toHaveCount(3);
    for (const [label, size] of [['二班', '5'], ['三班', '1'], ['一班', '3']]) {
      await inClass(label);
      await expect(chooser, label).toHaveValue(size);
    }
    // One preference beside the record's, naming only the sizes other than 1.
    const preferences = await page.evaluate(() => JSON.parse(localStorage.getItem('quilvane-preferences-v1')));
    expect(preferences['picker.group-sizes']).toEqual({ c0: 3, c1: 5 });
  });

  test('a stored group size the chooser does not offer counts as 1', async ({ page, pageServer }) => {
    await page.addInitScript(() => localStorage.setItem('quilvane-preferences-v1', JSON.stringify({
      'picker.group-sizes': { c0: 11, c1: '2' },
    })));
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: numberedMembers(3), 二班: numberedMembers(3) }) });
    await expect(page.locator('#pick-count')).toHaveValue('1');
    await page.locator('#class-select').selectOption({ label: '二班' });
    await expect(page.locator('#pick-count')).toHaveValue('1');
  });

  test('projecting, Escape closes the result first and the next Escape leaves projection', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: five });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const result = page.getByRole('dialog', { name: '点名结果' });
    const body = page.locator('body');
    const pickButton = page.getByRole('button', { name: '随机点名' });
    await page.locator('#project').click();
    await expect(body).toHaveClass(/projecting/);
    // With the focus in the card (where the draw puts it), and with it nowhere.
    for (const where of ['in the card', 'on the page']) {
      await page.keyboard.press('r');
      await expect(result, where).toBeFocused();
      if (where === 'on the page') await page.evaluate(() => document.activeElement.blur());
      await page.keyboard.press('Escape');
      await expect(result, where).toBeHidden();
      await expect(body, where).toHaveClass(/projecting/);
      await expect(pickButton, where).toBeFocused();
    }
    await page.keyboard.press('Escape');
    await expect(body).not.toHaveClass(/projecting/);
  });
});

test('a browser storage that refuses the round keeps the draw on the page and says so', async ({ page, pageServer }) => {
  await openBoard(page, pageServer, { storage: five, refuse: 'full' });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const first = await drawOnce(page);
  await expect(page.locator('#toast-text')).toHaveText(/^点名轮次未保存：/);
  // Still one round on the page: the second draw is someone else.
  expect(await drawOnce(page)).not.toBe(first);
  await expect(page.getByText('本轮已点 2 / 5')).toBeVisible();
});

test('a class switch during the run ends it without a result; the next press draws from the new class', async ({ page, pageServer }) => {
  await openBoard(page, pageServer, { storage: five });
  await page.getByRole('button', { name: '随机点名' }).click();
  await page.locator('#class-select').selectOption({ label: '二班' });
  await page.waitForTimeout(1800);
  const result = page.getByRole('dialog', { name: '点名结果' });
  await expect(result).toBeHidden();
  await expect(page.locator('.picker-lit')).toHaveCount(0);
  await page.getByRole('button', { name: '随机点名' }).click();
  await expect(result).toBeVisible({ timeout: 4000 });
  await expect(result.locator('.picker-name-text')).toHaveText('子');
});

// Records every move of the light: [{ at, id }] while it hops and at its stop.
async function watchLight(page) {
  await page.evaluate(() => {
    window.__light = [];
    const content = document.getElementById('stage-content');
    new MutationObserver((changes) => {
      for (const change of changes) {
        if (change.target.classList.contains('picker-lit') && !change.oldValue?.includes('picker-lit')) {
          window.__light.push({ at: performance.now(), id: change.target.dataset.sceneMember });
        }
      }
    }).observe(content, { subtree: true, attributes: true, attributeFilter: ['class'], attributeOldValue: true });
  });
}

// One single draw with the result shown at once (reduced motion); gives the name.
async function drawOnce(page) {
  await page.getByRole('button', { name: '随机点名' }).click();
  const result = page.getByRole('dialog', { name: '点名结果' });
  await expect(result).toBeVisible();
  return result.locator('.picker-name-text').first().textContent();
}

async function stored(page) {
  return JSON.parse(await page.evaluate((key) => localStorage.getItem(key), PICKER_KEY));
}

async function memberId(page, name) {
  return page.evaluate(async (wanted) => {
    const app = await import('/app.js');
    return app.activeClass().members.find((member) => member.name === wanted).id;
  }, name);
}

// Counts contexts and oscillators the page makes, keeping the platform's own behaviour.
function countAudio() {
  window.__sound = { contexts: 0, oscillators: 0 };
  window.__contexts = [];
  const Platform = window.AudioContext;
  window.AudioContext = class extends Platform {
    constructor(...args) {
      super(...args);
      window.__sound.contexts += 1;
      window.__contexts.push(this);
    }
    createOscillator() {
      window.__sound.oscillators += 1;
      return super.createOscillator();
    }
  };
}
