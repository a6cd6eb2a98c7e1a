// The class record's own rules, called directly in the page: entry times with
// their offset, the user's calendar (Monday weeks, month edges, time zones),
// the revoke rule, the browser's bound of 20 000 entries, decoding with a
// count of skipped rows, the CSV text, and the record's views with callbacks.
import { test, expect } from './fixtures.mjs';

// Instants written as UTC so that each case reads the same in every time zone.
const at = (text) => Date.parse(text);

test.describe('entry times and the calendar in Asia/Shanghai', () => {
  test.use({ timezoneId: 'Asia/Shanghai' });

  test('an entry carries local time with its offset, and is shown in Chinese', async ({ page, pageServer }) => {
    const out = await inRecord(page, pageServer, (record, { instant }) => {
      const entry = record.makeEntry({
        klass: { id: 'c', name: '一班' }, member: { id: 'm', name: '林小满' },
        amount: 3, kind: 'award', date: new Date(instant),
      });
      return { entry, shown: record.formatTime(Date.parse(entry.time)) };
    }, { instant: at('2026-12-21T06:05:00Z') });
    expect(out.entry).toMatchObject({
      time: '2026-12-21T14:05:00+08:00', classId: 'c', className: '一班', memberId: 'm',
      memberName: '林小满', amount: 3, kind: 'award', reason: '',
    });
    expect(out.entry.id).toMatch(/^[0-9a-f-]{36}$/);
    expect('revokes' in out.entry).toBe(false);
    expect(out.shown).toBe('12月21日 周一 14:05');
  });

  test('periods: weeks start on Monday, months on the 1st, days at local midnight', async ({ page, pageServer }) => {
    // Each case: the moment the view is drawn, entries as [local time, amount],
    // and the expected totals of the one member.
    const cases = [
      {
        name: 'Monday morning: Sunday night is last week but this month',
        now: '2026-12-21T09:00:00+08:00',
        entries: [['2026-12-20T23:59:59+08:00', 1], ['2026-12-21T00:00:00+08:00', 2], ['2026-11-30T10:00:00+08:00', 4]],
        totals: { today: 2, week: 2, month: 3, all: 7 },
      },
      {
        name: 'Sunday night: the whole week since Monday counts',
        now: '2026-12-27T23:00:00+08:00',
        entries: [['2026-12-21T00:00:00+08:00', 1], ['2026-12-20T23:59:59+08:00', 10], ['2026-12-27T22:00:00+08:00', 5]],
        totals: { today: 5, week: 6, month: 16, all: 16 },
      },
      {
        name: 'December 1st (a Tuesday): the week began in November',
        now: '2026-12-01T10:00:00+08:00',
        entries: [['2026-11-29T12:00:00+08:00', 8], ['2026-11-30T10:00:00+08:00', 3], ['2026-12-01T08:00:00+08:00', -1]],
        totals: { today: -1, week: 2, month: -1, all: 10 },
      },
      {
        name: 'New Year: month and year change together',
        now: '2027-01-01T00:30:00+08:00',
        entries: [['2026-12-31T23:59:00+08:00', 4], ['2027-01-01T00:10:00+08:00', 1]],
        totals: { today: 1, week: 5, month: 1, all: 5 },
      },
      {
        name: 'an entry written in another zone counts by this zone\'s calendar',
        now: '2026-12-21T09:00:00+08:00',
        // 20 December 17:30 in UTC is 21 December 01:30 here.
        entries: [['2026-12-20T17:30:00+00:00', 6]],
        totals: { today: 6, week: 6, month: 6, all: 6 },
      },
    ];
    const results = await inRecord(page, pageServer, (record, cases) => cases.map((c) => {
      const book = record.createRecordBook(c.entries.map(([time, amount], i) => ({
        id: `e${i}`, time, classId: 'c', className: '一班', memberId: 'm', memberName: '甲', amount, kind: 'award', reason: '',
      })).sort((a, b) => Date.parse(a.time) - Date.parse(b.time)));
      const { totals } = record.periodTotals(book.classRecord('c'), Date.parse(c.now));
      const { today, week, month, all } = totals.get('m');
      return { today, week, month, all };
    }), cases);
    for (const [i, c] of cases.entries()) expect(results[i], c.name).toEqual(c.totals);
  });

  test('the 30 day chart ends today and sums each local day of the class', async ({ page, pageServer }) => {
    const out = await inRecord(page, pageServer, (record) => {
      const entries = [
        ['2026-11-21T12:00:00+08:00', 9], // 31 days back: outside
        ['2026-11-22T12:00:00+08:00', 2],
        ['2026-12-20T23:59:00+08:00', 1],
        ['2026-12-21T08:00:00+08:00', 3],
        ['2026-12-21T09:00:00+08:00', -1],
      ].map(([time, amount], i) => ({ id: `e${i}`, time, classId: 'c', className: '一班', memberId: `m${i}`, memberName: `甲${i}`, amount, kind: amount < 0 ? 'undo' : 'award', reason: '' }));
      const days = record.dayBuckets(record.createRecordBook(entries).classRecord('c').days, Date.parse('2026-12-21T10:00:00+08:00'));
      return { count: days.length, first: days[0].key, last: days.at(-1).key, nonZero: days.filter((d) => d.total).map((d) => [d.key, d.total]) };
    });
    expect(out).toEqual({ count: 30, first: 20261122, last: 20261221, nonZero: [[20261122, 2], [20261220, 1], [20261221, 2]] });
  });
});

test.describe('entry times in other zones', () => {
  const instant = at('2026-12-21T06:05:00Z');
  for (const [zone, time, shown] of [
    ['UTC', '2026-12-21T06:05:00+00:00', '12月21日 周一 06:05'],
    ['America/New_York', '2026-12-21T01:05:00-05:00', '12月21日 周一 01:05'],
    ['Asia/Kolkata', '2026-12-21T11:35:00+05:30', '12月21日 周一 11:35'],
    ['Pacific/Honolulu', '2026-12-20T20:05:00-10:00', '12月20日 周日 20:05'],
  ]) {
    test.describe(zone, () => {
      test.use({ timezoneId: zone });
      test(`the same moment is ${time} and reads ${shown}`, async ({ page, pageServer }) => {
        const out = await inRecord(page, pageServer, (record, instant) => {
          const time = record.localIsoTime(new Date(instant));
          return { time, same: Date.parse(time) === instant, shown: record.formatTime(instant) };
        }, instant);
        expect(out).toEqual({ time, same: true, shown });
      });
    });
  }

  test.describe('America/New_York', () => {
    test.use({ timezoneId: 'America/New_York' });
    test('an entry written in Shanghai on Monday morning falls on Sunday here, in last week', async ({ page, pageServer }) => {
      const out = await inRecord(page, pageServer, (record) => {
        const book = record.createRecordBook([{ id: 'e', time: '2026-12-21T07:00:00+08:00', classId: 'c', className: '一班', memberId: 'm', memberName: '甲', amount: 4, kind: 'award', reason: '' }]);
        const { totals } = record.periodTotals(book.classRecord('c'), Date.parse('2026-12-21T12:00:00-05:00'));
        return { shown: record.formatTime(Date.parse('2026-12-21T07:00:00+08:00')), week: totals.get('m').week, today: totals.get('m').today };
      });
      expect(out).toEqual({ shown: '12月20日 周日 18:00', week: 0, today: 0 });
    });
  });
});

test.describe('record rules', () => {
  test('a revoke takes back the award, never below zero', async ({ page, pageServer }) => {
    const cases = [
      { name: 'enough left', amount: 5, score: 12, change: -5 },
      { name: 'exactly the award', amount: 5, score: 5, change: -5 },
      { name: 'less left than the award', amount: 5, score: 3, change: -3 },
      { name: 'nothing left', amount: 5, score: 0, change: 0 },
    ];
    const changes = await inRecord(page, pageServer, (record, cases) =>
      cases.map((c) => record.revokeChange(c.amount, c.score)), cases);
    for (const [i, c] of cases.entries()) expect(Object.is(changes[i], c.change), `${c.name}: ${changes[i]}`).toBe(true);
  });

  test('the browser keeps the newest 20 000 entries, and every total follows what is kept', async ({ page, pageServer }) => {
    const out = await inRecord(page, pageServer, (record) => {
      const book = record.createRecordBook();
      book.limit(record.recordCap);
      // 20 005 entries of 1 point, one a minute; the first five also hold a revoke.
      for (let i = 0; i < 20005; i += 1) {
        const time = record.localIsoTime(new Date(Date.UTC(2026, 10, 1) + i * 60000));
        book.add({ id: `e${i}`, time, classId: 'c', className: '一班', memberId: i % 2 ? 'odd' : 'even', memberName: 'x', amount: i < 5 ? -1 : 1,
          kind: i < 5 ? 'revoke' : 'award', reason: '', ...(i < 5 ? { revokes: `r${i}` } : {}) });
      }
      const klass = book.classRecord('c');
      const daySum = [...klass.days.values()].reduce((a, b) => a + b, 0);
      return {
        length: book.entries.length, first: book.entries[0].id, classLength: klass.entries.length,
        even: klass.members.get('even').total, odd: klass.members.get('odd').total, daySum,
        revoked: klass.revoked.size, oldGone: klass.byId.has('e4'), memberEntries: klass.members.get('even').entries.length,
      };
    });
    expect(out).toEqual({ length: 20000, first: 'e5', classLength: 20000, even: 10000, odd: 10000, daySum: 20000,
      revoked: 0, oldGone: false, memberEntries: 10000 });
  });

  test('rows that do not decode are skipped and counted: the host\'s list and the browser\'s stored text', async ({ page, pageServer }) => {
    const good = { id: 'a', time: '2026-12-21T14:05:00+08:00', classId: 'c', className: '一班', memberId: 'm', memberName: '甲', amount: 3, kind: 'award', reason: '' };
    const bad = [null, 7, [], { ...good, kind: 'bonus' }, { ...good, amount: 1.5 }, { ...good, time: 'yesterday' },
      { ...good, time: '2026-12-21 14:05' }, { ...good, reason: null }, { ...good, kind: 'revoke' }, { ...good, memberId: ' ' }];
    const revoke = { ...good, id: 'r', kind: 'revoke', amount: -3, revokes: 'a' };
    const listed = await inRecord(page, pageServer, (record, { good, bad, revoke }) => {
      const { entries, skipped } = record.decodeEntries([good, ...bad, revoke]);
      return { kept: entries.map((e) => e.id), skipped, notList: record.decodeEntries({}).skipped };
    }, { good, bad, revoke });
    expect(listed).toEqual({ kept: ['a', 'r'], skipped: 10, notList: 1 });

    // Stored rows: each case spoils the text the codec wrote for [good, revoke, good with a reason].
    const cases = [
      { name: 'nothing stored', spoil: 'null', kept: 0, skipped: 0 },
      { name: 'not JSON', spoil: '"{oops"', kept: 0, skipped: 1 },
      { name: 'a list instead of the record', spoil: '"[]"', kept: 0, skipped: 1 },
      { name: 'as written', spoil: 'text', kept: 3, skipped: 0 },
      { name: 'a row that is no list', spoil: 'text.replace(\'"rows":[\', \'"rows":[7,\')', kept: 3, skipped: 1 },
      { name: 'a row naming no known member', spoil: 'text.replace(\'"rows":[\', \'"rows":[["x","2026-12-21T14:05:00+08:00",9,1,"award",0],\')', kept: 3, skipped: 1 },
      { name: 'a row with an unknown reason', spoil: 'text.replace(\'"rows":[\', \'"rows":[["x","2026-12-21T14:05:00+08:00",0,1,"award",5],\')', kept: 3, skipped: 1 },
      { name: 'a revoke without its award', spoil: 'text.replace(\',"a"]\', \']\')', kept: 2, skipped: 1 },
    ];
    const stored = await inRecord(page, pageServer, (record, { cases, good, revoke }) => {
      const text = record.createRecordCodec().encode([good, revoke, { ...good, id: 'b', reason: '积极发言' }]);
      return cases.map((c) => {
        const { entries, skipped } = record.createRecordCodec().decode((0, eval)(`(text) => ${c.spoil}`)(text));
        return { kept: entries.length, skipped, entries };
      });
    }, { cases, good, revoke });
    for (const [i, c] of cases.entries()) expect({ kept: stored[i].kept, skipped: stored[i].skipped }, c.name).toEqual({ kept: c.kept, skipped: c.skipped });
    expect(stored[3].entries).toEqual([good, revoke, { ...good, id: 'b', reason: '积极发言' }]);
  });

  test('20 000 entries with random ids fit in the browser\'s local storage beside a roster, and read back the same', async ({ page, pageServer }) => {
    const out = await inRecord(page, pageServer, (record) => {
      localStorage.setItem('quilvane-v1', 'x'.repeat(200000)); // a roster of a few thousand members
      const classes = Array.from({ length: 4 }, (_, i) => ({ id: crypto.randomUUID(), name: `${i + 1}年级一班` }));
      const members = Array.from({ length: 200 }, (_, i) => ({ id: crypto.randomUUID(), name: `成员${i}` }));
      const entries = Array.from({ length: record.recordCap + 50 }, (_, i) => record.makeEntry({
        klass: classes[i % 4], member: members[i % 200], amount: 1 + (i % 5), kind: 'award', reason: i % 3 ? '认真完成作业' : '',
        date: new Date(Date.UTC(2026, 0, 1) + i * 60000) }));
      const storage = record.browserRecordStorage();
      const written = storage.write(entries);
      const chars = localStorage.getItem(record.recordStorageKey).length;
      entries.at(-1).reason = '帮助同学';
      storage.forget([entries.at(-1)]);
      const rewritten = storage.write(entries);
      const back = record.browserRecordStorage().load();
      return { written, rewritten, chars, kept: back.entries.length, skipped: back.skipped,
        same: JSON.stringify(back.entries) === JSON.stringify(entries.slice(50)) };
    });
    expect(out).toMatchObject({ written: true, rewritten: true, kept: 20000, skipped: 0, same: true });
    expect(out.chars).toBeLessThan(2_500_000);
  });

  test('the score line runs back from the score the member has now', async ({ page, pageServer }) => {
    const out = await inRecord(page, pageServer, (record) => {
      const entry = (i, amount) => ({ time: record.localIsoTime(new Date(Date.UTC(2026, 11, 1 + i))), amount });
      const line = record.scoreSeries([entry(0, 3), entry(1, 5), entry(2, -2)], 10).map((p) => p.score);
      const long = Array.from({ length: 5000 }, (_, i) => entry(i % 28, 1));
      const thinned = record.scoreSeries(long, 6000);
      return { line, thinned: thinned.length, first: thinned[0].score, last: thinned.at(-1).score, none: record.scoreSeries([], 4) };
    });
    // 10 now, so 4 before the first of these entries (the record may start later than the member).
    expect(out).toEqual({ line: [4, 7, 12, 10], thinned: 400, first: 1000, last: 6000, none: [] });
  });

  test('the CSV: BOM, header, CRLF between rows, guarded names and reasons', async ({ page, pageServer }) => {
    const csv = await inRecord(page, pageServer, (record) => {
      const base = { classId: 'c', memberId: 'm', reason: '' };
      return record.recordCsv([
        { ...base, id: '1', time: '2026-12-21T14:05:00+08:00', className: '一班', memberName: '林小满', amount: 3, kind: 'award', reason: '积极发言' },
        { ...base, id: '2', time: '2026-12-21T14:06:09+08:00', className: '=HYPERLINK("x")', memberName: ' +1', amount: -3, kind: 'undo' },
        { ...base, id: '3', time: '2026-12-22T08:00:00-05:00', className: '一班', memberName: '@a', amount: -2, kind: 'revoke', reason: '-说"错"了', revokes: '1' },
        { ...base, id: '4', time: '2026-12-22T08:01:00-05:00', className: '一班', memberName: '甲', amount: 0, kind: 'pick' },
      ]);
    });
    // Newest first, as the desktop workbook lists them; times in their own offset.
    expect(csv).toBe('\uFEFF时间,班级,姓名,变化,类型,原因\r\n'
      + '2026-12-22 08:01,"一班","甲",0,点名,""\r\n'
      + '2026-12-22 08:00,"一班","\'@a",-2,撤回,"\'-说""错""了"\r\n'
      + '2026-12-21 14:06,"\'=HYPERLINK(""x"")","\' +1",-3,撤销,""\r\n'
      + '2026-12-21 14:05,"一班","林小满",3,加分,"积极发言"');
    expect(await inRecord(page, pageServer, (record) => [record.recordCsv([]), record.recordFileName('三年级一班')]))
      .toEqual(['\uFEFF时间,班级,姓名,变化,类型,原因\r\n', '三年级一班-课堂记录.csv']);
  });

  // The host's rule for an entry (host/storage/record_validation.cpp), which the
  // page's check must be: text blank by the host's rule or over 100 code points,
  // an amount of the wrong sign for its kind, and `revokes` anywhere but a revoke.
  test('an entry is kept exactly when the host would take it', async ({ page, pageServer }) => {
    const good = { id: 'a', time: '2026-12-21T14:05:00+08:00', classId: 'c', className: '一班', memberId: 'm', memberName: '甲', amount: 3, kind: 'award', reason: '' };
    const long = '😀'.repeat(100);
    const cases = [
      { name: 'an award', entry: good, kept: true },
      { name: 'an award of 0', entry: { ...good, amount: 0 }, kept: true },
      { name: 'an award taking points', entry: { ...good, amount: -1 }, kept: false },
      { name: 'an undo of an award', entry: { ...good, kind: 'undo', amount: -3 }, kept: true },
      { name: 'an undo of a revoke', entry: { ...good, kind: 'undo', amount: 3 }, kept: true },
      { name: 'a revoke', entry: { ...good, kind: 'revoke', amount: -3, revokes: 'x' }, kept: true },
      { name: 'a revoke giving points', entry: { ...good, kind: 'revoke', amount: 3, revokes: 'x' }, kept: false },
      { name: 'a revoke naming a blank award', entry: { ...good, kind: 'revoke', amount: -3, revokes: '\u200b' }, kept: false },
      { name: 'an award naming an award', entry: { ...good, revokes: 'x' }, kept: false },
      { name: 'an award with revokes null', entry: { ...good, revokes: null }, kept: true },
      { name: 'a pick', entry: { ...good, kind: 'pick', amount: 0 }, kept: true },
      { name: 'a pick with points', entry: { ...good, kind: 'pick', amount: 1 }, kept: false },
      { name: 'a member name of U+200B alone', entry: { ...good, memberName: '\u200b' }, kept: false },
      { name: 'a member id of U+0085 alone', entry: { ...good, memberId: '\u0085' }, kept: false },
      { name: 'a class name of U+2060 alone', entry: { ...good, className: '\u2060' }, kept: false },
      { name: 'an entry id of U+FEFF alone', entry: { ...good, id: '\ufeff' }, kept: false },
      { name: 'an empty class name', entry: { ...good, className: '' }, kept: false },
      { name: 'names of 100 code points', entry: { ...good, className: long, memberName: long, reason: long }, kept: true },
      { name: 'a member name of 101 code points', entry: { ...good, memberName: long + 'x' }, kept: false },
      { name: 'a class name of 101 code points', entry: { ...good, className: long + 'x' }, kept: false },
      { name: 'a reason of 101 code points', entry: { ...good, reason: long + 'x' }, kept: false },
    ];
    const kept = await inRecord(page, pageServer, (record, entries) => entries.map(record.validEntry), cases.map((c) => c.entry));
    for (const [i, c] of cases.entries()) expect(kept[i], c.name).toBe(c.kept);
  });

  test('the reason list: trimmed, no repeats, at most 12 of at most 100 characters', async ({ page, pageServer }) => {
    const out = await inRecord(page, pageServer, (record) => {
      const twelve = Array.from({ length: 12 }, (_, i) => `原因${i}`);
      return {
        fallback: record.normalizeReasons(null),
        cleaned: record.normalizeReasons([' 帮助同学 ', '帮助同学', '', '\u200b\u2060', '\u200b帮助同学\u0085', 3, 'x'.repeat(101), '😀'.repeat(100)]),
        capped: record.normalizeReasons([...twelve, '第十三']).length,
        problems: [record.reasonProblem([], ' \u200b '), record.reasonProblem(['甲'], '\u2060甲 '), record.reasonProblem(twelve, '新'),
          record.reasonProblem([], 'x'.repeat(101)), record.reasonProblem([], '新')],
      };
    });
    expect(out).toEqual({
      fallback: ['积极发言', '认真完成作业', '帮助同学', '遵守纪律'],
      cleaned: ['帮助同学', '😀'.repeat(100)],
      capped: 12,
      problems: ['请输入原因', '已有这个原因', '最多 12 个原因', '原因最多 100 个字', ''],
    });
  });
});

test.describe('record views', () => {
  test.use({ timezoneId: 'Asia/Shanghai' });

  test('the record view: class totals, per-member rows incl. a former member, 30 bars, newest first', async ({ page, pageServer }) => {
    await inRecord(page, pageServer, async (record) => {
      const entry = (id, time, memberId, memberName, amount, kind = 'award', extra = {}) => ({
        id, time, classId: 'c', className: '一班', memberId, memberName, amount, kind, reason: '', ...extra });
      const book = record.createRecordBook([
        entry('1', '2026-12-14T10:00:00+08:00', 'gone', '旧名', 4),
        entry('2', '2026-12-21T08:00:00+08:00', 'a', '甲', 3, 'award', { reason: '积极发言' }),
        entry('3', '2026-12-21T08:01:00+08:00', 'b', '乙', 5),
        entry('4', '2026-12-21T08:02:00+08:00', 'b', '乙', -5, 'undo'),
        entry('5', '2026-12-21T08:03:00+08:00', 'a', '甲', 0, 'pick'),
      ]);
      window.__calls = [];
      const nowMs = Date.parse('2026-12-21T09:00:00+08:00');
      const reads = record.createRecordReads({ stored: record.nothingStored, book, since: 0 });
      await reads.read('c', nowMs);
      const view = record.recordView({
        klass: { id: 'c', name: '一班', members: [{ id: 'a', name: '甲', score: 3 }, { id: 'b', name: '乙', score: 0 }] },
        shown: reads.shown('c', nowMs), nowMs, sortBy: '',
        on: { openMember: (id) => window.__calls.push(['open', id]), sort: (p, k) => window.__calls.push(['sort', p, k]),
          exportRecord: () => window.__calls.push(['export']), editReasons: () => window.__calls.push(['reasons']) },
      });
      document.body.replaceChildren(view);
    });
    await expect(page.locator('.record-sum')).toHaveText(['今天+3', '本周+3', '本月+7', '全部+7', '今日点名1 次']);
    await expect(page.locator('.totals-table tbody tr')).toHaveText(['甲+3+3+3+3', '乙0000', '旧名00+4+4']);
    await expect(page.locator('.totals-table tbody tr.former')).toHaveText('旧名00+4+4');
    await expect(page.locator('.day')).toHaveCount(30);
    await expect(page.locator('.record-entry .entry-name')).toHaveText(['甲', '乙', '乙', '甲', '旧名']);
    await expect(page.locator('.record-entry').first()).toContainText('12月21日 周一 08:03');
    await expect(page.locator('.record-entry').nth(1)).toContainText('−5撤销');

    await page.getByRole('button', { name: '旧名的记录' }).click();
    await page.getByRole('button', { name: '本周' }).click();
    await page.getByRole('button', { name: '导出记录' }).click();
    await page.getByRole('button', { name: '原因列表' }).click();
    expect(await page.evaluate(() => window.__calls)).toEqual([['open', 'gone'], ['sort', 'week', 'week'], ['export'], ['reasons']]);
  });

  // Desktop: what the store held before the run began, read a few rows at a
  // time, plus the run's own entries from the book; each counted once.
  test('the view and a member\'s history add the run\'s entries to what was stored before it', async ({ page, pageServer }) => {
    const result = await inRecord(page, pageServer, async (record) => {
      const entry = (id, time, memberId, memberName, amount, kind = 'award', extra = {}) => ({
        id, time, classId: 'c', className: '一班', memberId, memberName, amount, kind, reason: '', ...extra });
      const since = Date.parse('2026-12-21T08:30:00+08:00');
      // Stored before the run: 甲 (then named 甲甲) an award of 4 last week and 2 today; 乙 one of 1 today.
      const stored = [
        entry('s1', '2026-12-14T10:00:00+08:00', 'a', '甲甲', 4),
        entry('s2', '2026-12-21T08:00:00+08:00', 'a', '甲甲', 2),
        entry('s3', '2026-12-21T08:10:00+08:00', 'b', '乙', 1),
      ];
      const asked = [];
      const host = {
        async loadRecordTotals(query) {
          asked.push(['totals', query.to]);
          return { members: [
            { memberId: 'a', memberName: '甲甲', today: 2, week: 2, month: 6, all: 6 },
            { memberId: 'b', memberName: '乙', today: 1, week: 1, month: 1, all: 1 }], picksToday: 1, skipped: 0 };
        },
        async loadRecordDays(query) {
          asked.push(['days', query.to]);
          return { days: [{ day: '2026-12-14', net: 4, entries: 1 }, { day: '2026-12-21', net: 3, entries: 2 }] };
        },
        async loadRecordPage({ memberId = null, before = null, limit, to }) {
          asked.push(['page', memberId, before, limit, to]);
          const rows = stored.filter((e) => memberId === null || e.memberId === memberId).reverse();
          const start = Number(before ?? 0);
          return { entries: rows.slice(start, start + limit), next: start + limit < rows.length ? String(start + limit) : null, skipped: 0, dropped: 0 };
        },
      };
      // The run: 甲, now 甲, +3 at 09:00; the stored +2 to 甲 revoked.
      const book = record.createRecordBook([
        entry('r1', '2026-12-21T09:00:00+08:00', 'a', '甲', 3),
        entry('r2', '2026-12-21T09:01:00+08:00', 'a', '甲', -2, 'revoke', { revokes: 's2' }),
      ]);
      const reads = record.createRecordReads({ stored: host, book, since });
      const nowMs = Date.parse('2026-12-21T10:00:00+08:00');
      const before = reads.shown('c', nowMs);
      await reads.read('c', nowMs);
      await reads.read('c', nowMs);
      const shown = reads.shown('c', nowMs);
      const history = await reads.member('c', 'a', 2);
      const older = await reads.member('c', 'a', 4, history.list);
      return {
        before,
        totals: [...shown.totals],
        picksToday: shown.picksToday,
        today: shown.days.get(20261221),
        lastWeek: shown.days.get(20261214),
        newest: shown.newest.map((e) => e.id),
        history: { shown: history.shown, more: history.more, revoked: history.record.revoked.has('s2'),
          revocable: record.entryRevocable(history.record, stored[1]) },
        older: { ids: older.record.members.get('a').entries.map((e) => e.id), more: older.more },
        asked,
      };
    });
    expect(result.before).toBe(null);
    expect(result.totals).toEqual([
      ['a', { name: '甲', today: 3, week: 3, month: 7, all: 7 }],
      ['b', { name: '乙', today: 1, week: 1, month: 1, all: 1 }]]);
    expect(result.picksToday).toBe(1);
    expect([result.today, result.lastWeek]).toEqual([4, 4]);
    expect(result.newest).toEqual(['r2', 'r1', 's3', 's2', 's1']);
    // The two newest are the run's own (the revoke of a stored award among
    // them); one stored row is read to know that older ones exist.
    expect(result.history).toEqual({ shown: 2, more: true, revoked: true, revocable: false });
    expect(result.older).toEqual({ ids: ['s1', 's2', 'r1', 'r2'], more: false });
    const since = Date.parse('2026-12-21T08:30:00+08:00');
    // Each stored part read once, up to the run's start; the member's stored pages from the newest back.
    expect(result.asked.slice(0, 3).map(([what, ...rest]) => [what, rest.at(-1)]))
      .toEqual([['totals', since], ['days', since], ['page', since]]);
    expect(result.asked.slice(3)).toEqual([['page', 'a', null, 1, since], ['page', 'a', '1', 1, since]]);
  });

  test('a member\'s history offers 撤回 on awards neither revoked nor undone, and draws its score line', async ({ page, pageServer }) => {
    await inRecord(page, pageServer, (record) => {
      const entry = (id, minute, amount, kind, extra = {}) => ({ id, time: `2026-12-21T08:0${minute}:00+08:00`, classId: 'c', className: '一班',
        memberId: 'a', memberName: '甲', amount, kind, reason: '', ...extra });
      const book = record.createRecordBook([
        entry('1', 0, 3, 'award'), entry('2', 1, 5, 'award'), entry('3', 2, -5, 'revoke', { revokes: '2' }),
        entry('4', 3, 2, 'award'), entry('5', 4, -2, 'undo'), entry('6', 5, 0, 'pick'),
      ]);
      window.__revoked = [];
      const content = record.memberHistory({ member: { id: 'a', name: '甲', score: 3 }, record: book.classRecord('c'),
        on: { revoke: (e) => window.__revoked.push(e.id), close: () => window.__revoked.push('closed') } });
      record.showDialog('member-history', content, { label: 'member-history-title' });
    });
    const dialog = page.getByRole('dialog', { name: '甲' });
    await expect(dialog).toBeVisible();
    await expect(dialog.locator('.history-score')).toHaveText('3 分');
    // Newest first: pick, undo, award 2 (undone by it), revoke, award 5 (revoked), award 3 (revocable).
    await expect(dialog.locator('.record-entry .entry-kind')).toHaveText(['点名', '撤销', '加分', '撤回', '加分', '加分']);
    await expect(dialog.getByRole('button', { name: /^撤回/ })).toHaveCount(1);
    await expect(dialog.locator('.record-entry').nth(2).locator('.entry-revoked')).toHaveText('已撤销');
    await expect(dialog.locator('.record-entry').nth(4).locator('.entry-revoked')).toHaveText('已撤回');
    // 0 → 3 → 8 → 3 → 5 → 3 → 3 as steps.
    await expect(dialog.locator('svg.score-line polyline')).toHaveCount(1);
    await expect(dialog.locator('svg.score-line')).toHaveAttribute('aria-label', '积分从 0 到 3');
    await dialog.getByRole('button', { name: /^撤回/ }).first().click();
    await dialog.getByRole('button', { name: '关闭' }).click();
    expect(await page.evaluate(() => window.__revoked)).toEqual(['1', 'closed']);
  });

  test('reason chips hand on the reason tapped; the editor adds, refuses and removes', async ({ page, pageServer }) => {
    await inRecord(page, pageServer, (record) => {
      window.__log = [];
      const chips = record.reasonChips({ reasons: ['积极发言', '帮助同学'], chosen: '帮助同学',
        on: { choose: (r) => window.__log.push(['choose', r]), edit: () => window.__log.push(['edit']) } });
      const editor = record.reasonsEditor({ reasons: Array.from({ length: 11 }, (_, i) => `原因${i}`),
        on: { change: (list) => window.__log.push(['change', list.length, list.at(-1)]), close: () => window.__log.push(['close']) } });
      document.body.replaceChildren(chips, editor);
    });
    await expect(page.getByRole('button', { name: '帮助同学' })).toHaveAttribute('aria-pressed', 'true');
    await page.getByRole('button', { name: '积极发言' }).press('Enter');
    await page.getByRole('button', { name: '帮助同学' }).click();
    await page.getByRole('button', { name: '编辑原因列表' }).click();

    const field = page.getByRole('textbox', { name: '新的原因' });
    await expect(field).toHaveAttribute('maxlength', '100');
    await field.fill('原因3');
    await field.press('Enter');
    await expect(page.locator('.reason-hint')).toHaveText('已有这个原因');
    await field.fill(' 认真听讲 ');
    await field.press('Enter');
    await expect(page.locator('.reason-items li')).toHaveCount(12);
    await expect(field).toBeDisabled();
    await expect(page.locator('.reason-hint')).toHaveText('最多 12 个原因');
    await page.getByRole('button', { name: '删除 原因0' }).click();
    await expect(field).toBeEnabled();
    await page.getByRole('button', { name: '完成' }).click();
    expect(await page.evaluate(() => window.__log)).toEqual([
      ['choose', '积极发言'], ['choose', '帮助同学'], ['edit'], ['change', 12, '认真听讲'], ['change', 11, '认真听讲'], ['close']]);
  });
});

// ---- helpers ----

// Runs fn(recordModule, arg) in a page of the board's origin that has not
// started the board (a 404 page), so nothing but the record module runs.
async function inRecord(page, server, fn, arg) {
  if (!page.url().startsWith(server.url)) await page.goto(server.url + '/no-board');
  return page.evaluate(async ({ source, arg }) => {
    const record = { ...await import('/record.js'), ...await import('/record-view.js'), ...await import('/record-reads.js') };
    return (0, eval)(`(${source})`)(record, arg);
  }, { source: fn.toString(), arg });
}
