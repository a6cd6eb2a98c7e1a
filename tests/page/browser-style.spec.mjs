// Computed styles where a rule of style.css is the behaviour: grid columns by
// width and compactness, the hidden attribute, theme colours, the narrow
// layout, and reduced motion leaving nothing animated.
import { test, expect, markPaintedInSoftware, openBoard, rosterDoc, numberedMembers } from './fixtures.mjs';

test.describe('stage layout', () => {
  const grids = [
    { members: 8, width: 1280, view: 'scene', columns: 4 },
    { members: 8, width: 480, view: 'scene', columns: 2 },
    { members: 13, width: 1280, view: 'scene', columns: 10 },
    { members: 13, width: 1050, view: 'scene', columns: 8 },
    { members: 13, width: 620, view: 'scene', columns: 5 },
    { members: 13, width: 480, view: 'scene', columns: 5 },
    { members: 42, width: 1280, view: 'rank', columns: 5, rows: 10 },
    { members: 42, width: 1000, view: 'rank', columns: 4, rows: 13 },
    { members: 42, width: 600, view: 'rank', columns: 2, rows: 25 },
  ];
  for (const { members, width, view, columns, rows } of grids) {
    test(`${members} members at ${width} px in the ${view} view: ${columns} columns`, async ({ page, pageServer }) => {
      await page.setViewportSize({ width, height: 800 });
      await openBoard(page, pageServer, { storage: rosterDoc({ 班: numberedMembers(members, (i) => 100 - i) }) });
      if (view === 'rank') await page.getByRole('button', { name: '排行榜' }).click();
      const container = page.locator(view === 'rank' ? '.leaderboard' : '.scene-grid');
      const tracks = await container.evaluate((element) => {
        const style = getComputedStyle(element);
        return { columns: style.gridTemplateColumns.split(' ').length, rows: style.gridTemplateRows.split(' ').length };
      });
      expect(tracks.columns).toBe(columns);
      if (!rows) return;
      expect(tracks.rows).toBe(rows);
      // Filled column by column: places 1 to `rows` stand in the first column.
      const left = await page.locator('.rank-row').evaluateAll((items) => items.map((item) => Math.round(item.getBoundingClientRect().left)));
      expect(new Set(left.slice(0, rows)).size).toBe(1);
      expect(left[rows]).toBeGreaterThan(left[0]);
    });
  }

  test('compact figures are zoomed to 0.46 with small nameplates; normal ones are not', async ({ page, pageServer }) => {
    for (const [members, zoom, plate, height] of [[12, '1', '13px', '100px'], [13, '0.46', '11px', '40px']]) {
      const board = await page.context().newPage();
      await openBoard(board, pageServer, { storage: rosterDoc({ 班: numberedMembers(members) }) });
      const read = await board.locator('.plot').first().evaluate((plot) => ({
        zoom: getComputedStyle(plot.querySelector('.sprite')).zoom,
        plate: getComputedStyle(plot.querySelector('.nameplate')).fontSize,
        height: getComputedStyle(plot.querySelector('.figure')).height,
      }));
      expect(read, `${members} members`).toEqual({ zoom, plate, height });
    }
  });
});

test.describe('chrome', () => {
  test('the hidden attribute wins over every display rule', async ({ page, pageServer }) => {
    await page.clock.install();
    await openBoard(page, pageServer);
    const display = (selector) => page.locator(selector).evaluate((element) => getComputedStyle(element).display);
    // The notice strip is a flex row once shown, and gone while hidden.
    expect(await display('#toast')).toBe('none');
    expect(await display('#storage-status')).toBe('none');
    expect(await display('#export-ranking')).toBe('none');
    await page.getByRole('checkbox', { name: '勾选许小禾' }).check();
    await page.getByRole('button', { name: '+1', exact: true }).click();
    expect(await display('#toast')).toBe('flex');
    // Id rules give these a display of their own, which the attribute still beats.
    expect(await display('#score-form')).toBe('flex');
    await page.evaluate(() => {
      for (const id of ['undo', 'score-form', 'pagination']) document.getElementById(id).hidden = true;
    });
    for (const id of ['#undo', '#score-form', '#pagination']) expect(await display(id), id).toBe('none');
  });

  test('each theme sets the accent of "+3" and the pressed mode button, and its nameplate colour', async ({ page, pageServer }) => {
    const themes = {
      farm: ['rgb(216, 251, 158)', 'rgb(71, 48, 39)', ''],
      balloon: ['rgb(255, 197, 217)', 'rgb(99, 57, 93)', ''],
      sky: ['rgb(216, 200, 255)', 'rgba(40, 33, 68, 0.91)', ''],
      garden: ['rgb(255, 230, 150)', 'rgb(84, 48, 75)', '#54304b'],
      race: ['rgb(255, 219, 149)', 'rgb(41, 44, 71)', '#292c47'],
      town: ['rgb(255, 218, 167)', 'rgb(89, 59, 69)', '#593b45'],
      ocean: ['rgb(168, 244, 237)', 'rgb(22, 61, 87)', '#163d57'],
      rocket: ['rgb(255, 202, 158)', 'rgb(59, 50, 92)', '#3b325c'],
      music: ['rgb(234, 202, 255)', 'rgb(73, 48, 87)', '#493057'],
    };
    await openBoard(page, pageServer);
    // Selected: with nothing selected the quick buttons all take the plain look.
    await page.getByRole('checkbox', { name: '勾选许小禾' }).check();
    for (const [mode, [accent, plate, sign]] of Object.entries(themes)) {
      await page.evaluate((key) => document.querySelector(`.modes button[data-mode=${key}]`).click(), mode);
      const read = await page.evaluate((key) => ({
        plus3: getComputedStyle(document.querySelector('#score-form [data-points="3"]')).backgroundColor,
        pressed: getComputedStyle(document.querySelector(`.modes button[data-mode=${key}]`)).backgroundColor,
        plate: getComputedStyle(document.querySelector('.nameplate')).backgroundColor,
        sign: getComputedStyle(document.body).getPropertyValue('--world-sign').trim(),
        plus1: getComputedStyle(document.querySelector('#score-form [data-points="1"]')).backgroundColor,
      }), mode);
      expect(read, mode).toEqual({ plus3: accent, pressed: accent, plate, sign, plus1: 'rgb(189, 164, 250)' });
    }
  });

  test('a disabled quick button is at 45 % opacity and does not brighten under the pointer', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    const plus5 = page.getByRole('button', { name: '+5', exact: true });
    await plus5.hover({ force: true });
    expect(await plus5.evaluate((element) => [getComputedStyle(element).opacity, getComputedStyle(element).filter]))
      .toEqual(['0.45', 'none']);
    await page.getByRole('checkbox', { name: '勾选许小禾' }).check();
    await plus5.hover();
    expect(await plus5.evaluate((element) => [getComputedStyle(element).opacity, getComputedStyle(element).filter]))
      .toEqual(['1', 'brightness(1.13)']);
  });

  const widths = [
    // With two columns the roster fills its row of the window-high grid.
    { width: 781, columns: 2, rosterMax: 'none', bar: 'static' },
    { width: 780, columns: 1, rosterMax: '340px', bar: 'sticky' },
  ];
  for (const { width, columns, rosterMax, bar } of widths) {
    test(`at ${width} px the main grid has ${columns} column(s)`, async ({ page, pageServer }) => {
      await page.setViewportSize({ width, height: 1000 });
      await openBoard(page, pageServer);
      const read = await page.evaluate(() => ({
        columns: getComputedStyle(document.querySelector('main')).gridTemplateColumns.split(' ').length,
        rosterMax: getComputedStyle(document.querySelector('.roster')).maxHeight,
        bar: getComputedStyle(document.querySelector('.action-bar')).position,
      }));
      expect(read).toEqual({ columns, rosterMax, bar });
    });
  }

  test('a long name without spaces breaks instead of widening the roster; a 300 px page scrolls sideways', async ({ page, pageServer }) => {
    await openBoard(page, pageServer, { storage: rosterDoc({ 班: [['长'.repeat(80), 1]] }) });
    // A window up to 900 px high takes the rows down to 40 px, with room for two lines still.
    for (const [height, rowHeight] of [[1000, 48], [800, 40]]) {
      await page.setViewportSize({ width: 1280, height });
      const roster = await page.locator('.roster').evaluate((element) => element.getBoundingClientRect().width);
      const [name, row] = await Promise.all(['.member-name', '.roster-row'].map((selector) =>
        page.locator(selector).evaluate((element) => element.getBoundingClientRect().height)));
      expect(roster, `${height} px high`).toBeLessThan(420);
      // Broken onto two lines, the most a row of its fixed height shows.
      expect(name, `${height} px high`).toBeGreaterThanOrEqual(32);
      expect(row, `${height} px high`).toBe(rowHeight);
    }
    await page.setViewportSize({ width: 300, height: 800 });
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeGreaterThanOrEqual(310);
  });
});

test.describe('reduced motion', () => {
  for (const mode of ['farm', 'balloon', 'sky', 'garden', 'rocket']) {
    test(`${mode}: an award with reduced motion leaves no animation running; without it, it animates`, async ({ page, pageServer }) => {
      await page.clock.install();
      const roster = rosterDoc({ 班: [['甲', 9], ['乙', 30]] }, { mode });
      await page.emulateMedia({ reducedMotion: 'no-preference' });
      await openBoard(page, pageServer, { storage: roster });
      await page.getByRole('button', { name: /^乙，/ }).click();
      expect(await page.evaluate(() => document.getAnimations().length)).toBeGreaterThan(0);

      // 9 -> 10 raises the level, so the ring on the figure's ::after is drawn too.
      await page.emulateMedia({ reducedMotion: 'reduce' });
      await page.getByRole('button', { name: /^甲，/ }).click();
      await expect(page.locator('.plot.upgraded')).toHaveCount(1);
      expect(await page.evaluate(() => document.getAnimations().map((a) => a.animationName))).toEqual([]);
      await expect(page.locator('.float-points')).toHaveCount(1);
      const still = await page.evaluate(() => {
        const points = getComputedStyle(document.querySelector('.float-points'));
        const particles = document.querySelector('.particles');
        return { opacity: points.opacity, transform: points.transform,
          particles: particles ? getComputedStyle(particles).display : 'absent' };
      });
      expect(still).toEqual({ opacity: '1', transform: 'matrix(1, 0, 0, 1, 0, -10)',
        particles: mode === 'farm' ? 'absent' : 'none' });
    });
  }

  test('farm with reduced motion shows three drops resting level with the splash', async ({ page, pageServer }) => {
    await page.clock.install();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await openBoard(page, pageServer, { storage: rosterDoc({ 班: [['甲', 3]] }) });
    await page.getByRole('button', { name: /^甲，/ }).click();
    const drops = await page.locator('.water-drop').evaluateAll((elements) => elements.map((drop) => {
      const style = getComputedStyle(drop);
      return style.display === 'none' ? null : style.top;
    }));
    expect(drops).toEqual(['48px', '48px', '48px', null, null, null, null, null]);
    expect(await page.locator('.leaf-splash').evaluate((element) => getComputedStyle(element).top)).toBe('48px');
  });
});

// The GTK window paints without a compositor and marks the root with
// data-paint=software; there the idle motion changes the screen only at shared
// moments, between which every star, balloon and butterfly holds still, also
// one whose figure was drawn again after an award.
test.describe('idle motion painted in software', () => {
  const cases = [
    // Steps every 500 ms (stars), 400 ms (balloons) and 375 ms (butterflies);
    // `within` lies inside one step, `across` in the next.
    { mode: 'sky', animation: 'twinkle', property: 'opacity', within: [1050, 1450], across: 1550 },
    { mode: 'balloon', animation: 'bob', property: 'translate', within: [420, 780], across: 820, award: true },
    { mode: 'garden', animation: 'butterfly-loop', property: 'translate', within: [400, 740], across: 760, award: true },
  ];
  for (const { mode, animation, property, within, across, award } of cases) {
    test(`${mode}: every ${animation} holds between shared steps`, async ({ page, pageServer }) => {
      await page.emulateMedia({ reducedMotion: 'no-preference' });
      await markPaintedInSoftware(page);
      await openBoard(page, pageServer, { storage: rosterDoc({ 班: numberedMembers(12, (i) => 25 + i) }, { mode }) });
      const starts = () => page.evaluate((name) => document.getAnimations()
        .filter((item) => item.animationName === name).map((item) => item.startTime), animation);
      if (award) {
        await page.getByRole('button', { name: /^成员2，/ }).click();
        await expect(page.locator('.plot.scored')).toHaveCount(1);
        await expect.poll(async () => [...new Set(await starts())]).toEqual([0]);
      }
      const sample = (time) => page.evaluate(({ name, property, time }) => {
        const running = document.getAnimations().filter((item) => item.animationName === name);
        for (const item of running) {
          item.pause();
          item.currentTime = time;
        }
        return running.map((item) => getComputedStyle(item.effect.target)[property]);
      }, { name: animation, property, time });
      const [first, second, later] = [await sample(within[0]), await sample(within[1]), await sample(across)];
      expect(first.length).toBeGreaterThan(11);
      expect(second).toEqual(first);
      expect(later).not.toEqual(first);
      if (mode === 'balloon') {
        for (const value of first) expect(value).toMatch(/^(none|0px(?: -?\d+px)?)$/);
      }
    });
  }
});

// Painted in software, an award's texts take the same path as in a browser,
// drawn at a size rounded to 1/32 and, for the particles, a turn rounded to a
// whole degree: the moments sampled lie between steps, so a rule lost, or
// keyframes changed on one side only, shows.
test.describe('award texts painted in software', () => {
  const cases = [
    { mode: 'farm', target: '.float-points', times: [137, 411, 903, 1520] },
    { mode: 'garden', target: '.theme-cue', times: [61, 199, 437, 700] },
    { mode: 'sky', target: '.polish-flash', times: [301, 413, 655, 981] },
    { mode: 'balloon', target: '.particles i:nth-child(2)', times: [83, 290, 511, 777] },
  ];
  // Translation, scale and turn of the target as drawn, every motion paused at `time`.
  const drawnAt = (page, target, time) => page.evaluate(({ target, time }) => {
    const element = document.querySelector(target);
    for (const animation of element.getAnimations()) {
      animation.pause();
      animation.currentTime = time;
    }
    const style = getComputedStyle(element);
    const matrix = new DOMMatrix();
    if (style.translate !== 'none') {
      const [x, y = '0px'] = style.translate.split(' ');
      matrix.translateSelf(parseFloat(x), parseFloat(y));
    }
    if (style.scale !== 'none') matrix.scaleSelf(parseFloat(style.scale));
    if (style.transform !== 'none') matrix.multiplySelf(new DOMMatrix(style.transform));
    return {
      x: matrix.e,
      y: matrix.f,
      scale: Math.hypot(matrix.a, matrix.b),
      turn: (Math.atan2(matrix.b, matrix.a) * 180) / Math.PI,
      opacity: Number(style.opacity),
    };
  }, { target, time });

  for (const { mode, target, times } of cases) {
    test(`${mode}: ${target} follows the browser's path in steps`, async ({ page, pageServer }) => {
      const software = await page.context().newPage();
      const awarded = [];
      for (const [board, paint] of [[page, false], [software, true]]) {
        await board.emulateMedia({ reducedMotion: 'no-preference' });
        if (paint) await markPaintedInSoftware(board);
        await openBoard(board, pageServer, { storage: rosterDoc({ 班: numberedMembers(4, (i) => 3 + i) }, { mode, muted: true }) });
        await board.getByRole('button', { name: /^成员2，/ }).click();
        await expect(board.locator(target)).toHaveCount(1);
        const drawn = [];
        for (const time of times) drawn.push(await drawnAt(board, target, time));
        awarded.push(drawn);
      }
      const [browser, stepped] = awarded;
      for (const [i, time] of times.entries()) {
        const [want, got] = [browser[i], stepped[i]];
        const at = `${time} ms`;
        expect(got.x, at).toBeCloseTo(want.x, 2);
        expect(got.y, at).toBeCloseTo(want.y, 2);
        expect(got.opacity, at).toBeCloseTo(want.opacity, 3);
        expect(got.scale * 32, at).toBeCloseTo(Math.round(want.scale * 32), 4);
        expect(got.turn, at).toBeCloseTo(Math.round(want.turn), 4);
        // Between steps: the rounding is seen to act.
        expect(Math.abs(want.scale * 32 - Math.round(want.scale * 32)) > 1e-3
          || Math.abs(want.turn - Math.round(want.turn)) > 1e-3, at).toBe(true);
      }
    });
  }
});

test.describe('small faults of a full class', () => {
  test('with nothing selected +1, +3 and +5 all look disabled alike; selected, +1 and +3 take their colours', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    const looks = () => page.locator('#score-form > [data-points]').evaluateAll((buttons) =>
      buttons.map((element) => [getComputedStyle(element).backgroundColor, getComputedStyle(element).color]));
    const idle = await looks();
    expect(idle[0]).toEqual(idle[2]);
    expect(idle[1]).toEqual(idle[2]);
    await page.getByRole('checkbox', { name: '勾选许小禾' }).check();
    const [plus1, plus3, plus5] = await looks();
    expect(plus1[0]).toBe('rgb(189, 164, 250)');
    expect(plus3[0]).toBe('rgb(216, 251, 158)');
    expect(plus5[0]).toBe('rgb(65, 52, 81)');
  });

  test('a roster row\'s name button is named by the name alone, without the avatar\'s letter', async ({ page, pageServer }) => {
    await openBoard(page, pageServer);
    await expect(page.locator('.roster-row .locate').first()).toHaveAccessibleName('林小满');
  });

  // Three-character names with a number: at 50 members on a 1366 x 705 window
  // the places' medals must not cut them.
  test('at 50 members the medal leaves a nameplate\'s name whole', async ({ page, pageServer }) => {
    await page.setViewportSize({ width: 1366, height: 705 });
    const members = Array.from({ length: 50 }, (_, i) => [`宋子涵${i}`, i < 3 ? 30 - i : i % 20]);
    await openBoard(page, pageServer, { storage: rosterDoc({ 班: members }) });
    const cut = await page.locator('.plot').evaluateAll((plots) => plots
      .filter((plot) => plot.querySelector('.medal'))
      .map((plot) => plot.querySelector('.plate-name'))
      .filter((name) => name.scrollWidth > name.clientWidth + 0.5)
      .map((name) => name.textContent));
    expect(cut).toEqual([]);
    await expect(page.locator('.medal')).toHaveCount(3);
  });
});
