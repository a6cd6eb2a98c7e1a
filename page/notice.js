// The notice strip under the stage and the storage status line: the texts
// that tell the user what happened, held while the window paints the stage
// first (paint.js).
import { byId, setText, assign } from './elements.js';
import { storeStatus } from './platform.js';
import { classRecord, platform } from './state.js';
import { waitsOutsideStage, outsideTheStage, paintsInSoftware } from './paint.js';

// The notice strip; owned by notice() and awardNotice().
const toast = {
  timer: null,                // hides the strip 7000 ms after the last notice
  award: null,                // the text of the award notice shown, or null for any other notice
};

// `chips`: the reason chips of the award just made, shown beside the strip for
// as long as it shows; any other notice drops them.
export function notice(message, undo = false, chips = null) {
  if (waitsOutsideStage(() => notice(message, undo, chips))) return;
  clearTimeout(toast.timer);
  toast.award = null;
  byId('toast-text').textContent = message;
  assign(byId('toast'), 'hidden', false);
  assign(byId('undo'), 'hidden', !undo);
  const reasons = byId('toast-reasons');
  if (chips && reasons.firstElementChild !== chips) reasons.replaceChildren(chips);
  if (!chips) classRecord.lastAward = null;
  assign(reasons, 'hidden', !chips);
  toast.timer = setTimeout(() => {
    toast.timer = null;
    hideNotice();
  }, 7000);
}

// Hides the strip (and an award's reason chips beside it) at once; a pending
// hide timer just finds it hidden.
export function hideNotice() {
  if (waitsOutsideStage(hideNotice)) return;
  byId('toast').hidden = true;
  byId('toast-reasons').hidden = true;
}


const oneLineStatus = new Set(Object.values(storeStatus));

export function setStorageStatus(text) {
  if (text.startsWith(FAILED)) saveWarning.failure = text;
  outsideTheStage(() => showStorageStatus(byId('storage-status'), text));
}

const FAILED = '保存失败：';

// While the newest answered save has failed, the warning beside the notice
// says so until a save succeeds: the figures and the roster go on showing
// what the board holds, which the store or the browser does not.
const saveWarning = { failure: '' }; // the newest failure's status text, owned by setStorageStatus

function showSaveWarning(failing, text) {
  outsideTheStage(() => {
    const warning = byId('save-warning');
    if (failing) setText(warning, text);
    assign(warning, 'hidden', !failing);
  });
}

// Browser mode: whether the roster's newest write to local storage was refused.
export function showBrowserSave(failing) {
  showSaveWarning(failing, BROWSER_UNSAVED);
}

const BROWSER_UNSAVED = '浏览器未保存';

// Painted in software, a new status text lays the roster panel out again and,
// through the page grid, repaints all of it, the store's answer included: at
// 50 members the roster and the stage's award effects together, about 100 ms.
// There the line holds the height of its one line, measured once, and its
// text changes in place, so the line alone is laid out and repainted. A
// failure's message may need more lines: it lets the line go.
const statusLine = { height: 0 }; // owned by showStorageStatus

function showStorageStatus(element, text) {
  if (!paintsInSoftware() || !oneLineStatus.has(text)) {
    element.classList.remove('one-line');
    setText(element, text);
    return;
  }
  const line = element.firstChild;
  if (element.classList.contains('one-line') && line?.nodeType === Node.TEXT_NODE && !line.nextSibling) {
    if (line.data !== text) line.data = text;
    return;
  }
  setText(element, text);
  statusLine.height ||= element.getBoundingClientRect().height;
  if (!statusLine.height) return; // not displayed yet
  element.style.setProperty('--line-height', `${statusLine.height}px`);
  element.classList.add('one-line');
}

// The award's notice with its undo button. It never claims a write the store
// refused: while the newest answered write has failed it says so, and it
// follows the store's answers for as long as it is up (showStoreAnswer).
export function awardNotice(text, saved, chips = null) {
  const shown = text + (saved ? '' : ' · 浏览器未保存');
  notice(platform.storeFailing() ? shown + UNSTORED : shown, true, chips);
  toast.award = shown;
}

const UNSTORED = ' · 未保存到 SQLite';

// The store answered a write: the award notice still up says what now holds.
export function showStoreAnswer(failing) {
  if (waitsOutsideStage(() => showStoreAnswer(failing))) return;
  showSaveWarning(failing, (saveWarning.failure || FAILED.slice(0, -1)) + UNSTORED);
  if (toast.award === null || byId('toast').hidden) return;
  setText(byId('toast-text'), failing ? toast.award + UNSTORED : toast.award);
}

// Browser mode: the record's own write failed after the award was shown.
// A notice that already says the browser saved nothing stays as it is.
export function recordNotSaved() {
  const text = byId('toast-text');
  if (byId('toast').hidden) notice('浏览器未保存课堂记录');
  else if (!text.textContent.includes('浏览器未保存')) text.textContent += ' · 浏览器未保存课堂记录';
}
