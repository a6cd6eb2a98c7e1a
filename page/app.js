// The board script: state, saving, scoring, roster panel, import, backup,
// projection and the stage. One module; sections in the order the page is built.
import { createScoreAudio } from './sounds.js';

// ==== helpers ====
// ==== end helpers ====

// ==== catalogue ====
// ==== end catalogue ====

// ==== state ====
// The board's data and the page-only state beside it. Everything below is
// module-level so every section reads the same values; handlers change it in
// place and then call render().
let state = null;            // { classes, activeClassId, mode, muted } from normalizeRoster
let mode = 'farm';           // live theme key
let muted = false;           // live mute flag
let view = 'scene';          // 'scene' | 'rank'
let page = 0;                // zero-based stage page
let selected = new Set();    // selected member ids
let recent = null;           // undo record: Map(member id -> score before the last award) or null
let effects = new Map();     // award effects: Map(member id -> { amount, upgrade, passed? })
let effectsTimer = null;
let noticeTimer = null;
let projecting = false;
let workspacePosition = null; // { page, view, rosterScroll } saved when projection starts
let fullscreenSession = 0;    // identity of the current projection's fullscreen request
let pointerStart = null;
let completedSwipe = null;
let desktop = null;           // the bridge object in desktop mode, else null
let desktopRevision = 0;
let pendingSave = Promise.resolve(true);
let audio = null;             // the sound output from createScoreAudio()
// ==== end state ====

// ==== scoring ====
// ==== end scoring ====

// ==== roster ====
// ==== end roster ====

// ==== import ====
// ==== end import ====

// ==== backup ====
// Backup, restore and ranking export. attachBackupHandlers() wires the
// controls "backup", "restore", "backup-file" and "export-ranking".
function attachBackupHandlers() {}
// ==== end backup ====

// ==== projection ====
// ==== end projection ====

// ==== stage ====
// The stage: scene and leaderboard views, pagination, figures and effects.
// It may read: state, activeClass(), mode, view, page, selected, effects,
// projecting, themes, level(), ranking(), desktop; and write page (paging),
// pointerStart, completedSwipe, effects (clearEffects only).
// `effects` is a Map keyed by member id -> { amount, upgrade, passed? }.
// render() calls renderStage() at its step 15; addPoints() and selectInStage()
// come from the scoring/roster sections.
function renderStage() {}
function clearEffects() { effects = new Map(); }
function changePage() {}
function fillConfetti() {}
function attachStageHandlers() {}
// ==== end stage ====

// ==== start ====
// ==== end start ====
