// Backup, restore and ranking export. attachBackupHandlers() wires the
// controls "backup", "restore", "backup-file" and "export-ranking"; the
// platform writes the files.
import { byId, disabling } from './elements.js';
import { normalizeRoster } from './roster-rules.js';
import { board, platform, audio, boardPicker, setBoard, activeClass, savedDocument } from './state.js';
import { notice } from './notice.js';
import { render } from './render.js';
import { resetClassView } from './board-controls.js';

const RESTORE_UNREADABLE = '无法读取名单备份，请选择Quilvane导出的 JSON 文件。';

export function attachBackupHandlers() {
  byId('backup').addEventListener('click', backupRoster);
  byId('restore').addEventListener('click', () => byId('backup-file').click());
  byId('backup-file').addEventListener('change', restoreFromChooser);
  byId('export-ranking').addEventListener('click', exportActiveRanking);
}

// The backup holds what the page shows, also when the last save to the store failed.
function backupRoster() {
  platform.exportBackup(savedDocument());
}

// The normalised board, or the notice that says why the file was refused: a
// store limit by name, a class or member with its rule, anything else (not
// JSON, not a roster) as one unreadable file.
async function readBackup(file) {
  try {
    return { restored: normalizeRoster(JSON.parse(await file.text())) };
  } catch (error) {
    if (error?.limit) return { refusal: '无法导入备份：' + error.message };
    // A refused class or member is named, with the rule it breaks.
    if (error?.detail) return { refusal: `无法导入备份：${error.message}（${error.detail}）` };
    return { refusal: RESTORE_UNREADABLE };
  }
}

// Replaces the whole board with a backup, or leaves it exactly as it was.
async function restoreFromChooser(event) {
  const chooser = event.target;
  const file = chooser.files[0];
  chooser.value = ''; // so that choosing the same file again fires again
  if (!file) return;

  const { restored, refusal } = await readBackup(file);
  if (!restored) {
    notice(refusal);
    return;
  }
  const classCount = restored.classes.length;
  const memberCount = restored.classes.reduce((sum, klass) => sum + klass.members.length, 0);
  if (!window.confirm(`导入 ${classCount} 个班级、${memberCount} 位成员，并替换当前班级和积分？`)) return;

  const kept = board;
  setBoard(restored);
  if (!(await platform.saveAndWait(savedDocument()))) {
    setBoard(kept);
    notice('导入失败，已恢复原名单。');
    return;
  }
  audio.setMuted(board.muted);
  boardPicker.setMuted(board.muted);
  resetClassView();
  render();
  notice(`已导入 ${classCount} 个班级、${memberCount} 位成员及积分`);
}

function exportActiveRanking(event) {
  platform.exportRanking(activeClass(), disabling(event.currentTarget));
}
