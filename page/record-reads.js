// What the record view and a member's history show, read as they are shown:
// what the platform stored before this run began (`since`) in the few rows a
// view needs — each member's sums, the days of the chart, the newest page —
// plus every entry this run made, which the record book holds. A desktop
// record of a year is never in the page; in the browser the book holds the
// whole record and the platform has nothing stored apart from it.
//
// What was stored before `since` does not change during the run, so each
// class's part is read once for its periods (again when the day changes);
// the run's own part is added at every redraw. `since` is a whole second,
// the precision of an entry's time, so every entry of this run counts once.
import { periodStarts, lastDays, newestShown, memberShown, periodTotals, newestFirst, createRecordBook } from './record.js';

// What a platform with nothing stored apart from the book answers (the browser).
export const nothingStored = Object.freeze({
  loadRecordTotals: async () => ({ members: [], picksToday: 0, setAside: 0 }),
  loadRecordDays: async () => ({ days: [] }),
  loadRecordPage: async () => ({ entries: [], next: null, skipped: 0, dropped: 0 }),
});

// stored: the platform's reads of what it holds (loadRecordTotals,
// loadRecordDays, loadRecordPage, as the host's LoadRecord* methods);
// book: the record book of this run's entries; since: when the run began (ms).
export function createRecordReads({ stored, book, since }) {
  const views = new Map();   // class id -> { key, part } once read, { key, reading } while read

  const keyOf = (nowMs) => JSON.stringify(periodStarts(nowMs)) + lastDays(nowMs)[0].key;

  async function readPart(classId, nowMs) {
    const starts = periodStarts(nowMs);
    const chartFrom = lastDays(nowMs)[0].date.getTime();
    const [totals, days, page] = await Promise.all([
      stored.loadRecordTotals({ classId, ...starts, to: since }),
      stored.loadRecordDays({ classId, from: chartFrom, to: since }),
      stored.loadRecordPage({ classId, to: since, limit: newestShown }),
    ]);
    return {
      totals: new Map(totals.members.map((row) => [row.memberId, row])),
      picksToday: totals.picksToday,
      days: new Map(days.days.map((day) => [Number(day.day.replaceAll('-', '')), day.net])),
      newest: page.entries,
      // The rows of the newest page the host could not read, and those it
      // gave that the page cannot.
      skipped: page.skipped + page.dropped,
      setAside: totals.setAside,
    };
  }

  return {
    // The class's view if its stored part is read for these periods, else null.
    shown(classId, nowMs) {
      const known = views.get(classId);
      return known?.part && known.key === keyOf(nowMs) ? combine(known.part, book.classRecord(classId), nowMs) : null;
    },
    // Reads the class's stored part for these periods (once; again after a failure).
    // Resolves with { skipped, setAside } of what it read.
    read(classId, nowMs) {
      const key = keyOf(nowMs);
      const known = views.get(classId);
      if (known?.key === key) return known.reading ?? Promise.resolve({ skipped: 0, setAside: 0 });
      const reading = readPart(classId, nowMs).then(
        (part) => {
          views.set(classId, { key, part });
          return { skipped: part.skipped, setAside: part.setAside };
        },
        (error) => {
          views.delete(classId);
          throw error;
        },
      );
      views.set(classId, { key, reading });
      return reading;
    },
    // A member's entries, newest first, `count` of them at most (more are read
    // from the store as needed), as a record of their own: with what was
    // revoked and undone among them. `more`: older entries exist.
    member: memberReads(stored, book, since),
  };
}

// The stored part and the run's own, added up.
function combine(part, own, nowMs) {
  const { totals: ownTotals, picksToday } = periodTotals(own, nowMs);
  const totals = new Map();
  for (const [id, row] of part.totals) {
    totals.set(id, { name: row.memberName, today: row.today, week: row.week, month: row.month, all: row.all });
  }
  for (const [id, row] of ownTotals) {
    const before = totals.get(id);
    totals.set(id, before
      ? { name: row.name, today: before.today + row.today, week: before.week + row.week,
        month: before.month + row.month, all: before.all + row.all }
      : row);
  }
  const days = new Map(part.days);
  for (const [key, net] of own.days) days.set(key, (days.get(key) ?? 0) + net);
  const newest = newestFirst(own.entries, newestShown);
  for (const entry of part.newest) {
    if (newest.length >= newestShown) break;
    newest.push(entry);
  }
  return { totals, picksToday: part.picksToday + picksToday, days, newest };
}

// A member's history: the run's entries of the member and its stored pages,
// read a page at a time from the newest back, as the dialog asks for more.
function memberReads(stored, book, since) {
  return async function member(classId, memberId, count = memberShown, earlier = null) {
    const list = earlier ?? { entries: [], next: undefined };   // stored entries read so far, newest first
    const own = book.classRecord(classId).members.get(memberId)?.entries ?? [];
    // The first page is read even when the run's own entries fill the list,
    // to know whether older ones exist.
    while (list.next === undefined || (own.length + list.entries.length < count && list.next !== null)) {
      const page = await stored.loadRecordPage({
        classId, memberId, to: since, before: list.next ?? null,
        limit: Math.max(1, Math.min(1000, count - own.length - list.entries.length)),
      });
      list.entries.push(...page.entries);
      list.next = page.next ?? null;
    }
    // With nothing stored apart from the book (the browser's whole record),
    // the book's own index serves.
    const record = list.entries.length === 0 ? book.classRecord(classId)
      : createRecordBook(list.entries.slice().reverse().concat(own)).classRecord(classId);
    const total = record.members.get(memberId)?.entries.length ?? 0;
    return { record, shown: Math.min(count, total), more: total > count || list.next !== null, list };
  };
}
