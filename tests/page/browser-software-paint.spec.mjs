// How the page times and bounds its drawing where the window paints it in
// software (the root's data-paint="software"), beside the same steps in a
// browser, where nothing waits.
import { test, expect, openBoard, rosterDoc, markPaintedInSoftware } from './fixtures.mjs';
import { heldHeights, actionBar, recordAwardFrames } from './painted-in-software.mjs';

const LONG = '欧阳'.repeat(24);

async function openMarked(page, pageServer, paint, members) {
  if (paint) await markPaintedInSoftware(page);
  await openBoard(page, pageServer, { storage: rosterDoc({ 一班: members }, { muted: true }) });
}

// 甲, 乙 and 丙, with 甲 just awarded by its figure: its held frames are over
// and its effects run.
async function openWithEffectsRunning(page, pageServer, paint, { effectsRate = 1 } = {}) {
  await openMarked(page, pageServer, paint, [['甲', 3], ['乙', 12], ['丙', 7]]);
  if (effectsRate !== 1) await slowTimeline(page, effectsRate);
  await page.locator('#stage-content [data-scene-member="c0-m0"]').click();
  await page.waitForTimeout(300);
}

// Every animation of the page at `rate` of real time (the engine's own
// timeline, through the DevTools protocol): a test that must press while an
// award's effects still run then does not depend on how busy the machine is.
async function slowTimeline(page, rate) {
  const session = await page.context().newCDPSession(page);
  await session.send('Animation.enable');
  await session.send('Animation.setPlaybackRate', { playbackRate: rate });
}

// Two ways to award 乙 (12 points), and what its roster row and the notice then show.
const awards = [
  {
    what: 'a figure\'s award',
    award: (page) => page.locator('#stage-content [data-scene-member="c0-m1"]').click(),
    roster: '13',
    notice: '给 乙 +1 分',
  },
  {
    what: 'an award from the action bar to two members',
    prepare: async (page) => {
      await page.locator('#roster-list input[data-member="c0-m0"]').check();
      await page.locator('#roster-list input[data-member="c0-m1"]').check();
    },
    award: (page) => page.locator('#score-form button[data-points="3"]').click(),
    roster: '15',
    notice: '给 2 人各 +3 分',
  },
  {
    // More rows than a few: the roster's scores wait for the panels' frame.
    what: 'an award from the action bar to the whole class of six',
    members: [['甲', 3], ['乙', 12], ['丙', 1], ['丁', 2], ['戊', 4], ['己', 5]],
    prepare: (page) => page.locator('#select-all').check(),
    award: (page) => page.locator('#score-form button[data-points="1"]').click(),
    roster: '13',
    notice: '给 6 人各 +1 分',
    later: true,
  },
];

test.describe('an award, frame by frame', () => {
  for (const { what, members = [['甲', 3], ['乙', 12]], prepare, award, roster: newScore, notice: newNotice, later } of awards) {
    for (const paint of [undefined, 'software']) {
      test(`${what}, painted ${paint ? `in software: the stage${later ? ', then the panels with the roster\'s scores' : ' with the roster\'s score, then the panels'}, then the notice, then the effects move`
        : 'as usual: everything in the click\'s own frame'}`, async ({ page, pageServer }) => {
        await openMarked(page, pageServer, paint, members);
        await prepare?.(page);
        await page.evaluate(recordAwardFrames, { memberId: 'c0-m1', frames: 8 });
        await award(page);
        await expect.poll(() => page.evaluate(() => window.__awardFrames.length)).toBe(8);
        const frames = await page.evaluate(() => window.__awardFrames);
        const first = (test) => frames.findIndex(test);
        const roster = first((frame) => frame.roster === newScore);
        const notice = first((frame) => frame.notice.startsWith(newNotice));
        // Each frame is seen at its start, before the page's own frame callbacks.
        if (!paint) {
          expect([roster, notice]).toEqual([0, 0]);
          expect(frames.some((frame) => frame.paused)).toBe(false);
          return;
        }
        // The score in the stage's own frame (for a few rows; more wait for
        // the panels); the row's selection (the panels) in the frame after,
        // the notice in the one after that.
        expect(frames[0]).toMatchObject({ roster: later ? '12' : newScore, notice: '' });
        expect(roster).toBe(later ? 2 : 0);
        expect(first((frame) => frame.chosen)).toBe(prepare ? 0 : 2);
        expect(notice).toBe(3);
        // Paused in the stage's frame, where it stays until the notice is drawn.
        const held = frames.slice(1, notice + 1);
        expect(held.map((frame) => [frame.paused, frame.moved])).toEqual(held.map(() => [true, held[0].moved]));
        expect(frames.at(-1).paused).toBe(false);
        expect(frames.at(-1).moved).toBeGreaterThan(held[0].moved);
      });
    }
  }
});

test.describe('an award\'s motion, painted in software', () => {
  const themes = ['farm', 'balloon', 'sky', 'garden', 'race', 'town', 'ocean', 'rocket', 'music'];
  const idleMotion = ['twinkle', 'bob', 'butterfly-loop'];
  for (const mode of themes) {
    test(`${mode}: all of it waits in the held frames and then moves; idle motion never stops`, async ({ page, pageServer }) => {
      await markPaintedInSoftware(page);
      // 24 → 25 points: the figure grows a tier, so the upgrade's motion is there too.
      await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 24], ['乙', 9]] }, { muted: true, mode }) });
      const states = () => page.evaluate(() => document.querySelector('#stage-content [data-scene-member="c0-m0"]')
        .closest('.plot').getAnimations({ subtree: true }).map((animation) => [animation.animationName, animation.playState]));
      const held = await page.evaluate(() => new Promise((done) => {
        const figure = document.querySelector('#stage-content [data-scene-member="c0-m0"]');
        addEventListener('click', () => requestAnimationFrame(() => done(figure.closest('.plot')
          .getAnimations({ subtree: true }).map((animation) => [animation.animationName, animation.playState]))),
        { capture: true, once: true });
        figure.click();
      }));
      const award = held.filter(([name]) => !idleMotion.includes(name));
      expect(award.length).toBeGreaterThan(1);
      expect(award.filter(([, state]) => state !== 'paused')).toEqual([]);
      expect(held.filter(([name, state]) => idleMotion.includes(name) && state !== 'running')).toEqual([]);
      await expect.poll(async () => (await states()).filter(([, state]) => state === 'paused')).toEqual([]);
    });
  }
});

test.describe('the action bar\'s height', () => {
  for (const paint of [undefined, 'software']) {
    test(`painted ${paint ? 'in software: held at its content\'s height, let go for a name that wraps' : 'as usual: never held'}`,
      async ({ page, pageServer }) => {
        await page.setViewportSize({ width: 900, height: 760 });
        await openMarked(page, pageServer, paint, [['甲', 3], [LONG, 12]]);
        const check = async (held, what) => {
          const contain = held ? 'size layout' : 'none';
          await expect.poll(async () => (await page.evaluate(heldHeights, actionBar)).contain, what).toBe(contain);
          const { heights: [shown, free] } = await page.evaluate(heldHeights, actionBar);
          expect(shown, what).toBe(free);
          return shown;
        };
        const oneLine = await check(Boolean(paint), 'after the start');
        // By a figure (the held frames) and by the roster (a plain render).
        await page.locator('#stage-content [data-scene-member="c0-m1"]').click();
        await expect(page.locator('#selection-title')).toHaveText(LONG);
        expect(await check(Boolean(paint), 'with the long name')).toBeGreaterThan(oneLine + 10);
        await page.locator('#roster-list input[data-member="c0-m0"]').check();
        await page.locator('#roster-list input[data-member="c0-m1"]').uncheck();
        await expect(page.locator('#selection-title')).toHaveText('甲');
        expect(await check(Boolean(paint), 'with the short name again')).toBe(oneLine);
        // A new width measures it again.
        await page.setViewportSize({ width: 1280, height: 760 });
        await check(Boolean(paint), 'at a new width');
      });
  }
});

test.describe('two awards within the held frames', () => {
  test('painted in software, the first one\'s effects, taken off by the second, stay off', async ({ page, pageServer }) => {
    await markPaintedInSoftware(page);
    await openBoard(page, pageServer, { storage: rosterDoc({ 一班: [['甲', 3], ['乙', 12]] }, { muted: true, mode: 'balloon' }) });
    const figure = (id) => `#stage-content [data-scene-member="${id}"]`;
    // The second click comes in the frame after the first, while its effects are held.
    await page.evaluate(([first, second]) => new Promise((done) => {
      document.querySelector(first).click();
      requestAnimationFrame(() => {
        document.querySelector(second).click();
        let frames = 0;
        const wait = () => (++frames < 8 ? requestAnimationFrame(wait) : done());
        requestAnimationFrame(wait);
      });
    }), [figure('c0-m0'), figure('c0-m1')]);
    // Effects by their state; on a busy machine the second award's may have run
    // to their end by now, and finished is as good as running for them.
    const effects = (id) => page.evaluate((selector) => document.querySelector(selector).closest('.plot')
      .getAnimations({ subtree: true }).filter((animation) => animation.animationName !== 'bob')
      .map((animation) => `${animation.animationName} ${animation.playState}`), figure(id));
    expect(await effects('c0-m0')).toEqual([]);
    expect(await effects('c0-m1')).toContainEqual(expect.stringMatching(/^inflate-balloon (running|finished)$/));
  });
});

test.describe('the selection mark a figure\'s click moves', () => {
  for (const paint of [undefined, 'software']) {
    test(`painted ${paint ? 'in software: the plot that loses it keeps it until the effects move'
      : 'as usual: it moves in the click\'s own frame'}`, async ({ page, pageServer }) => {
      await openWithEffectsRunning(page, pageServer, paint);
      await expect(page.locator('.plot.active [data-scene-member]')).toHaveAttribute('data-scene-member', 'c0-m0');
      const frames = await page.evaluate(() => new Promise((done) => {
        const record = [];
        addEventListener('click', () => {
          const look = () => {
            const points = document.querySelector('.character[data-scene-member="c0-m2"]').closest('.plot')
              .querySelector('.float-points');
            record.push({
              marked: [...document.querySelectorAll('.plot.active [data-scene-member]')].map((figure) => figure.dataset.sceneMember),
              paused: points?.getAnimations()[0]?.playState === 'paused',
            });
            if (record.length < 8) requestAnimationFrame(look);
            else done(record);
          };
          requestAnimationFrame(look);
        }, { capture: true, once: true });
        document.querySelector('#stage-content [data-scene-member="c0-m2"]').click();
      }));
      // Each frame is seen at its start, before the page's own frame callbacks.
      const moved = frames.findIndex((frame) => frame.marked.length === 1);
      if (!paint) {
        expect(moved).toBe(0);
      } else {
        expect(frames[0].marked).toEqual(['c0-m0', 'c0-m2']);
        // The frame whose callbacks let the effects move takes the old mark off too.
        expect(frames[moved - 1].paused).toBe(true);
        expect(frames[moved].paused).toBe(false);
      }
      expect(frames.at(-1).marked).toEqual(['c0-m2']);
    });
  }
});

test.describe('the last award\'s effects when a figure\'s click comes within them', () => {
  for (const paint of [undefined, 'software']) {
    test(`painted ${paint ? 'in software: they stand still until the new effects move, then go'
      : 'as usual: they go in the click\'s own frame'}`, async ({ page, pageServer }) => {
      await openWithEffectsRunning(page, pageServer, paint);
      const figure = (id) => `#stage-content [data-scene-member="${id}"]`;
      // Each frame at its start: 甲's overlays and its watering can's motion, and whether 丙's effects wait.
      const frames = await page.evaluate(([first, second]) => new Promise((done) => {
        const record = [];
        const plot = (selector) => document.querySelector(selector).closest('.plot');
        addEventListener('click', () => {
          const look = () => {
            const can = plot(first).querySelector('.watering-can')?.getAnimations()[0];
            const points = plot(second).querySelector('.float-points')?.getAnimations()[0];
            record.push({
              overlays: plot(first).querySelectorAll('.score-gesture, .float-points').length,
              scored: plot(first).classList.contains('scored'),
              can: can && { rate: can.playbackRate, time: can.currentTime },
              waiting: points?.playState === 'paused',
            });
            if (record.length < 8) requestAnimationFrame(look);
            else done(record);
          };
          requestAnimationFrame(look);
        }, { capture: true, once: true });
        document.querySelector(second).click();
      }), [figure('c0-m0'), figure('c0-m2')]);
      const gone = frames.findIndex((frame) => frame.overlays === 0);
      if (!paint) {
        expect(gone).toBe(0);
      } else {
        const held = frames.slice(0, gone);
        expect(held.length).toBeGreaterThan(0);
        // Shown as the last frame drew them, not moving.
        expect(held.map((frame) => [frame.overlays, frame.scored, frame.can.rate, frame.can.time]))
          .toEqual(held.map(() => [2, true, 0, held[0].can.time]));
        // They go in the frame whose callbacks let the new effects move.
        expect(frames[gone - 1].waiting).toBe(true);
        expect(frames[gone].waiting).toBe(false);
      }
      expect(frames.at(-1)).toMatchObject({ overlays: 0, scored: false });

      // 甲 awarded again: its effects move as any award's do.
      await page.waitForTimeout(300);
      await page.locator(figure('c0-m0')).click();
      await page.waitForTimeout(300);
      const can = await page.locator('#stage-content .plot:has([data-scene-member="c0-m0"]) .watering-can').evaluate((element) => {
        const [animation] = element.getAnimations();
        return { rate: animation.playbackRate, state: animation.playState, time: animation.currentTime };
      });
      expect(can).toMatchObject({ rate: 1, state: 'running' });
      expect(can.time).toBeGreaterThan(0);
    });
  }
});

test.describe('a press on a figure while the last award\'s effects run', () => {
  for (const paint of [undefined, 'software']) {
    test(`painted ${paint ? 'in software: they stand still while pressed, move on after a press that awards nothing'
      : 'as usual: they move on'}`, async ({ page, pageServer }) => {
      // The watering can runs 1.1 s of the 2 s its award's effects stay; slowed,
      // it still runs when the press comes on a busy machine.
      await openWithEffectsRunning(page, pageServer, paint, { effectsRate: 0.2 });
      // 甲's watering can over two frames.
      const can = () => page.evaluate(() => new Promise((done) => {
        const [animation] = document.querySelector('#stage-content .plot:has([data-scene-member="c0-m0"]) .watering-can')
          .getAnimations();
        const first = animation.currentTime;
        requestAnimationFrame(() => requestAnimationFrame(() => done({
          rate: animation.playbackRate, moved: animation.currentTime !== first,
        })));
      }));
      const box = await page.locator('#stage-content [data-scene-member="c0-m2"]').boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 3);
      await page.mouse.down();
      expect(await can()).toEqual(paint ? { rate: 0, moved: false } : { rate: 1, moved: true });
      // Released away from the figure: no award, and the effects go on.
      await page.mouse.move(5, 5);
      await page.mouse.up();
      await expect.poll(can).toEqual({ rate: 1, moved: true });
      await expect(page.locator('#stage-content [data-scene-member="c0-m2"] .nameplate b')).toHaveText('7');

      // A press that awards: from the press on, the can stands still until it is taken off.
      // Each look notes whether the click had come yet: on a busy machine a frame
      // may run between the press and the release, and that frame is not the click's.
      await page.evaluate(() => {
        window.__canTimes = [];
        window.__clicked = false;
        addEventListener('click', () => (window.__clicked = true), { capture: true, once: true });
        addEventListener('pointerdown', () => {
          const look = () => {
            const animation = document.querySelector('#stage-content .plot:has([data-scene-member="c0-m0"]) .watering-can')
              ?.getAnimations()[0];
            if (!animation) return;
            window.__can = animation;
            window.__canTimes.push({ time: animation.currentTime, afterClick: window.__clicked });
            requestAnimationFrame(look);
          };
          look();
        }, { capture: true, once: true });
      });
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 3);
      await expect(page.locator('#stage-content [data-scene-member="c0-m2"] .nameplate b')).toHaveText('8');
      await expect.poll(() => page.evaluate(() => document.querySelectorAll(
        '#stage-content .plot:has([data-scene-member="c0-m0"]) .watering-can').length)).toBe(0);
      const looks = await page.evaluate(() => window.__canTimes);
      expect(looks[0]).toEqual({ time: expect.any(Number), afterClick: false });
      if (paint) expect(new Set(looks.map((look) => look.time)).size, JSON.stringify(looks)).toBe(1);
      // Taken off in the click's own frame: no frame after the click still shows it.
      else expect(looks.filter((look) => look.afterClick)).toEqual([]);
      // Stopped through the engine's object, it is let go with its timeline once taken off.
      expect(await page.evaluate(() => window.__can.timeline === null)).toBe(Boolean(paint));

      // 丙 clicked again while its own effects run: the new ones move.
      await page.waitForTimeout(300);
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 3);
      await expect(page.locator('#stage-content [data-scene-member="c0-m2"] .nameplate b')).toHaveText('9');
      await page.waitForTimeout(300);
      const again = await page.locator('#stage-content .plot:has([data-scene-member="c0-m2"]) .watering-can')
        .evaluate((element) => element.getAnimations().map((animation) => [animation.playbackRate, animation.playState]));
      expect(again).toEqual([[1, 'running']]);
    });
  }
});
