// The board's state: the document and the page-only records beside it, each
// with one owner. Handlers change them in place and then call render(); the
// redraw reads them and never writes them. Records that one module alone
// reads and writes live in that module; every mutable module-level record of
// the page is listed here with its owner:
//   board, viewState, award, projection, classRecord   here (owners below)
//   platform, audio, boardPicker                      here, set once by start() (app.js)
//   toast, statusLine                                 notice.js
//   outsideStage, barHold, sceneLayout, pressHeld     paint.js
//   drawPanels (paint.js), actions (stage.js)         set once by start() (app.js)
//   stoppedAnimations, effectsJustTakenOff,           effects.js
//     effectsForgetFrame, spares
//   drawnLooks                                        keyed.js
//   partStyleCache                                    themes.js
//   swipe                                             stage.js
//   rosterScroll, rosterWindow                        roster-view.js (projection.js puts the scroll back)
//   pickListeners                                     picker-glue.js
import { defaultReasons } from './record.js';
import { rankEntries } from './scoring.js';

// The document: what is saved, backed up and restored, and the only place the
// theme and the mute flag live. Replaced whole by load and restore (setBoard).
export let board = null;      // { classes, activeClassId, mode, muted } from normalizeRoster

// What the workspace shows; owned by the view, roster and stage handlers.
export const viewState = {
  view: 'scene',              // 'scene' | 'rank' | 'record'
  page: 0,                    // zero-based stage page, always within the class's pages
  selected: new Set(),        // selected member ids
};

// The last award; owned by addPoints, undoAward and revokeEntry, and by clearEffects for `effects`.
export const award = {
  recent: null,               // undo record: Map(member id -> score before the last award) or null
  effects: new Map(),         // Map(member id -> { amount, upgrade, passed? })
  timer: null,                // clears the effects 2000 ms after the award
};

// Owned by projection.js.
export const projection = {
  projecting: false,
  workspace: null,            // { page, view, scroll } made on every projection entry
  session: null,              // the current projection's position record (its identity is the token)
};

// The class record beside the board; owned by class-record.js (notice() lets `lastAward` go).
export const classRecord = {
  book: null,                 // createRecordBook(): this run's entries, and the browser's whole record
  reads: null,                // createRecordReads(): what the record view and a member's history show
  ready: false,               // the record the platform gives whole (the browser's) is in the book
  setAsideShown: false,       // the notice of a damaged record table set aside has been shown
  reasons: [...defaultReasons],
  sortBy: '',                 // the record view's sort column ('' is class order)
  lastAward: null,            // { classId, ids, reason } while the award's notice shows its chips
  chips: null,                // the chips of the reasons list, kept from award to award
};

export let platform = null;   // browserPlatform() or desktopPlatform(bridge), chosen once at start
export let audio = null;      // the sound output from createScoreAudio()
export let boardPicker = null; // the random picker on the stage (picker-board.js); set by picker-glue.js

export function setBoard(next) {
  board = next;
}

export function setPlatform(next) {
  platform = next;
}

export function setAudio(next) {
  audio = next;
}

export function setBoardPicker(next) {
  boardPicker = next;
}

export function activeClass() {
  return board.classes.find((klass) => klass.id === board.activeClassId);
}

// The active class, highest score first, equal scores sharing a place.
export function ranking() {
  return rankEntries(activeClass().members);
}

export function savedDocument() {
  return { classes: board.classes, activeClassId: board.activeClassId, mode: board.mode, muted: board.muted };
}

// Every change to the board is saved through the platform; false when the
// browser refused the write (desktop writes report through the status line).
export function save() {
  return platform.save(savedDocument());
}
