// Desktop bootstrap: the host serves the entry document with this script in
// place of the board script. It sets up the bridge to the host, fetches the
// stored board and only then starts the board script, so the board never runs
// on sample data when the store could not be read.
const runtimePath = '/shell/runtime.js';

function loadClassicScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`无法加载 ${src}`));
    document.head.append(script);
  });
}

function createBridge(shell) {
  const call = (method, ...args) => shell.call('main.Desktop.' + method, ...args);
  return {
    load: () => call('Load'),
    save: (roster, revision) => call('Save', roster, revision),
    exportBackup: (roster) => call('ExportBackup', roster),
    onFullscreenExit: (listener) => { shell.on('projection:exited', listener); },
    exportRanking: (classId) => call('ExportRanking', classId),
    fullscreen: (flag) => call('SetProjection', flag),
    loadPickerRound: (classId) => call('LoadPickerRound', classId),
    savePickerRound: (classId, round) => call('SavePickerRound', classId, round),
    // The class record: an award's roster and its entries in one write, what
    // the record view shows of one class, reasons set afterwards, and the
    // teacher's preferences.
    saveAward: (roster, revision, entries) => call('SaveAward', roster, revision, entries),
    loadRecord: (classId) => call('LoadRecord', classId),
    loadRecordTotals: (query) => call('LoadRecordTotals', query),
    loadRecordDays: (query) => call('LoadRecordDays', query),
    loadRecordPage: (query) => call('LoadRecordPage', query),
    setReason: (entryIds, reason) => call('SetReason', entryIds, reason),
    loadPreference: (key) => call('LoadPreference', key),
    savePreference: (key, value) => call('SavePreference', key, value),
    exportRecord: (classId) => call('ExportRecord', classId),
    // What a closing window could not store, in a file beside the database.
    keepUnsaved: (roster, revision, entries, awards) => call('KeepUnsaved', roster, revision, entries, awards),
    loadUnsaved: () => call('LoadUnsaved'),
    discardUnsaved: () => call('DiscardUnsaved'),
    snapshot: undefined,
  };
}

// Final: the page stays like this until it is reloaded.
function showFailure(error) {
  document.getElementById('title').textContent = '无法打开本地名单';
  document.getElementById('subtitle').textContent =
    error != null && typeof error.message === 'string' ? error.message : String(error);
  for (const region of document.querySelectorAll('.roster, .action-bar')) region.inert = true;
}

// A closing window awaits the first and closes once it settles: the board
// script sets `closing` (page/platform.js) once it runs. When that takes too
// long the window has what is unsaved written to the recovery file and asks
// the teacher whether to wait, export a backup and close, or close.
const closing = () => window.quilvaneDesktop?.closing;
window.__quilvaneBeforeClose = () => closing()?.finish() ?? Promise.resolve(true);
window.__quilvaneKeepUnsaved = () => closing()?.keepUnsaved() ?? Promise.resolve({ pending: false, awards: 0, file: '', error: '' });
window.__quilvaneExportBeforeClose = () => closing()?.exportBackup() ?? Promise.resolve(false);

try {
  // The window may already have installed the runtime; loading it again is harmless but needless.
  if (!window.quilvaneShell) await loadClassicScript(runtimePath);
  const bridge = createBridge(window.quilvaneShell);
  window.quilvaneDesktop = bridge;
  bridge.snapshot = await bridge.load();
  await import('./app.js');
} catch (error) {
  showFailure(error);
}
