// The platform: what differs between browser and desktop mode, as one object
// chosen once at start. Persistence and host calls only: what the user must
// see of them (the status line, notices, a control or the page held while the
// store decides) comes back through the callbacks each platform is made with.
import { browserPickerStore, desktopPickerStore } from './picker-store.js';
import { nothingStored } from './record-reads.js';
import { decodeEntries, browserRecordStorage, recordCap, recordCsv, recordFileName } from './record.js';
import { normalizeRoster, sampleRoster } from './roster-rules.js';
import { rankEntries, rankingCsv } from './scoring.js';
import { node } from './elements.js';

const STORAGE_KEY = 'quilvane-v1';
export const BACKUP_FILE_NAME = 'Quilvane-名单备份.json';
const SAVE_FAILED_BEFORE_EXPORT = '请先处理数据库保存错误';
// How often a closing window sends a refused write again.
const RETRY_AT_CLOSE_MS = 1000;

// The desktop store's states; a failure shows "保存失败：" and the host's message.
export const storeStatus = Object.freeze({
  connected: '已连接 SQLite',
  writing: '正在写入 SQLite…',
  saved: '已保存到 SQLite',
});

// A host rejection carries the host's own text as its message.
export function errorText(error) {
  return error != null && typeof error.message === 'string' ? error.message : String(error);
}

// Browser and desktop mode differ only in the platform object chosen once at
// start; the board calls its operations and never asks which one it has.
//   load()                   the board to start from (through normalizeRoster)
//   started(roster)          after the first redraw
//   save(roster)             false when the write was refused at once
//   saveAndWait(roster)      a promise of whether the write was stored (restore)
//   saveChange(roster)       a promise of 'stored', 'unsaved' (browser storage refused it;
//                            the change stands) or 'refused' (the store refused it: take it back)
//   revision()               the store's revision of the last stored write
//   storeFailing()           whether the newest answered write was refused (desktop)
//   exportBackup(roster), exportRanking(klass, busy)   busy(true) and busy(false) around a host export
//   fullscreen(on)           a promise that rejects when fullscreen is refused
//   onFullscreenExit(fn)     fn runs when fullscreen ends without the page asking
//   showsStorageStatus, exportLabel  what the top bar shows
//   pickerStore()            where the random picker keeps each class's round
// The class record:
//   recordLimit              how many entries the page keeps (the browser's storage bound)
//   saveAward(roster, entries)     save() of an award, undo or revoke with its entries
//   loadRecord()             a promise of { entries, skipped }: the record the page holds whole
//                            (the browser's; the desktop's stays in the store: none)
//   loadRecordTotals(query), loadRecordDays(query), loadRecordPage(query)
//                            promises of what the store holds besides (the host's LoadRecordTotals,
//                            LoadRecordDays and LoadRecordPage; the browser holds nothing besides);
//                            a page's `dropped`: its rows the page could not read
//   setReason(entries, reason)     the reason of entries already saved
//   loadPreference(key), savePreference(key, value)   promises (of the value, of success)
//   exportRecord(klass, entries, busy)
// What a closing window could not store (desktop; the browser has none):
//   loadUnsaved()            a promise of null, { unsaved, file } (unsaved: the host's
//                            recovery file, host/storage/unsaved_codec.h) or { setAside, problem }
//   restoreUnsaved(roster, entries)   saveAward() of them; a promise of whether it was stored
//                            (refused, the file stays until a later write stores them)
//   discardUnsaved()         a promise: the file is removed
//
// What each is made with:
//   browserPlatform({ recordEntries, recordNotSaved, storeAnswer })
//     recordEntries()        the record's entries to keep, oldest first
//     recordNotSaved()       the record's own write was refused after the award was shown
//     storeAnswer(failing)   each roster write, answered at once; whether it was refused
//   desktopPlatform(bridge, { status, storeAnswer, notice, holdPage })
//     status(text)           the status line's new text
//     storeAnswer(failing)   the store answered a write; whether the newest answered one failed
//     notice(text)           a host export's outcome
//     holdPage(on)           nothing may change the board while on (a restore's write)
export function browserPlatform({ recordEntries, recordNotSaved, storeAnswer = () => {} }) {
  // The projection's own fullscreen request, marked once the document has been
  // seen fullscreen: only a leave after that counts as the browser ending it
  // (the leave of an earlier request may still arrive after a new one).
  let request = null;
  function save(roster) {
    // Entries a refused record write left unsaved go with the next save too.
    if (recordRefused) writeRecordSoon();
    let saved = true;
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(roster));
    } catch {
      saved = false;
    }
    storeAnswer(!saved);
    return saved;
  }
  // The record is written after the award's redraw, at most every 400 ms,
  // and its own key: a full storage loses the newest entries, never the roster.
  // Each write holds every entry the page keeps, so entries a refused write
  // left out are in the next one.
  const recordStorage = browserRecordStorage();
  let recordTimer = null;
  let recordRefused = false;
  function writeRecord() {
    clearTimeout(recordTimer);
    recordTimer = null;
    recordRefused = !recordStorage.write(recordEntries());
    if (recordRefused) recordNotSaved();
  }
  function writeRecordSoon() {
    recordTimer ??= setTimeout(writeRecord, 400);
  }
  addEventListener('pagehide', () => {
    if (recordTimer !== null) writeRecord();
  });
  return Object.freeze({
    pickerStore: () => browserPickerStore(),
    showsStorageStatus: false,
    exportLabel: '导出 CSV',
    recordLimit: recordCap,
    load: loadFromBrowser,
    started() {},
    save,
    saveAward(roster, entries) {
      const saved = save(roster);
      if (entries.length) writeRecordSoon();
      return saved;
    },
    loadRecord: async () => recordStorage.load(),
    ...nothingStored,
    setReason(entries) {
      recordStorage.forget(entries);
      writeRecordSoon();
    },
    loadPreference: async (key) => recordStorage.loadPreference(key),
    savePreference: async (key, value) => recordStorage.savePreference(key, value),
    exportRecord(klass, entries) {
      downloadFile(recordCsv(entries), 'text/csv;charset=utf-8', recordFileName(klass.name));
    },
    saveAndWait: async (roster) => save(roster),
    saveChange: async (roster) => (save(roster) ? 'stored' : 'unsaved'),
    loadUnsaved: async () => null,
    restoreUnsaved: async () => false,
    discardUnsaved: async () => {},
    revision: () => 0,
    storeFailing: () => false,
    exportBackup(roster) {
      downloadFile(JSON.stringify(roster, null, 2), 'application/json', BACKUP_FILE_NAME);
    },
    exportRanking(klass) {
      downloadFile(rankingCsv(rankEntries(klass.members)), 'text/csv;charset=utf-8', `${klass.name}-排行榜.csv`);
    },
    async fullscreen(on) {
      if (on) {
        request = { entered: false };
        await document.documentElement.requestFullscreen();
        return;
      }
      request = null;
      if (document.fullscreenElement === document.documentElement) await document.exitFullscreen();
    },
    onFullscreenExit(listener) {
      document.addEventListener('fullscreenchange', () => {
        if (document.fullscreenElement === document.documentElement) {
          if (request) request.entered = true;
        } else if (request?.entered) {
          request = null;
          listener();
        }
      });
    },
  });
}

// Writes go to the host strictly one after another, each with the revision the
// previous stored write returned; only the newest write may set the status
// line. `bridge.flush()` settles once the chain has run dry, writes queued
// while it waits included, with the outcome of the last one.
//
// A record entry stays unsent until a write that carries it is stored: each
// write (award, undo or any other save) carries every entry still unsent when
// it was queued, oldest first, so a refused write's entries go with the next
// one. The host passes over an entry it already holds, so sending one again is
// safe; what the host holds always has its entries beside its scores.
//
// A closing window asks `bridge.closing` (page/desktop.js hands it on):
//   finish()        settles once everything is stored: a refused newest write
//                   is sent again every second; the window closes then
//   keepUnsaved()   what is not stored yet goes to the host's recovery file
//                   (the host's KeepUnsaved): { pending, awards, file, error }
//   exportBackup()  the newest document as a backup; whether one was written
// What the recovery file holds is in this run's queue once it was written or
// restored from; the file is removed as soon as that queue is all stored.
export function desktopPlatform(bridge, { status, storeAnswer, notice, holdPage }) {
  const saving = {
    revision: bridge.snapshot?.revision ?? 0,
    pending: Promise.resolve(true), // the newest write: true once stored, false when it failed
    failing: false,                 // the newest answered write failed
    unsent: new Set(),              // copies of the entries no stored write has carried, oldest first
    newest: null,                   // the copy of the newest document queued
    open: 0,                        // writes queued and not yet answered
    awardOf: new Map(),             // each unsent award entry -> the number of its award
    awards: 0,                      // awards numbered so far
    inFile: false,                  // the recovery file holds what this queue has not stored
    keeping: Promise.resolve(),     // the newest KeepUnsaved call, settled or not
  };
  const flush = async () => {
    for (;;) {
      const newest = saving.pending;
      const stored = await newest;
      if (newest === saving.pending) return stored;
    }
  };
  bridge.flush = flush;
  const settled = () => saving.open === 0 && !saving.failing && saving.unsent.size === 0;
  // The recovery file's content is stored by now: it goes (a failure leaves it for the next start).
  let dropping = Promise.resolve();
  function dropFile() {
    if (saving.inFile) {
      saving.inFile = false;
      dropping = Promise.resolve(bridge.discardUnsaved?.()).catch(() => {});
    }
    return dropping;
  }
  bridge.closing = Object.freeze({
    async finish() {
      for (;;) {
        const stored = await flush();
        if (stored && settled()) {
          // A file still being written goes too, once it is there.
          await saving.keeping;
          await dropFile();
          return true;
        }
        // Refused: send the newest document again (with every entry still
        // unsent) unless a newer write has been queued meanwhile.
        const waited = saving.pending;
        await new Promise((resolve) => setTimeout(resolve, RETRY_AT_CLOSE_MS));
        if (waited === saving.pending && saving.newest) save(saving.newest);
      }
    },
    async keepUnsaved() {
      if (settled()) return { pending: false, awards: 0, file: '', error: '' };
      const roster = saving.newest ?? bridge.snapshot?.state ?? null;
      // Entries of one award are many; two awards made in one second share their time.
      const awards = new Set(saving.awardOf.values()).size;
      try {
        const call = bridge.keepUnsaved(roster, saving.revision, [...saving.unsent], awards);
        saving.keeping = call.then(() => {}, () => {});
        const kept = await call;
        // Stored while the file was written: it goes again at once.
        saving.inFile = true;
        if (settled()) await dropFile();
        return { pending: true, awards, file: kept.file, error: '' };
      } catch (error) {
        return { pending: true, awards, file: '', error: errorText(error) };
      }
    },
    async exportBackup() {
      try {
        return Boolean(await bridge.exportBackup(saving.newest ?? bridge.snapshot?.state ?? null));
      } catch {
        return false; // cancelled or not written: the window asks again
      }
    },
  });

  function answered(stored) {
    saving.failing = !stored;
    storeAnswer(saving.failing);
    return stored;
  }

  // An award's entries travel with its roster in one write (SaveAward).
  // `awardOf(entry)`: which of the entries' awards it belongs to (one award unless told).
  function save(roster, entries = [], awardOf = () => 0) {
    // A roster document is JSON data, and WebKit copies a class of 10 000
    // through JSON text several times faster than through structuredClone.
    const copy = JSON.parse(JSON.stringify(roster));
    saving.newest = copy;
    const first = saving.awards;
    for (const entry of entries.length ? JSON.parse(JSON.stringify(entries)) : []) {
      saving.unsent.add(entry);
      if (entry.kind !== 'award') continue;
      const award = first + awardOf(entry);
      saving.awardOf.set(entry, award);
      saving.awards = Math.max(saving.awards, award + 1);
    }
    // This write's roster holds the points of every entry unsent by now.
    const carried = saving.unsent.size ? [...saving.unsent] : [];
    status(storeStatus.writing);
    saving.open += 1;
    let sent = [];
    const write = saving.pending
      .then(() => {
        sent = carried.filter((entry) => saving.unsent.has(entry));
        return sent.length ? bridge.saveAward(copy, saving.revision, sent) : bridge.save(copy, saving.revision);
      })
      .then(
        (revision) => {
          saving.revision = revision;
          saving.open -= 1;
          for (const entry of sent) {
            saving.unsent.delete(entry);
            saving.awardOf.delete(entry);
          }
          if (saving.pending === write) status(storeStatus.saved);
          answered(true);
          if (settled()) dropFile();
          return true;
        },
        (error) => {
          saving.open -= 1;
          if (saving.pending === write) status('保存失败：' + errorText(error));
          return answered(false);
        },
      );
    saving.pending = write;
    return true;
  }

  // Nothing may change the board while the store decides on this write.
  async function saveAndWait(roster) {
    save(roster);
    holdPage(true);
    try {
      return await saving.pending;
    } finally {
      holdPage(false);
    }
  }

  // The host exports what it has stored (the roster, the record), so the
  // page's last changes must be stored first; `busy` holds the control meanwhile.
  async function exportStored(hostExport, done, busy) {
    busy(true);
    try {
      if (!(await saving.pending)) throw new Error(SAVE_FAILED_BEFORE_EXPORT);
      const path = await hostExport();
      if (path) notice(done);
    } catch (error) {
      notice('导出失败：' + errorText(error));
    } finally {
      busy(false);
    }
  }

  return Object.freeze({
    pickerStore: () => desktopPickerStore(bridge),
    showsStorageStatus: true,
    exportLabel: '导出 Excel',
    recordLimit: Infinity,
    // A stored document refused here stops the start (the bootstrap shows why).
    load() {
      const stored = bridge.snapshot?.state;
      return stored != null ? normalizeRoster(stored) : loadFromBrowser();
    },
    // An empty store receives the board we started from, so it holds a document.
    started(roster) {
      if (bridge.snapshot?.state == null) save(roster);
      else status(storeStatus.connected);
    },
    save: (roster) => save(roster),
    saveAward: (roster, entries) => save(roster, entries),
    loadRecord: async () => ({ entries: [], skipped: 0 }),
    loadRecordTotals: (query) => bridge.loadRecordTotals(query).then(decodeTotalsAnswer),
    loadRecordDays: (query) => bridge.loadRecordDays(query).then(decodeDaysAnswer),
    loadRecordPage: (query) => bridge.loadRecordPage(query).then(decodePageAnswer),
    // After the writes queued so far, so that the host holds the entries by then.
    setReason(entries, reason) {
      const ids = entries.map((entry) => entry.id);
      // An entry still unsent goes out with its new reason.
      const changed = new Set(ids);
      for (const entry of saving.unsent) if (changed.has(entry.id)) entry.reason = reason;
      saving.pending.then(() => bridge.setReason(ids, reason)).catch((error) => {
        status('保存失败：' + errorText(error));
      });
    },
    loadPreference: async (key) => bridge.loadPreference(key),
    async savePreference(key, value) {
      try {
        await bridge.savePreference(key, value);
        return true;
      } catch (error) {
        status('保存失败：' + errorText(error));
        return false;
      }
    },
    exportRecord: (klass, entries, busy) => exportStored(() => bridge.exportRecord(klass.id), '已导出课堂记录', busy),
    saveAndWait,
    saveChange: async (roster) => ((await saveAndWait(roster)) ? 'stored' : 'refused'),
    async loadUnsaved() {
      const answer = await bridge.loadUnsaved();
      if (answer?.unsaved) return { unsaved: answer.unsaved, file: answer.file };
      if (answer?.setAside) return { setAside: answer.setAside, problem: answer.problem };
      return null;
    },
    async restoreUnsaved(roster, entries) {
      saving.inFile = true;
      // The file keeps only the count: its awards are told apart by time and class.
      const keys = new Map();
      const awardOf = (entry) => keys.get(entry.time + '\n' + entry.classId)
        ?? keys.set(entry.time + '\n' + entry.classId, keys.size).get(entry.time + '\n' + entry.classId);
      save(roster, entries, awardOf);
      holdPage(true);
      try {
        return await saving.pending;
      } finally {
        holdPage(false);
      }
    },
    async discardUnsaved() {
      saving.inFile = false;
      await bridge.discardUnsaved();
    },
    revision: () => saving.revision,
    storeFailing: () => saving.failing,
    async exportBackup(roster) {
      try {
        const path = await bridge.exportBackup(roster);
        if (path) notice('已导出名单和积分备份');
      } catch (error) {
        notice('导出备份失败：' + errorText(error));
      }
    },
    exportRanking: (klass, busy) => exportStored(() => bridge.exportRanking(klass.id), '已导出完整排行榜', busy),
    fullscreen: (on) => bridge.fullscreen(on),
    onFullscreenExit: (listener) => bridge.onFullscreenExit(listener),
  });
}
// The host's answers to the record view's reads; rows the page cannot read
// either are skipped too. `setAside`: the entries of a damaged record table the
// host set aside at its start.
const count = (value) => (Number.isSafeInteger(value) && value > 0 ? value : 0);
const listOf = (value) => (Array.isArray(value) ? value : []);

// `dropped`: the rows the host gave that the page cannot read.
function decodePageAnswer(answer) {
  const { entries, skipped } = decodeEntries(answer?.entries);
  return { entries, next: typeof answer?.next === 'string' ? answer.next : null, skipped: count(answer?.skipped), dropped: skipped };
}

function decodeDaysAnswer(answer) {
  return { days: listOf(answer?.days).filter((day) => /^\d{4}-\d{2}-\d{2}$/.test(day?.day) && Number.isSafeInteger(day.net)) };
}

function decodeTotalsAnswer(answer) {
  const sums = ['today', 'week', 'month', 'all'];
  const members = listOf(answer?.members).filter((row) => typeof row?.memberId === 'string'
    && typeof row.memberName === 'string' && sums.every((key) => Number.isSafeInteger(row[key])));
  return { members, picksToday: count(answer?.picksToday), setAside: count(answer?.setAside) };
}

// Local storage that cannot be used is passed over in silence.
function loadFromBrowser() {
  try {
    const parsed = JSON.parse(localStorage.getItem(STORAGE_KEY));
    if (parsed) return normalizeRoster(parsed);
  } catch {
    // unusable browser storage: fall through to the sample roster
  }
  return normalizeRoster(sampleRoster());
}

function downloadFile(text, type, fileName) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = node('a', '');
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken the blob by then; revoking at once can cancel it.
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

