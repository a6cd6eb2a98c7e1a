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
const BACKUP_FILE_NAME = 'Quilvane-名单备份.json';
const RESTORE_UNREADABLE = '无法读取名单备份，请选择Quilvane导出的 JSON 文件。';
const SAVE_FAILED_BEFORE_EXPORT = '请先处理数据库保存错误';

function attachBackupHandlers() {
  byId('backup').addEventListener('click', backupRoster);
  byId('restore').addEventListener('click', () => byId('backup-file').click());
  byId('backup-file').addEventListener('change', restoreFromChooser);
  byId('export-ranking').addEventListener('click', exportActiveRanking);
}

// The ranking as CSV text: BOM, header, one CRLF-separated row per entry and no
// line break after the last row. Names are always quoted; a name that a
// spreadsheet would read as a formula gets an apostrophe in front.
function rankingCsv(entries) {
  const rows = entries.map((entry) => `${entry.rank},${csvName(entry.name)},${entry.score}`);
  return '\uFEFF名次,姓名,积分\r\n' + rows.join('\r\n');
}

function csvName(name) {
  const guard = /^\s*[=+@-]/.test(name) ? "'" : '';
  return `"${guard}${name.replaceAll('"', '""')}"`;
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

function rejectionText(error) {
  return error?.message || String(error);
}

// The backup holds what the page shows, also when the last save to the store failed.
async function backupRoster() {
  const backup = savedDocument();
  if (!desktop) {
    downloadFile(JSON.stringify(backup, null, 2), 'application/json', BACKUP_FILE_NAME);
    return;
  }
  try {
    const path = await desktop.exportBackup(backup);
    if (path) notice('已导出名单和积分备份');
  } catch (error) {
    notice('导出备份失败：' + rejectionText(error));
  }
}

async function readBackup(file) {
  try {
    return normalizeRoster(JSON.parse(await file.text()));
  } catch {
    return null;
  }
}

// Replaces the whole board with a backup, or leaves it exactly as it was.
async function restoreFromChooser(event) {
  const chooser = event.target;
  const file = chooser.files[0];
  chooser.value = ''; // so that choosing the same file again fires again
  if (!file) return;

  const restored = await readBackup(file);
  if (!restored) {
    notice(RESTORE_UNREADABLE);
    return;
  }
  const classCount = restored.classes.length;
  const memberCount = restored.classes.reduce((sum, klass) => sum + klass.members.length, 0);
  if (!window.confirm(`导入 ${classCount} 个班级、${memberCount} 位成员，并替换当前班级和积分？`)) return;

  const kept = { state, mode, muted };
  state = restored;
  mode = restored.mode;
  muted = restored.muted;

  let saved = save();
  if (desktop) {
    // Nothing may change the board while the store decides on this write.
    document.body.inert = true;
    try {
      saved = await pendingSave;
    } finally {
      document.body.inert = false;
    }
  }

  if (!saved) {
    ({ state, mode, muted } = kept);
    notice('导入失败，已恢复原名单。');
    return;
  }
  audio.setMuted(muted);
  selected = new Set();
  recent = null;
  page = 0;
  clearEffects();
  byId('search').value = '';
  render();
  notice(`已导入 ${classCount} 个班级、${memberCount} 位成员及积分`);
}

async function exportActiveRanking(event) {
  const klass = activeClass();
  if (!desktop) {
    downloadFile(rankingCsv(ranking()), 'text/csv;charset=utf-8', `${klass.name}-排行榜.csv`);
    return;
  }
  const control = event.currentTarget;
  control.disabled = true;
  try {
    // The host exports the stored roster, so the page's last changes must be stored first.
    if (!(await pendingSave)) throw new Error(SAVE_FAILED_BEFORE_EXPORT);
    const path = await desktop.exportRanking(klass.id);
    if (path) notice('已导出完整排行榜');
  } catch (error) {
    notice('导出失败：' + rejectionText(error));
  } finally {
    control.disabled = false;
  }
}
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
