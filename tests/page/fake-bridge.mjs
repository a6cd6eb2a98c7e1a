// The one fake of the host's bridge for the page's desktop-mode specs and
// benchmarks. openFakeBridge() starts the board against a bridge that has
// every method the host's bridge has (desktop.js createBridge) and keeps its
// contract in the simplest way: every write is stored at once with the next
// revision, the record and the preferences are empty, every export is
// cancelled (''), no picker round is stored, fullscreen is granted, no
// recovery file was left by a close (and one kept is at a fixed path). A spec
// changes what it needs with `extend`, a function run in the page before the
// board starts:
//   extend(bridge, host, arg)
//     bridge  the object the board receives as window.quilvaneDesktop: replace
//             or wrap its methods
//     host    window.__host: { revision, log: [{ method, args }], leaveFullscreen(),
//             record: the stored record's entries, oldest first (`record` option),
//             keep(entries): adds a stored write's entries to it }
//             (every call of every method is logged, the spec's own methods too)
//     arg     the spec's `arg`, passed through as JSON
// The record's reads (LoadRecordTotals, LoadRecordDays, LoadRecordPage) answer
// from host.record as the host's do; `record: { entries, skipped, setAside }`
// gives what is stored at the start (skipped: rows every read of the class
// counts as unreadable). Writes the default saveAward stores are kept in it.
// Only what a spec changes is written in it; a method the host gains is added
// here once. `log: false` leaves the calls unlogged (a benchmark's awards);
// `ready: false` returns once the page is loaded, before the board has drawn.
import { boardReady } from './fixtures.mjs';

export async function openFakeBridge(page, server, {
  stored, revision = 4, extend = null, arg = null, log = true, ready = true, record = null,
} = {}) {
  await page.addInitScript(({ stored, revision, extendSource, arg, log, record }) => {
    const exitListeners = [];
    const host = {
      revision,
      log: [],
      // The window leaving fullscreen on its own.
      leaveFullscreen() {
        for (const listener of exitListeners) listener();
      },
    };
    const store = async () => {
      host.revision += 1;
      return host.revision;
    };
    host.record = record?.entries ?? [];
    host.keep = (entries) => {
      const held = new Set(host.record.map((entry) => entry.id));
      host.record.push(...structuredClone(entries).filter((entry) => !held.has(entry.id)));
    };
    // The host's order: instant, then order of saving; newest first for pages.
    const inClass = (classId, to = Infinity) => host.record
      .map((entry, seq) => ({ entry, at: Date.parse(entry.time), seq }))
      .filter(({ entry, at }) => entry.classId === classId && at < (to ?? Infinity));
    const unread = (classId) => (record?.skipped?.[classId] ?? 0);
    const reads = {
      loadRecordPage: async ({ classId, memberId = null, to, before = null, limit = 100 }) => {
        const rows = inClass(classId, to).filter(({ entry }) => memberId == null || entry.memberId === memberId)
          .sort((a, b) => b.at - a.at || b.seq - a.seq);
        const start = before == null ? 0 : Number(before);
        const entries = rows.slice(start, start + limit).map(({ entry }) => structuredClone(entry));
        return { entries, next: start + limit < rows.length ? String(start + limit) : null, skipped: start === 0 ? unread(classId) : 0 };
      },
      loadRecordDays: async ({ classId, from, to }) => {
        const days = new Map();
        for (const { entry, at } of inClass(classId, to)) {
          if (at < from || entry.kind === 'pick') continue;
          const day = entry.time.slice(0, 10);
          days.set(day, (days.get(day) ?? 0) + entry.amount);
        }
        return { days: [...days].sort().map(([day, net]) => ({ day, net, entries: 1 })) };
      },
      loadRecordTotals: async ({ classId, today, week, month, to }) => {
        const members = new Map();
        let picksToday = 0;
        for (const { entry, at } of inClass(classId, to)) {
          const row = members.get(entry.memberId) ?? { memberId: entry.memberId, today: 0, week: 0, month: 0, all: 0 };
          row.memberName = entry.memberName;
          row.all += entry.amount;
          if (at >= today) row.today += entry.amount;
          if (at >= week) row.week += entry.amount;
          if (at >= month) row.month += entry.amount;
          if (at >= today && entry.kind === 'pick') picksToday += 1;
          members.set(entry.memberId, row);
        }
        const answer = { members: [...members.values()].sort((a, b) => (a.memberId < b.memberId ? -1 : 1)), picksToday };
        if (record?.setAside) answer.setAside = record.setAside;
        return answer;
      },
    };
    const bridge = {
      snapshot: { revision, state: stored },
      load: async () => bridge.snapshot,
      save: store,
      saveAward: async (roster, rev, entries) => {
        host.keep(entries);
        return store();
      },
      exportBackup: async () => '',
      exportRanking: async () => '',
      exportRecord: async () => '',
      fullscreen: async () => {},
      onFullscreenExit: (listener) => {
        exitListeners.push(listener);
      },
      loadPickerRound: async () => null,
      savePickerRound: async () => ({}),
      loadRecord: async (classId) => ({ entries: inClass(classId).map(({ entry }) => structuredClone(entry)), skipped: unread(classId) }),
      ...reads,
      setReason: async () => ({}),
      loadPreference: async () => null,
      savePreference: async () => ({}),
      keepUnsaved: async () => ({ file: '/程序/data/quilvane-recovery.json', awards: 0 }),
      loadUnsaved: async () => ({ unsaved: null }),
      discardUnsaved: async () => ({}),
    };
    window.__host = host;
    if (extendSource) (0, eval)(`(${extendSource})`)(bridge, host, arg);
    // Logged as the board calls them, after the spec's changes.
    for (const [method, given] of Object.entries(bridge)) {
      if (!log || typeof given !== 'function') continue;
      bridge[method] = (...args) => {
        host.log.push({ method, args: structuredClone(args.filter((value) => typeof value !== 'function')) });
        return given(...args);
      };
    }
    window.quilvaneDesktop = bridge;
  }, { stored, revision, extendSource: extend && functionSource(extend), arg, log, record });
  await page.goto(server.url + '/');
  if (ready) await boardReady(page);
}

// The arguments of every call of one bridge method so far.
export function hostCalls(page, method) {
  return page.evaluate((method) => window.__host.log.filter((call) => call.method === method).map((call) => call.args), method);
}

// A function's text as an expression, also for a method written `extend(bridge) {…}`.
function functionSource(fn) {
  const source = fn.toString();
  return /^(async\s+)?(function\b|\(|[\w$]+\s*=>)/.test(source) ? source : 'function ' + source;
}
