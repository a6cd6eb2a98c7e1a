// The stage in browser mode: the scene and leaderboard DOM, pages of 50 and the
// compact variant, medals, figures and theme objects, award overlays and their
// removal, clicks on the stage and the sky swipe.
import { test, expect, openBoard, inApp, rosterDoc, numberedMembers, markPaintedInSoftware } from './fixtures.mjs';

const allThemes = ['farm', 'balloon', 'sky', 'garden', 'race', 'town', 'ocean', 'rocket', 'music'];

test.describe('scene view', () => {
  test('plots carry the member\'s colour, lift, stage class, scale and label', async ({ page, pageServer }) => {
    // Ten members so that index 9 shows the hue wrapping (9 x 43 = 387 -> 27).
    const scores = [0, 10, 25, 35, 60, 1, 2, 3, 4, 5];
    await openClass(page, pageServer, scores);
    const plots = page.locator('.scene-grid > .plot');
    await expect(plots).toHaveCount(10);
    const read = await plots.evaluateAll((elements) => elements.map((plot) => ({
      lift: plot.querySelector('.figure').style.getPropertyValue('--lift'),
      impact: plot.querySelector('.sprite').style.getPropertyValue('--impact'),
      figure: plot.querySelector('.character > .figure').className,
      growth: plot.querySelector('.sprite').style.getPropertyValue('--growth'),
      leaves: plot.querySelectorAll('.sprite > i.leaf').length,
      label: plot.querySelector('.character').getAttribute('aria-label'),
      member: plot.querySelector('.character').dataset.sceneMember,
    })));
    expect(read.slice(0, 5).map((plot) => plot.lift)).toEqual(['0px', '6.2px', '15.5px', '21.7px', '21.7px']);
    expect(read.slice(0, 3).map((plot) => plot.figure)).toEqual(['figure tier-0', 'figure tier-1', 'figure tier-2']);
    expect(read[0].growth).toBe('0.78');
    expect(read[2].growth).toBe('0.9675');
    expect(read.every((plot) => plot.impact === '' && plot.leaves === 7)).toBe(true);
    expect(read[1]).toMatchObject({ label: '成员2，10 分，点击浇水加 1 分', member: 'c0-m1' });

    // The themes painted in the member's colour take it from the sprite.
    for (const mode of ['balloon', 'race']) {
      await chooseTheme(page, mode);
      const painted = await page.locator('.scene-grid > .plot').evaluateAll((elements, mode) => elements.map((plot) => ({
        hue: plot.querySelector('.sprite').style.getPropertyValue('--hue'),
        paint: getComputedStyle(plot.querySelector(mode === 'balloon' ? '.balloon-body' : '.race-car')).backgroundImage,
      })), mode);
      expect(painted.map((plot) => plot.hue)).toEqual(['0', '43', '86', '129', '172', '215', '258', '301', '344', '27']);
      expect(new Set(painted.map((plot) => plot.paint)).size).toBe(10);
    }
  });

  test('each theme fills the sprite with its own figure or object and values', async ({ page, pageServer }) => {
    await openClass(page, pageServer, [10]);
    const cases = [
      { mode: 'farm', growth: String(0.78 + 6 / 65), children: ['leaf leaf-0', 'leaf leaf-1', 'leaf leaf-2', 'leaf leaf-3', 'leaf leaf-4', 'leaf leaf-5', 'leaf leaf-6'] },
      { mode: 'balloon', growth: String(10 / 100 + 0.82), children: ['balloon-body', 'balloon-string'] },
      { mode: 'sky', growth: String(10 / 100 + 0.82), children: ['star-shape', 'star-aura'] },
      { mode: 'garden', object: ['flower-stem', 'flower-head', 'butterfly'], values: { '--bloom': String(10 / 26) } },
      { mode: 'race', object: ['race-track', 'race-car'], values: { '--distance': `${460 / 30}px`, '--previous-distance': `${460 / 30}px` } },
      { mode: 'town', object: ['town-base', 'town-floor', 'town-upper', 'town-roof'], values: {} },
      { mode: 'ocean', object: ['coral', 'shell', 'fish'], values: {} },
      { mode: 'rocket', object: ['launch-pad', 'rocket-body', 'rocket-flame', 'rocket-cloud'], values: { '--altitude': '5.5px' } },
      { mode: 'music', object: ['music-lid', 'music-case', 'music-key', 'music-key', 'music-key', 'music-key', 'music-key'], values: {} },
    ];
    for (const expected of cases) {
      await chooseTheme(page, expected.mode);
      const sprite = await page.locator('.sprite').evaluate((element) => {
        const object = element.querySelector('.theme-object');
        return {
          className: element.className,
          growth: element.style.getPropertyValue('--growth'),
          children: [...element.children].map((child) => child.className),
          object: object && {
            className: object.className,
            hidden: object.getAttribute('aria-hidden'),
            children: [...object.children].map((child) => child.className),
            style: object.getAttribute('style') ?? '',
          },
        };
      });
      if (expected.children) {
        expect(sprite, expected.mode).toMatchObject({ className: 'sprite', growth: expected.growth, children: expected.children });
        continue;
      }
      expect(sprite.className, expected.mode).toBe('sprite theme-sprite');
      expect(sprite.object, expected.mode).toMatchObject({
        className: `theme-object object-${expected.mode}`, hidden: 'true', children: expected.object,
      });
      for (const [name, value] of Object.entries(expected.values)) {
        expect(sprite.object.style, `${expected.mode} ${name}`).toContain(`${name}: ${value}`);
      }
    }
    // The parts inside the garden head and the race car, in their order.
    await chooseTheme(page, 'garden');
    await expect(page.locator('.flower-head > .petal')).toHaveCount(8);
    expect(await page.locator('.petal').evaluateAll((petals) => petals.map((p) => p.style.getPropertyValue('--petal-angle'))))
      .toEqual(['0deg', '45deg', '90deg', '135deg', '180deg', '225deg', '270deg', '315deg']);
    // The butterfly's glyph is the style sheet's, so it is no text of the figure's name.
    await expect(page.locator('.butterfly')).toHaveText('');
    expect(await page.locator('.butterfly').evaluate((element) => getComputedStyle(element, '::before').content)).toBe('"ʚɞ"');
    await chooseTheme(page, 'race');
    expect(await page.locator('.race-car > i').evaluateAll((parts) => parts.map((p) => p.className)))
      .toEqual(['car-canopy', 'wheel wheel-back', 'wheel wheel-front', 'nitro']);
    await chooseTheme(page, 'music');
    expect(await page.locator('.music-key').evaluateAll((keys) => keys.map((k) => k.style.getPropertyValue('--key-index'))))
      .toEqual(['0', '1', '2', '3', '4']);
  });

  test('medals follow shared places; nobody gets one at 0 points', async ({ page, pageServer }) => {
    await openClass(page, pageServer, [9, 5, 9, 0]);
    const medals = () => page.locator('.plot').evaluateAll((plots) => plots.map((plot) => {
      const medal = plot.querySelector('.nameplate > .medal');
      return medal ? `${medal.className} ${medal.textContent}` : null;
    }));
    expect(await medals()).toEqual(['medal medal-1 ♛', 'medal medal-3 ◆', 'medal medal-1 ♛', null]);
    await expect(page.locator('.nameplate').first().locator('> *')).toHaveText(['♛', '成员1', '9']);

    await page.getByRole('button', { name: '排行榜' }).click();
    expect(await page.locator('.rank-row').evaluateAll((rows) => rows.map((row) => [
      row.querySelector('.place').className, row.querySelector('.place').textContent,
      row.querySelector('.rank-name').textContent, row.querySelector('.rank-score').textContent,
    ]))).toEqual([
      ['place place-1', '1', '成员1', '9 分'], ['place place-1', '1', '成员3', '9 分'],
      ['place place-3', '3', '成员2', '5 分'], ['place place-4', '4', '成员4', '0 分'],
    ]);

    const zeros = await anotherPage(page);
    await openClass(zeros, pageServer, [0, 0]);
    await expect(zeros.locator('.medal')).toHaveCount(0);
  });
});

test.describe('pages and count line', () => {
  test('12 members give the normal grid, 13 the compact one, in both views', async ({ page, pageServer }) => {
    for (const [count, compact] of [[12, false], [13, true]]) {
      const board = await anotherPage(page);
      await openBoard(board, pageServer, { storage: rosterDoc({ 班: numberedMembers(count) }) });
      await expect(board.locator('.scene-grid > .plot')).toHaveCount(count);
      await expect(board.locator('.scene-grid')).toHaveClass(compact ? 'scene-grid compact' : 'scene-grid');
      await board.getByRole('button', { name: '排行榜' }).click();
      await expect(board.locator('ol.leaderboard')).toHaveClass(compact ? 'leaderboard compact' : 'leaderboard');
    }
  });

  test('50 members fit one page; 51 give two pages with range counts and bounded buttons', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 三年级一班: numberedMembers(50) }) });
    await expect(page.locator('#stage-count')).toHaveText('三年级一班 · 50 位成员');
    await expect(page.locator('#pagination > *')).toHaveCount(0);
    await expect(page.locator('.scene-grid.compact > .plot')).toHaveCount(50);

    page = await anotherPage(page);
    await openBoard(page, pageServer, { storage: rosterDoc({ 三年级一班: numberedMembers(51) }) });
    const previous = page.getByRole('button', { name: '上一页' });
    const next = page.getByRole('button', { name: '下一页' });
    await expect(page.locator('#pagination > *')).toHaveText(['‹', '1 / 2', '›']);
    await expect(page.locator('#stage-count')).toHaveText('三年级一班 · 1–50 / 51 位成员');
    await expect(previous).toBeDisabled();
    await expect(next).toBeEnabled();

    await next.click();
    await expect(page.locator('#pagination span')).toHaveText('2 / 2');
    await expect(page.locator('#stage-count')).toHaveText('三年级一班 · 51–51 / 51 位成员');
    await expect(page.locator('.scene-grid')).toHaveClass('scene-grid');
    await expect(page.locator('.plot .plate-name')).toHaveText(['成员51']);
    await expect(next).toBeDisabled();
    await expect(previous).toBeEnabled();
    // Paging redraws the stage alone: a search text typed without an input
    // event would filter the roster on any roster redraw.
    await page.locator('#search').evaluate((field) => { field.value = '成员51'; });
    await previous.click();
    await expect(page.locator('#pagination span')).toHaveText('1 / 2');
    await expect(page.locator('.roster-row')).toHaveCount(51);
  });

  test('the leaderboard pages over the ranking order', async ({ page, pageServer }) => {
    // Member i scores i, so the ranking reverses the class order.
    await openBoard(page, pageServer, { storage: rosterDoc({ 班: numberedMembers(55, (i) => i) }) });
    await page.getByRole('button', { name: '排行榜' }).click();
    await expect(page.locator('.rank-row')).toHaveCount(50);
    await expect(page.locator('.rank-row .rank-name').first()).toHaveText('成员55');
    await page.getByRole('button', { name: '下一页' }).click();
    await expect(page.locator('.rank-row .rank-name')).toHaveText(['成员5', '成员4', '成员3', '成员2', '成员1']);
    await expect(page.locator('#stage-count')).toHaveText('班 · 51–55 / 55 位成员');
  });

  test('an empty class shows the empty-stage line, no page buttons and 0 members', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 空班: [] }) });
    await expect(page.locator('#stage-content > *')).toHaveCount(1);
    await expect(page.locator('#stage-content > p.empty-stage')).toHaveText('录入成员，开启Quilvane。');
    await expect(page.locator('#pagination > *')).toHaveCount(0);
    await expect(page.locator('#stage-count')).toHaveText('空班 · 0 位成员');
  });

  test('the count line and the numbers for the style sheet, as pure rules', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    const result = await inApp(page, (app) => ({
      counts: [app.countLine('默认班级', 8, 0, 8), app.countLine('三年级一班', 120, 1, 50),
        app.countLine('三年级一班', 120, 2, 20), app.countLine('默认班级', 0, 0, 0)],
      impact: [1, 3, 5, 8, 9, 20].map(app.plotImpact),
      farm: [0, 25, 55, 100000].map((score) => app.scaleFactor('farm', score)),
      others: [0, 10, 25, 35, 99].map((score) => app.scaleFactor('rocket', score)),
      race: [0, 10, 11].map(app.raceDistance),
      bloom: [0, 13, 26, 40].map(app.gardenBloom),
      altitude: [0, 13, 36, 37, 80].map(app.rocketAltitude),
    }));
    expect(result.counts).toEqual(['默认班级 · 8 位成员', '三年级一班 · 51–100 / 120 位成员',
      '三年级一班 · 101–120 / 120 位成员', '默认班级 · 0 位成员']);
    expect(result.impact.map((value) => value.toFixed(3))).toEqual(['1.185', '1.255', '1.325', '1.430', '1.450', '1.450']);
    expect(result.farm.slice(0, 3)).toEqual([0.78, 0.9675, 1.08]);
    expect(result.farm[3]).toBeLessThan(1.38);
    [0.82, 0.92, 1.07, 1.17, 1.17].forEach((value, index) => expect(result.others[index]).toBeCloseTo(value, 12));
    expect(result.race[0]).toBe(0);
    expect(result.race[1]).toBeCloseTo(15.333, 3);
    expect(result.race[2]).toBeCloseTo(16.323, 3);
    expect(result.bloom).toEqual([0, 0.5, 1, 1]);
    expect(result.altitude[1]).toBeCloseTo(7.15, 10);
    expect(result.altitude[2]).toBeCloseTo(19.8, 10);
    expect(result.altitude.slice(3)).toEqual([20, 20]);
  });
});

test.describe('award effects', () => {
  test('a farm award from 9 to 10: can, drops, no particles, float points and the new stage badge', async ({ page, pageServer }) => {
    await page.clock.install();
    await openClass(page, pageServer, [3, 9]);
    await page.getByRole('button', { name: /^成员2，9 分/ }).click();
    const plot = page.locator('.plot').nth(1);
    await expect(plot).toHaveClass('plot active scored upgraded');
    expect(await plot.locator('.sprite').evaluate((element) => element.style.getPropertyValue('--impact'))).toBe(String(1.15 + 0.035));
    expect(await plot.evaluate((element) => [...element.children].map((child) => child.className))).toEqual(
      ['character', 'score-gesture gesture-farm', 'float-points', 'level-up']);
    await expect(plot.locator('.float-points')).toHaveText('+1');
    await expect(plot.locator('.level-up')).toHaveText('舒叶');
    await expect(plot.locator('.figure')).toHaveClass('figure tier-1');
    const gesture = await plot.locator('.gesture-farm').evaluate((element) => ({
      hidden: element.getAttribute('aria-hidden'),
      children: [...element.children].map((child) => [child.className,
        child.style.getPropertyValue('--stream'), child.style.getPropertyValue('--delay')]),
      can: [...element.querySelector('.watering-can').children].map((child) => child.className),
    }));
    expect(gesture.hidden).toBe('true');
    expect(gesture.can).toEqual(['can-spout', 'can-body']);
    expect(gesture.children).toEqual([
      ['watering-can', '', ''], ['leaf-splash', '', ''],
      ...[0, 1, 2, 3, 4, 5, 6, 7].map((i) => ['water-drop', String(i % 4), i < 4 ? '0ms' : '130ms']),
    ]);
    // The other plot is untouched.
    await expect(page.locator('.plot').first()).toHaveClass('plot');
  });

  test('overlays per theme: gestures, nine particles, one or two cues, the crane', async ({ page, pageServer }) => {
    await page.clock.install();
    // The awarded member starts at the top stage, so no award here shows a badge.
    await openClass(page, pageServer, [0, 30]);
    const cases = [
      { mode: 'balloon', plot: ['character', 'particles', 'float-points'], gesture: null },
      { mode: 'sky', plot: ['character', 'score-gesture gesture-sky', 'particles', 'float-points'],
        gesture: [['polish-trail', ''], ['polish-cloth', ''], ['polish-flash', '✦']] },
      { mode: 'garden', gesture: [['theme-cue', '☀']] },
      { mode: 'race', gesture: [['theme-cue', '≫']] },
      { mode: 'town', gesture: [['crane', ''], ['crane-block', '']] },
      { mode: 'ocean', gesture: [['theme-cue', '◌'], ['theme-cue cue-echo', '◌']] },
      { mode: 'rocket', gesture: [['theme-cue', '✧']] },
      { mode: 'music', gesture: [['theme-cue', '♫'], ['theme-cue cue-echo', '♫']] },
    ];
    for (const expected of cases) {
      await chooseTheme(page, expected.mode);
      await page.locator('.character').nth(1).click();
      const plot = page.locator('.plot').nth(1);
      const read = await plot.evaluate((element) => ({
        children: [...element.children].map((child) => child.className),
        gesture: element.querySelector(':scope > .score-gesture') && [...element.querySelector(':scope > .score-gesture').children]
          .map((child) => [child.className, child.textContent]),
        particles: [...element.querySelectorAll('.particles > i')].map((particle) => [particle.textContent,
          particle.style.getPropertyValue('--angle'), particle.style.getPropertyValue('--distance')]),
      }));
      expect(read.children, expected.mode).toEqual(expected.plot
        ?? ['character', `score-gesture gesture-${expected.mode}`, 'particles', 'float-points']);
      expect(read.gesture, expected.mode).toEqual(expected.gesture);
      expect(read.particles, expected.mode).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8].map((i) =>
        ['✦', `${i * 40}deg`, `${52 + (i % 3) * 24}px`]));
    }
  });

  test('a custom award of 20 from 8 points stretches the bounce to 1.45 and names the top stage', async ({ page, pageServer }) => {
    await page.clock.install();
    await openClass(page, pageServer, [8]);
    await page.getByRole('checkbox', { name: '勾选成员1' }).check();
    await page.locator('#custom').fill('20');
    await page.getByRole('button', { name: '加分' }).click();
    const plot = page.locator('.plot');
    await expect(plot.locator('.float-points')).toHaveText('+20');
    await expect(plot.locator('.level-up')).toHaveText('包心白菜');
    expect(await plot.locator('.sprite').evaluate((element) => element.style.getPropertyValue('--impact'))).toBe('1.45');
  });

  test('race: the overtaking badge wins over the new stage; the car starts from its old place', async ({ page, pageServer }) => {
    await page.clock.install();
    await openClass(page, pageServer, [0, 5, 6, 7], { mode: 'race' });
    await page.getByRole('checkbox', { name: '勾选成员1' }).check();
    await page.locator('#custom').fill('25');
    await page.getByRole('button', { name: '加分' }).click();
    await expect(page.locator('.plot').first().locator('.level-up')).toHaveText('超车 3 人');
    const object = page.locator('.plot').first().locator('.theme-object');
    expect(await object.evaluate((element) => [element.style.getPropertyValue('--distance'),
      element.style.getPropertyValue('--previous-distance')])).toEqual([`${(46 * 25) / 45}px`, '0px']);

    // Overtaking nobody, the same award shows the stage name instead.
    const alone = await anotherPage(page);
    await alone.clock.install();
    await openClass(alone, pageServer, [30, 0], { mode: 'race' });
    await alone.getByRole('checkbox', { name: '勾选成员2' }).check();
    await alone.locator('#custom').fill('25');
    await alone.getByRole('button', { name: '加分' }).click();
    await expect(alone.locator('.plot').nth(1).locator('.level-up')).toHaveText('极速');
  });

  test('the leaderboard row shows the gain beside the score', async ({ page, pageServer }) => {
    await page.clock.install();
    await openClass(page, pageServer, [4, 7]);
    await page.getByRole('button', { name: '排行榜' }).click();
    await page.getByRole('checkbox', { name: '勾选成员1' }).check();
    await page.getByRole('button', { name: '+5', exact: true }).click();
    await expect(page.locator('.rank-row').first().locator('.rank-score')).toHaveText('9 分+5');
    await expect(page.locator('.rank-row').first().locator('.rank-gain')).toHaveText('+5');
    await expect(page.locator('.rank-gain')).toHaveCount(1);
  });

  test('balloon: the pump replaces the string with the ratio of the old size; clearing puts the string back without a redraw', async ({ page, pageServer }) => {
    await page.clock.install();
    await openClass(page, pageServer, [9, 40], { mode: 'balloon' });
    await page.getByRole('checkbox', { name: '勾选成员1' }).check();
    await page.getByRole('checkbox', { name: '勾选成员2' }).check();
    await page.locator('#custom').fill('5');
    await page.getByRole('button', { name: '加分' }).click();
    const sprites = page.locator('.sprite');
    const read = () => sprites.evaluateAll((elements) => elements.map((sprite) => ({
      ratio: sprite.style.getPropertyValue('--pre-inflate-scale'),
      children: [...sprite.children].map((child) => child.className),
      marked: sprite.dataset.probe === 'kept',
    })));
    const during = await read();
    expect(during.map((sprite) => sprite.children)).toEqual([
      ['balloon-body', 'score-gesture gesture-balloon'], ['balloon-body', 'score-gesture gesture-balloon']]);
    expect(Number(during[0].ratio)).toBeCloseTo(0.91 / 0.96, 12);
    expect(during[1].ratio).toBe('1');
    expect(await page.locator('.gesture-balloon').first().evaluate((g) => [...g.children].map((c) => c.className)))
      .toEqual(['pump-hose', 'air-pump']);
    await expect(page.locator('.air-pump > .pump-handle')).toHaveCount(2);

    // The effects timer clears the stage in place: the same sprites get their strings back.
    await sprites.evaluateAll((elements) => elements.forEach((sprite) => { sprite.dataset.probe = 'kept'; }));
    await page.clock.runFor(2000);
    const after = await read();
    expect(after.map((sprite) => [sprite.children, sprite.marked])).toEqual([
      [['balloon-body', 'balloon-string'], true], [['balloon-body', 'balloon-string'], true]]);
    await expect(page.locator('.plot.scored, .plot.upgraded, .particles, .float-points, .level-up, .score-gesture')).toHaveCount(0);
  });

  // Every element under a changed inherited value would be restyled, and the
  // desktop engine keeps a style entry for each of them: these numbers reach
  // no element that neither sets nor reads them.
  test('the numbers a score or an award sets reach only the elements that read them', async ({ page, pageServer }) => {
    await page.clock.install();
    await openClass(page, pageServer, [9]);
    const names = ['--impact', '--lift', '--pre-inflate-scale', '--bloom', '--distance', '--previous-distance', '--altitude'];
    const cases = [
      { mode: 'farm', readers: {} },
      { mode: 'balloon', readers: { '--impact': ['balloon-body'], '--pre-inflate-scale': ['balloon-body'] } },
      { mode: 'garden', readers: { '--bloom': ['flower-head', ...Array(8).fill('petal')] } },
      { mode: 'race', readers: { '--distance': ['race-car'], '--previous-distance': ['race-car'] } },
      { mode: 'rocket', readers: { '--altitude': ['rocket-body', 'rocket-flame'] } },
    ];
    for (const { mode, readers } of cases) {
      await chooseTheme(page, mode);
      await page.getByRole('button', { name: /^成员1，/ }).click();
      await expect(page.locator('.plot.scored')).toHaveCount(1);
      const reached = await page.locator('.plot').evaluate((plot, names) => {
        const found = {};
        for (const element of [plot, ...plot.querySelectorAll('*')]) {
          for (const name of names) {
            if (element.style.getPropertyValue(name) || !getComputedStyle(element).getPropertyValue(name)) continue;
            (found[name] ??= []).push(element.className);
          }
        }
        return found;
      }, names);
      expect(reached, mode).toEqual(readers);
      await page.clock.runFor(3000);
    }
  });

  test('switching the theme or the view during the effects removes the overlays at once', async ({ page, pageServer }) => {
    await page.clock.install();
    await openClass(page, pageServer, [9, 1]);
    for (const change of [() => chooseTheme(page, 'ocean'), () => page.getByRole('button', { name: '排行榜' }).click()]) {
      await page.getByRole('button', { name: /^成员1，/ }).click();
      await expect(page.locator('.float-points')).toHaveCount(1);
      await change();
      await expect(page.locator('.float-points, .rank-gain, .score-gesture, .particles, .scored')).toHaveCount(0);
      await page.getByRole('button', { name: '成长场景' }).click();
    }
  });
});

test.describe('clicks on the stage', () => {
  test('a figure click selects that member alone, awards 1 point and keeps the focus on the figure', async ({ page, pageServer }) => {
    await page.clock.install();
    await openClass(page, pageServer, [3, 4, 5]);
    await page.getByRole('checkbox', { name: '勾选成员1' }).check();
    await page.getByRole('button', { name: /^成员3，5 分/ }).click();
    await expect(page.locator('#selection-title')).toHaveText('成员3');
    await expect(page.locator('#roster-list .score')).toHaveText(['3', '4', '6']);
    await expect(page.locator('.plot.active')).toHaveCount(1);
    await expect(page.getByRole('button', { name: /^成员3，6 分/ })).toBeFocused();
    // The redrawn plot keeps the focused button itself, so the focus never
    // leaves it (a blur and a new focus would each lay the page out in the click).
    await page.evaluate(() => {
      window.keptFigure = document.activeElement;
      window.figureBlurs = 0;
      window.keptFigure.addEventListener('blur', () => { window.figureBlurs += 1; });
    });
    // Keyboard activation awards too.
    await page.keyboard.press('Enter');
    await expect(page.locator('#roster-list .score')).toHaveText(['3', '4', '7']);
    await expect(page.getByRole('button', { name: /^成员3，7 分/ })).toBeFocused();
    expect(await page.evaluate(() => [document.activeElement === window.keptFigure, window.figureBlurs])).toEqual([true, 0]);
  });

  test('pointing from one figure to the next brightens them without laying the page out', async ({ page, pageServer }) => {
    // A tap brings its hover with the press: a layout there delays every award.
    await openClass(page, pageServer, [3, 4, 5, 6]);
    const figures = page.locator('.character');
    const centre = async (index) => {
      const box = await figures.nth(index).boundingBox();
      return [box.x + box.width / 2, box.y + box.height / 3];
    };
    const [first, second] = [await centre(1), await centre(2)];
    const points = [first, second, first];
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const layouts = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'LayoutCount').value;
    const settled = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.mouse.move(...points[0]);
    await settled();
    const before = await layouts();
    for (const point of points.slice(1)) {
      await page.mouse.move(...point);
      await settled();
    }
    expect(await figures.evaluateAll((all) => all.map((figure) => getComputedStyle(figure).filter)))
      .toEqual(['none', 'brightness(1.13)', 'none', 'none']);
    expect(await layouts()).toBe(before);
  });

  test('while projecting, a figure click leaves the selection alone and a leaderboard name toggles it', async ({ page, pageServer }) => {
    await page.clock.install();
    await openClass(page, pageServer, [3, 4, 5]);
    await page.getByRole('checkbox', { name: '勾选成员1' }).check();
    await page.locator('#project').click();
    await expect(page.locator('body')).toHaveClass(/projecting/);

    await page.getByRole('button', { name: /^成员3，5 分/ }).click();
    await expect(page.getByRole('button', { name: /^成员3，6 分/ })).toBeFocused();
    expect(await inApp(page, (app) => app.boardState().selected)).toEqual(['c0-m0']);
    expect(Object.keys(await inApp(page, (app) => app.boardState().effects))).toEqual(['c0-m2']);

    await page.getByRole('button', { name: '排行榜' }).click();
    await page.getByRole('button', { name: '成员2', exact: true }).click();
    await expect(page.getByRole('button', { name: '成员2', exact: true })).toBeFocused();
    expect(await inApp(page, (app) => app.boardState().selected)).toEqual(['c0-m0', 'c0-m1']);
    await page.getByRole('button', { name: '成员1', exact: true }).click();
    expect(await inApp(page, (app) => app.boardState().selected)).toEqual(['c0-m1']);
    await expect(page.locator('.rank-name[aria-pressed=true]')).toHaveText(['成员2']);
  });

  // The GTK window paints without a compositor and marks the root so; there a
  // figure's click draws the stage and the roster's scores in a frame of their
  // own and the rest of the panels after.
  for (const paint of [undefined, 'software']) {
    test(`painted ${paint ? 'in software' : 'as usual'}, two quick figure clicks are stored at once and drawn ${paint ? 'stage first' : 'together'}`, async ({ page, pageServer }) => {
      await openClass(page, pageServer, [3, 4, 5]);
      const seen = await page.evaluate(async (paint) => {
        if (paint) document.documentElement.dataset.paint = paint;
        const figure = (id) => document.querySelector(`.character[data-scene-member="${id}"]`);
        const read = () => ({
          plates: [...document.querySelectorAll('.nameplate b')].map((score) => score.textContent),
          roster: [...document.querySelectorAll('#roster-list .score')].map((score) => score.textContent),
          selection: document.getElementById('selection-title').textContent,
          notice: document.getElementById('toast').hidden ? null : document.getElementById('toast-text').textContent,
          stored: JSON.parse(localStorage.getItem('quilvane-v1')).classes[0].members.map((member) => member.score),
        });
        figure('c0-m1').click();
        figure('c0-m2').click();
        const now = read();
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(done))));
        return { now, later: read() };
      }, paint);
      const drawn = { plates: ['3', '5', '6'], roster: ['3', '5', '6'], selection: '成员3', notice: '给 成员3 +1 分（5 → 6）', stored: [3, 5, 6] };
      expect(seen.later).toEqual(drawn);
      expect(seen.now).toEqual(paint
        ? { ...drawn, selection: '选择成员', notice: null }
        : drawn);
    });
  }

  test('a leaderboard name locates and selects its member on the page that holds it', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 班: numberedMembers(60, (i) => i) }) });
    await page.getByRole('button', { name: '排行榜' }).click();
    // In the stage: the roster's row button carries the name alone as well.
    const name = page.getByRole('region', { name: '成长展示' }).getByRole('button', { name: '成员40', exact: true });
    await name.click();
    await expect(name).toHaveAttribute('aria-pressed', 'true');
    await expect(page.locator('.rank-row.active .rank-name')).toHaveText('成员40');
    await expect(name).toBeFocused();
    await expect(page.locator('#selection-title')).toHaveText('成员40');
    await expect(page.locator('.rank-name[aria-pressed=false]')).toHaveCount(49);
  });
});

test.describe('sky swipe', () => {
  // Each drag starts 10 px inside the star's right edge: the 30 px ones end outside
  // it, over the neighbouring star, where a plain click would award nobody.
  const cases = [
    { name: 'a 30 px drag across a star awards exactly one point', drag: 30, button: 'left', gain: 1 },
    { name: 'a 10 px drag awards one point through the click', drag: 10, button: 'left', gain: 1 },
    { name: 'a right-button drag awards nothing', drag: 30, button: 'right', gain: 0 },
  ];
  for (const { name, drag, button, gain } of cases) {
    test(name, async ({ page, pageServer }) => {
      await page.clock.install();
      await openClass(page, pageServer, [12, 4], { mode: 'sky' });
      const star = page.getByRole('button', { name: /^成员1，12 分/ });
      const box = await star.boundingBox();
      const x = box.x + box.width - 10;
      const y = box.y + box.height / 3;
      await page.mouse.move(x, y);
      await page.mouse.down({ button });
      await page.mouse.move(x + drag / 2, y, { steps: 3 });
      await page.mouse.move(x + drag, y, { steps: 3 });
      await page.mouse.up({ button });
      await page.clock.runFor(50);
      await expect(page.locator('#roster-list .score')).toHaveText([String(12 + gain), '4']);
      const effects = await inApp(page, (app) => app.boardState().effects);
      expect(effects).toEqual(gain ? { 'c0-m0': { amount: 1, upgrade: false } } : {});
    });
  }

  test('in another theme a 30 px drag inside a figure is an ordinary click', async ({ page, pageServer }) => {
    await openClass(page, pageServer, [4], { mode: 'farm' });
    const box = await page.locator('.character').boundingBox();
    await page.mouse.move(box.x + 30, box.y + 30);
    await page.mouse.down();
    await page.mouse.move(box.x + 60, box.y + 30, { steps: 4 });
    await page.mouse.up();
    await expect(page.locator('#roster-list .score')).toHaveText(['5']);
  });
});

test.describe('redraws that keep unchanged members', () => {
  // After every step the stage and the roster must be exactly what a redraw
  // from nothing gives (markup and box states), although only the members
  // whose data changed were drawn again.
  test('every step leaves the document a rebuild from scratch would draw', async ({ page, pageServer }) => {
    await page.clock.install();
    await openClass(page, pageServer, [9, 24, 0, 3, 3, 7, 1, 2, 5, 8, 4, 6, 30, 11], { mode: 'balloon' });
    const figure = (n) => page.locator('.character').nth(n);
    const steps = [
      ['award by a figure', () => figure(0).click()],
      ['award the next one during the effects', () => figure(1).click()],
      ['untick the awarded member during its effects', () => page.getByRole('checkbox', { name: '勾选成员2' }).uncheck()],
      ['award a selection', async () => {
        await page.getByRole('checkbox', { name: '勾选成员4' }).check();
        await page.getByRole('checkbox', { name: '勾选成员5' }).check();
        await page.getByRole('button', { name: '+5', exact: true }).click();
      }],
      ['effects cleared in place', () => page.clock.runFor(2000)],
      ['award after the clearing', () => figure(4).click()],
      ['undo', () => page.locator('#undo').click()],
      ['race: award', async () => {
        await chooseTheme(page, 'race');
        await figure(2).click();
      }],
      ['race: effects cleared in place', () => page.clock.runFor(2000)],
      ['race: award another', () => figure(3).click()],
      ['search and clear it', async () => {
        await page.locator('#search').fill('1');
        await page.locator('#search').fill('');
      }],
      ['leaderboard', () => page.getByRole('button', { name: '排行榜' }).click()],
      // Compared right after the clearing as well: a gain mark left behind shows there.
      ...allThemes.flatMap((mode) => [
        [`leaderboard in ${mode}: award`, async () => {
          await chooseTheme(page, mode);
          await page.getByRole('button', { name: '+3', exact: true }).click();
        }],
        [`leaderboard in ${mode}: effects cleared in place`, () => page.clock.runFor(2000)],
      ]),
      ['leaderboard award after the clearing', () => page.getByRole('button', { name: '+1', exact: true }).click()],
    ];
    for (const [name, step] of steps) {
      await step();
      const { kept, rebuilt } = await inApp(page, (app) => {
        const ids = ['stage-content', 'roster-list'];
        const read = () => ids.map((id) => {
          const root = document.getElementById(id);
          const boxes = [...root.querySelectorAll('input')].map((box) => `${box.checked}${box.indeterminate}`);
          return `${root.innerHTML}\n${boxes.join(' ')}`;
        });
        const kept = read();
        const live = ids.map((id) => [document.getElementById(id), [...document.getElementById(id).childNodes]]);
        for (const [root] of live) root.replaceChildren();
        app.render();
        const rebuilt = read();
        for (const [root, children] of live) root.replaceChildren(...children);
        return { kept, rebuilt };
      });
      expect(kept, name).toEqual(rebuilt);
    }
    // The steps did exercise the kept path: a plot survived the last redraws.
    await expect(page.locator('.rank-row')).toHaveCount(14);
  });

  test('an award draws only the awarded plot again; roster rows are updated in place', async ({ page, pageServer }) => {
    await openClass(page, pageServer, [9, 24, 0, 3, 3, 7, 1, 2, 5, 8, 4, 6, 30, 11]);
    const mark = () => page.evaluate(() => {
      for (const element of document.querySelectorAll('.plot, .roster-row')) element.dataset.probe = 'old';
    });
    const redrawn = () => page.evaluate(() => ['.plot', '.roster-row'].map((selector) =>
      [...document.querySelectorAll(selector)].flatMap((element, index) => (element.dataset.probe ? [] : [index]))));
    const row = (n) => page.locator('.roster-row').nth(n);
    await mark();
    await page.locator('.character').nth(3).click();
    expect(await redrawn()).toEqual([[3], []]);
    await expect(row(3).locator('.score')).toHaveText('4');
    await expect(row(3)).toHaveClass('roster-row chosen');
    // The next award takes the last one's effects off in place and moves the
    // selection in place: only the newly awarded member's plot is drawn again.
    await mark();
    await page.locator('.character').nth(5).click();
    expect(await redrawn()).toEqual([[5], []]);
    await expect(page.locator('.plot.active')).toHaveCount(1);
    await expect(page.locator('.plot').nth(5)).toHaveClass('plot active scored');
    await expect(row(3)).toHaveClass('roster-row');
    await expect(row(5).locator('.score')).toHaveText('8');
    // A selection change alone draws nothing again.
    await mark();
    await page.getByRole('checkbox', { name: '勾选成员8' }).check();
    expect(await redrawn()).toEqual([[], []]);
    await expect(page.locator('.roster-row.chosen')).toHaveCount(2);
    await expect(page.locator('.plot.active')).toHaveCount(2);
  });

  // The engine keeps memory for every element it showed and lost, so an award
  // brings no new element where the plot already has one; and it still
  // starts the effects afresh, as a plot drawn from new elements would.
  test('an award keeps the plot\'s elements and overlays; its motion starts again on an award, not on a selection change', async ({ page, pageServer }) => {
    await page.clock.install();
    await openClass(page, pageServer, [9, 24, 0, 3], { mode: 'sky' });
    const remember = () => page.evaluate(() => {
      window.seen = new WeakSet(document.querySelectorAll('#stage-content *'));
    });
    const newInPlot = (n) => page.evaluate((n) => [...document.querySelectorAll('.plot')[n].querySelectorAll('*')]
      .filter((element) => !window.seen.has(element)).map((element) => element.className), n);
    const figure = page.locator('.character').nth(1);

    await figure.click();
    await remember();
    await page.clock.runFor(2000);
    await expect(page.locator('.float-points')).toHaveCount(0);
    await figure.click();
    expect(await newInPlot(1)).toEqual([]);
    await expect(page.locator('.plot').nth(1).locator('.particles i')).toHaveCount(9);

    // Again during the effects: the same elements, their animations from the start.
    await page.waitForTimeout(400);
    const bounce = () => page.evaluate(() => document.querySelector('.scored .sprite').getAnimations()
      .find((animation) => animation.animationName === 'bounce').currentTime);
    const before = await bounce();
    // Counted from the click on the document's clock, not from when the test
    // reads it: on a busy machine the reads come long after.
    await page.evaluate(() => addEventListener('click', () => (window.clickedAt = document.timeline.currentTime),
      { capture: true, once: true }));
    await figure.click();
    expect(await newInPlot(1)).toEqual([]);
    const afterClick = await page.evaluate(() => document.querySelector('.scored .sprite').getAnimations()
      .find((animation) => animation.animationName === 'bounce').currentTime - (document.timeline.currentTime - window.clickedAt));
    expect(before).toBeGreaterThanOrEqual(300);
    expect(afterClick).toBeLessThan(100); // started again at the click, not 300 ms and more before it
    await expect(page.locator('.plot').nth(1).locator('.nameplate b')).toHaveText('27');

    // A selection change during the effects draws the plot again, and its
    // award motion runs on rather than starting over.
    await page.waitForTimeout(300);
    await page.getByRole('checkbox', { name: '勾选成员2' }).uncheck();
    await expect(page.locator('.plot').nth(1)).toHaveClass('plot scored');
    expect(await newInPlot(1)).toEqual([]);
    expect(await bounce()).toBeGreaterThanOrEqual(250);
  });
});

test.describe('the scene grid as a layout boundary', () => {
  // Contained or not, the grid must stand exactly where and as tall as it
  // stands uncontained: with room to spare (contained), when its plots make the
  // stage grow (left alone), after an award and after the window changed.
  const contain = (page) => page.locator('.scene-grid').evaluate((grid) => getComputedStyle(grid).contain);
  const boxes = (page) => page.evaluate(() => ['.stage', '.scene-grid', '.plot:last-child .nameplate'].map((selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    return [r.x, r.y, r.width, r.height];
  }));
  async function compareUncontained(page, name, held) {
    await expect.poll(() => contain(page), name).toBe(held ? 'size layout' : 'none');
    const drawn = await boxes(page);
    await page.evaluate(() => {
      const sheet = new CSSStyleSheet();
      sheet.replaceSync('#stage-content > .scene-grid { contain: none !important; contain-intrinsic-height: none !important; }');
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
    });
    expect(await boxes(page), name).toEqual(drawn);
    await page.evaluate(() => { document.adoptedStyleSheets = document.adoptedStyleSheets.slice(0, -1); });
  }

  for (const { members, size, held, then, paint } of [
    { members: 8, size: [1280, 800], held: true, then: [[1100, 800, true], [480, 800, false]] },
    // The board is as high as the window: a full compact page has room to
    // spare from about 900 px high; painted in software, with less room
    // wanted, from the window's first size on.
    { members: 50, size: [1280, 1000], held: true, then: [[1280, 640, false], [1280, 900, true]] },
    { members: 50, size: [1280, 820], held: false, then: [[1280, 1000, true]] },
    { members: 50, size: [1280, 820], held: true, then: [[1280, 700, false]], paint: 'software' },
    { members: 8, size: [480, 800], held: false, then: [[1280, 800, true]] },
    { members: 50, size: [620, 600], held: false, then: [[1280, 1000, true]] },
  ]) {
    test(`${members} members at ${size.join(' x ')}, then ${then.map((step) => step.slice(0, 2).join(' x ')).join(', ')}${paint ? ', painted in software' : ''}`, async ({ page, pageServer }) => {
      if (paint) await markPaintedInSoftware(page);
      await page.setViewportSize({ width: size[0], height: size[1] });
      await openBoard(page, pageServer, { storage: rosterDoc({ 班: numberedMembers(members, (i) => i % 12) }) });
      await compareUncontained(page, 'drawn', held);
      await page.locator('.character').last().click();
      await compareUncontained(page, 'after an award', held);
      for (const [width, height, heldThen] of then) {
        await page.setViewportSize({ width, height });
        await compareUncontained(page, `at ${width} x ${height}`, heldThen);
        await page.locator('.character').first().click();
        await compareUncontained(page, `at ${width} x ${height}, after an award`, heldThen);
      }
    });
  }
});

test.describe('confetti', () => {
  test('64 dots with unrounded positions, sizes, angles and delays, made once', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    const dots = await page.locator('#confetti > i').evaluateAll((elements) => elements.map((dot) =>
      ['--x', '--y', '--size', '--angle', '--delay'].map((name) => dot.style.getPropertyValue(name))));
    expect(dots).toHaveLength(64);
    expect(dots[0]).toEqual(['0%', '0%', '2px', '0deg', '0s']);
    expect(dots[3]).toEqual([`${(3 * 31.73) % 100}%`, `${(3 * 17.59) % 100}%`, '5px', '117deg', '-3s']);
    expect(dots[63]).toEqual([`${(63 * 31.73) % 100}%`, `${(63 * 17.59) % 100}%`, '5px', `${63 * 39}deg`, '0s']);
    const first = await page.locator('#confetti > i').first().elementHandle();
    await chooseTheme(page, 'sky');
    expect(await first.evaluate((dot) => dot.isConnected)).toBe(true);
  });
});

test.describe('the theme drawing table', () => {
  test('holds one frozen entry per catalogue theme, in catalogue order', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    expect(await inApp(page, (app) => ({
      keys: Object.keys(app.themeDrawings),
      themes: Object.keys(app.themes),
      frozen: Object.values(app.themeDrawings).every((entry) => Object.isFrozen(entry) && Object.isFrozen(entry.gesture)),
    }))).toEqual({ keys: allThemes, themes: allThemes, frozen: true });
  });

  // The drawn plot is read back part by part (class, text, custom properties)
  // and compared with what the theme's entry says, idle, during an award of 3
  // from 9 points (an upgrade) and after the effects were cleared in place.
  for (const mode of allThemes) {
    test(`${mode}: every plot draws the parts, values and overlays of its entry`, async ({ page, pageServer }) => {
      await page.clock.install();
      await openClass(page, pageServer, [9, 30], { mode });
      const readPlot = () => inApp(page, (app, mode) => {
        const drawing = app.themeDrawings[mode];
        const expectParts = (specs) => specs.flatMap((spec) => {
          if (typeof spec === 'string') return [spec];
          return Array.from({ length: spec.repeat ?? 1 }, (_, index) => [
            [spec.className, spec.text ?? '', ...Object.entries(spec.style?.(index) ?? {}).map((pair) => pair.join('='))].join(' | '),
            ...expectParts(spec.parts ?? []),
          ]).flat();
        }).map((part) => (part.includes(' | ') ? part : `${part} | `));
        const drawnParts = (root) => [...root.querySelectorAll('*')].map((element) => {
          const properties = [...element.style].map((name) => `${name}=${element.style.getPropertyValue(name)}`);
          const text = element.childElementCount === 0 ? element.textContent : '';
          return [element.className, text, ...properties].join(' | ');
        });
        const plot = document.querySelector('.plot');
        const sprite = plot.querySelector('.sprite');
        const object = sprite.querySelector('.theme-object');
        const member = app.boardState().state.classes[0].members[0];
        const effect = app.boardState().effects[member.id];
        const gesture = plot.querySelector('.score-gesture');
        const gestureParts = gesture ? [...gesture.children].flatMap((child) => [child, ...child.querySelectorAll('*')]) : [];
        return {
          growth: sprite.style.getPropertyValue('--growth') === String(drawing.growth(member.score)),
          sprite: object
            ? sprite.className === 'sprite theme-sprite' && sprite.children.length === 1
            : JSON.stringify(drawnParts(sprite).slice(0, expectParts(drawing.sprite).length)) === JSON.stringify(expectParts(drawing.sprite)),
          object: !object || JSON.stringify(drawnParts(object)) === JSON.stringify(expectParts(drawing.object)),
          objectStyle: !object || Object.entries(drawing.objectStyle?.(member.score, effect) ?? {})
            .every(([name, value]) => object.style.getPropertyValue(name) === value),
          idleParts: !drawing.gestureInSprite || effect !== undefined
            || JSON.stringify(drawnParts(sprite).slice(-drawing.idleParts.length)) === JSON.stringify(expectParts(drawing.idleParts)),
          gestureWhere: gesture === null ? 'none' : gesture.parentElement === sprite ? 'sprite' : 'plot',
          gesture: gesture === null || (gesture.className === `score-gesture gesture-${mode}`
            && JSON.stringify(drawnParts(gesture)) === JSON.stringify(expectParts(drawing.gesture))),
          gestureCount: gestureParts.length,
          particles: plot.querySelectorAll('.particles').length,
        };
      }, mode);
      const entry = await inApp(page, (app, mode) => {
        const drawing = app.themeDrawings[mode];
        return { inSprite: drawing.gestureInSprite === true, particles: drawing.particles };
      }, mode);
      const idle = { growth: true, sprite: true, object: true, objectStyle: true, idleParts: true, gestureWhere: 'none', gesture: true, gestureCount: 0, particles: 0 };

      expect(await readPlot(), 'idle').toEqual(idle);
      await page.locator('.character').first().click();
      await page.getByRole('button', { name: '+3', exact: true }).click();
      const awarded = await readPlot();
      expect(awarded, 'during the award').toMatchObject({
        growth: true, sprite: true, object: true, objectStyle: true, gesture: true,
        gestureWhere: entry.inSprite ? 'sprite' : 'plot',
        particles: entry.particles ? 1 : 0,
      });
      expect(awarded.gestureCount, 'gesture parts drawn').toBeGreaterThan(0);
      await page.clock.runFor(2000);
      expect(await readPlot(), 'after the clearing').toEqual(idle);
    });
  }
});

// ---- helpers ----

// Opens a board whose one class "班" holds members 成员1.. with the given scores.
// Once per page: the seed is written by an init script that stays with the page.
async function openClass(page, server, scores, extra = {}) {
  await openBoard(page, server, {
    storage: rosterDoc({ 班: scores.map((score, index) => [`成员${index + 1}`, score]) }, extra),
  });
}

// A second board in the same test, with its own seed.
function anotherPage(page) {
  return page.context().newPage();
}

async function chooseTheme(page, mode) {
  const inMenu = !['farm', 'balloon', 'sky'].includes(mode);
  if (inMenu) await page.locator('#more-modes summary').click();
  await page.locator(`.modes button[data-mode=${mode}]`).click();
  await expect(page.locator('body')).toHaveAttribute('data-mode', mode);
  if (inMenu) await page.evaluate(() => { document.getElementById('more-modes').open = false; });
}
