// The class record with 100 000 entries in the active class, in desktop mode
// against the fake bridge, which holds them as the store does and answers the
// record view's reads from them (each answer made once, so that the page's
// own work is what is timed; the browser keeps only 20 000): the record view's redraw (a click on "课堂记录" from the
// scene, through the style and layout it causes; goal 50 ms), a member's history
// dialog opening (goal 30 ms), and for reference an award while the record
// view is shown, a click on "排行榜" from the scene (the same kind of redraw of
// an older view) and the name import dialog opening (a modal dialog makes the
// whole page inert, which costs a style pass over every element). Medians over the runs; exits 1 when a goal is missed.
//   node bench/page/record.mjs [runs] [members]
import { chromium } from '@playwright/test';
import { loadavg } from 'node:os';
import { startPageServer } from '../../tests/page/fixtures.mjs';
import { openFakeBridge } from '../../tests/page/fake-bridge.mjs';
import { benchRoster, summary } from './board.mjs';

const runs = Number(process.argv[2] ?? 30);
const members = Number(process.argv[3] ?? 50);
const entryCount = 100_000;
const goals = { view: 50, dialog: 30 };

const server = await startPageServer(process.env.PAGE_ROOT);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
let missed = false;
try {
  const load = () => loadavg().map((value) => value.toFixed(2)).join(' ');
  console.log(`record benchmark: ${entryCount} entries, ${members} members, ${runs} runs (ms); load average ${load()}`);
  const context = await browser.newContext({ viewport: { width: 1920, height: 1080 }, timezoneId: 'Asia/Shanghai' });
  const page = await context.newPage();
  await openFakeBridge(page, server, {
    stored: benchRoster(members),
    revision: 1,
    arg: entryCount,
    log: false,
    ready: false,
    extend(bridge, host, entryCount) {
      // 100 000 entries over the last 120 days, oldest first, every member in turn.
      const roster = bridge.snapshot.state;
      const now = Date.now();
      const kinds = ['award', 'award', 'award', 'award', 'undo', 'pick'];
      const reasons = ['', '积极发言', '认真完成作业', '帮助同学'];
      const pad = (n) => String(n).padStart(2, '0');
      const iso = (ms) => {
        const d = new Date(ms);
        return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}+08:00`;
      };
      const entries = Array.from({ length: entryCount }, (_, i) => {
        const member = roster.classes[0].members[i % roster.classes[0].members.length];
        const kind = kinds[i % kinds.length];
        return {
          id: `e${i}`, time: iso(now - 120 * 864e5 + i * ((120 * 864e5) / entryCount)), classId: 'c', className: '一班',
          memberId: member.id, memberName: member.name, amount: kind === 'award' ? 1 + (i % 5) : kind === 'undo' ? -1 : 0,
          kind, reason: reasons[i % 4],
        };
      });
      for (const entry of entries) host.record.push(entry);
      // The store's indexes, as the host's reads have them: the class's and
      // each member's entries newest first (all of them before the run began).
      const newest = entries.slice().reverse();
      const byMember = new Map();
      for (const entry of newest) {
        if (!byMember.has(entry.memberId)) byMember.set(entry.memberId, []);
        byMember.get(entry.memberId).push(entry);
      }
      bridge.loadRecordPage = async ({ memberId = null, before = null, limit = 100 }) => {
        const rows = memberId === null ? newest : byMember.get(memberId) ?? [];
        const start = Number(before ?? 0);
        return structuredClone({ entries: rows.slice(start, start + limit), next: start + limit < rows.length ? String(start + limit) : null, skipped: 0 });
      };
      for (const method of ['loadRecordTotals', 'loadRecordDays']) {
        const read = bridge[method];
        const answers = new Map();
        bridge[method] = (query) => {
          const key = JSON.stringify(query);
          if (!answers.has(key)) answers.set(key, read(query));
          return answers.get(key).then((answer) => structuredClone(answer));
        };
      }
    },
  });
  await page.waitForFunction(() => document.getElementById('title').textContent !== '');
  // The record is read after the first redraw; wait until the view can show it.
  await page.getByRole('button', { name: '课堂记录' }).click();
  await page.locator('.record-view').waitFor();

  const times = await page.evaluate(async (runs) => {
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    const timed = (action) => {
      const start = performance.now();
      action();
      void document.body.offsetHeight; // the style and layout of what was drawn
      return performance.now() - start;
    };
    // Until `drawn()` (what is read first comes in promise jobs, as the
    // bridge's answers do; later tasks too, though a task lets a frame be
    // painted in between), then the style and layout.
    const timedUntil = async (action, drawn) => {
      const start = performance.now();
      action();
      for (let jobs = 0; !drawn(); jobs += 1) await (jobs < 1000 ? Promise.resolve() : new Promise((done) => setTimeout(done, 0)));
      void document.body.offsetHeight;
      return performance.now() - start;
    };
    const view = [];
    const dialog = [];
    const awardShown = [];
    const rank = [];
    const importDialog = [];
    const app = await import('/app.js');
    for (let i = 0; i < runs + 3; i += 1) {
      document.querySelector('button[data-view=scene]').click();
      await frame();
      const v = timed(() => document.querySelector('button[data-view=record]').click());
      await frame();
      const names = document.querySelectorAll('.totals-name');
      const d = await timedUntil(() => names[(i * 7) % names.length].click(),
        () => document.getElementById('member-history')?.open);
      await frame();
      document.getElementById('member-history').close();
      await frame();
      const a = timed(() => app.addPoints(1, [`m${i % 10}`]));
      await frame();
      document.querySelector('button[data-view=scene]').click();
      await frame();
      const r = timed(() => document.querySelector('button[data-view=rank]').click());
      await frame();
      document.querySelector('button[data-view=record]').click();
      await frame();
      const m = timed(() => document.getElementById('import').click());
      await frame();
      document.getElementById('import-dialog').close();
      await frame();
      if (i >= 3) {
        importDialog.push(m);
        view.push(v);
        dialog.push(d);
        awardShown.push(a);
        rank.push(r);
      }
    }
    return { view, dialog, awardShown, rank, importDialog, shown: document.querySelectorAll('.record-entry').length };
  }, runs);

  const line = (label, samples, goal) => {
    const { median, p95 } = summary(samples);
    const verdict = goal === undefined ? '' : median <= goal ? `goal <= ${goal}: met` : `goal <= ${goal}: MISSED`;
    if (goal !== undefined && median > goal) missed = true;
    console.log(`${label.padEnd(34)} median ${median.toFixed(2).padStart(7)}  p95 ${p95.toFixed(2).padStart(7)}  ${verdict}`);
  };
  line('record view redraw (+layout)', times.view, goals.view);
  line('member history opens (+layout)', times.dialog, goals.dialog);
  line('award in the record view (+layout)', times.awardShown);
  line('for reference: rank view redraw', times.rank);
  line('for reference: import dialog opens', times.importDialog);
  console.log(`entries listed in the view: ${times.shown}; load average ${load()}`);
  await context.close();
} finally {
  await browser.close();
  await server.close();
}
process.exit(missed ? 1 : 0);
