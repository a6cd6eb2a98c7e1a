// The platform: what differs between browser and desktop mode, as one object
// chosen once at start. Persistence and host calls only: what the user must
// see of them (the status line, notices, a control or the page held while the
// store decides) comes back through the callbacks each platform is made with.
import { browserPickerStore, desktopPickerStore } from './picker-store.js';
import { browserGroupStorage } from './groups-store.js';
import { localDay } from './groups.js';
import { decodeEntries, browserRecordStorage, recordCap, recordCsv, recordFileName } from './record.js';
import { normalizeRoster, sampleRoster } from './roster-rules.js';
import { rankEntries, rankingCsv } from './scoring.js';
import { node } from './elements.js';

const STORAGE_KEY = 'quilvane-v1';
export const BACKUP_FILE_NAME = 'Quilvane-名单备份.json';
const SAVE_FAILED_BEFORE_EXPORT = '请先处理数据库保存错误';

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
//   loadGroups()             a promise of the stored group book (groups-store.js reads it)
// The class record:
//   recordLimit              how many entries the page keeps (the browser's storage bound)
//   saveAward(roster, entries)     save() of an award, undo or revoke with its entries
//   loadRecord(classId)      a promise of { entries, skipped, whole, setAside } (whole: every
//                            class's; setAside: entries of a damaged record table kept aside)
//   setReason(entries, reason)     the reason of entries already saved
//   loadPreference(key), savePreference(key, value)   promises (of the value, of success)
//   exportRecord(klass, entries, busy)
//
// What each is made with (both also take `groups`, the group keeper of
// groups-store.js: every roster write carries the book its `carry` gives):
//   browserPlatform({ recordEntries, recordNotSaved, storeAnswer })
//     recordEntries()        the record's entries to keep, oldest first
//     recordNotSaved()       the record's own write was refused after the award was shown
//     storeAnswer(failing)   each roster write, answered at once; whether it was refused
//   desktopPlatform(bridge, { status, storeAnswer, notice, holdPage })
//     status(text)           the status line's new text
//     storeAnswer(failing)   the store answered a write; whether the newest answered one failed
//     notice(text)           a host export's outcome
//     holdPage(on)           nothing may change the board while on (a restore's write)
export function browserPlatform({ recordEntries, recordNotSaved, storeAnswer = () => {}, groups = noGroups }) {
  const groupStorage = browserGroupStorage();
  // The projection's own fullscreen request, marked once the document has been
  // seen fullscreen: only a leave after that counts as the browser ending it
  // (the leave of an earlier request may still arrive after a new one).
  let request = null;
  function save(roster) {
    // Entries a refused record write left unsaved go with the next save too.
    if (recordRefused) writeRecordSoon();
    let saved = true;
    // The book first: one the roster no longer matches is put right at the next start.
    const book = groups.carry(roster);
    if (book) {
      if (groupStorage.write(book)) groups.stored(book);
      else saved = false;
    }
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
    loadGroups: async () => groupStorage.read(),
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
    loadRecord: async () => ({ ...recordStorage.load(), whole: true }),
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
// line. The window awaits `bridge.flush()` before it closes: it settles once the
// chain has run dry, writes queued while it waits included, with the outcome
// of the last one.
//
// A record entry stays unsent until a write that carries it is stored: each
// write (award, undo or any other save) carries every entry still unsent when
// it was queued, oldest first, so a refused write's entries go with the next
// one. The host passes over an entry it already holds, so sending one again is
// safe; what the host holds always has its entries beside its scores.
export function desktopPlatform(bridge, { status, storeAnswer, notice, holdPage, groups = noGroups }) {
  const saving = {
    revision: bridge.snapshot?.revision ?? 0,
    pending: Promise.resolve(true), // the newest write: true once stored, false when it failed
    failing: false,                 // the newest answered write failed
    unsent: new Set(),              // copies of the entries no stored write has carried, oldest first
  };
  bridge.flush = async () => {
    for (;;) {
      const newest = saving.pending;
      const stored = await newest;
      if (newest === saving.pending) return stored;
    }
  };

  function answered(stored) {
    saving.failing = !stored;
    storeAnswer(saving.failing);
    return stored;
  }

  // An award's entries travel with its roster in one write (SaveAward), and
  // so does a changed group book (SaveBoard).
  function save(roster, entries = []) {
    // A roster document is JSON data, and WebKit copies a class of 10 000
    // through JSON text several times faster than through structuredClone.
    const copy = JSON.parse(JSON.stringify(roster));
    if (entries.length) for (const entry of JSON.parse(JSON.stringify(entries))) saving.unsent.add(entry);
    // This write's roster holds the points of every entry unsent by now.
    const carried = saving.unsent.size ? [...saving.unsent] : [];
    const book = groups.carry(copy);
    status(storeStatus.writing);
    let sent = [];
    const write = saving.pending
      .then(() => {
        sent = carried.filter((entry) => saving.unsent.has(entry));
        if (book) return bridge.saveBoard(copy, saving.revision, sent, book);
        return sent.length ? bridge.saveAward(copy, saving.revision, sent) : bridge.save(copy, saving.revision);
      })
      .then(
        (revision) => {
          saving.revision = revision;
          if (book) groups.stored(book);
          for (const entry of sent) saving.unsent.delete(entry);
          if (saving.pending === write) status(storeStatus.saved);
          return answered(true);
        },
        (error) => {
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
    loadGroups: async () => bridge.loadGroups(localDay()),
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
    async loadRecord(classId) {
      return { ...decodeRecordAnswer(await bridge.loadRecord(classId)), whole: false };
    },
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
// The host's answer to LoadRecord; rows the page cannot read either are skipped
// too. `setAside`: the entries of a damaged record table the host set aside at its start.
function decodeRecordAnswer(answer) {
  const { entries, skipped } = decodeEntries(answer?.entries);
  const count = (value) => (Number.isSafeInteger(value) && value > 0 ? value : 0);
  return { entries, skipped: skipped + count(answer?.skipped), setAside: count(answer?.setAside) };
}

// A platform made without a group keeper writes no book.
const noGroups = Object.freeze({ carry: () => null, stored() {} });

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

