// What the last close could not store (the host's recovery file beside the
// database), offered once the board is up: restore it through the normal save
// path, so its awards reach the store with their record entries, or discard
// the file. Until the teacher decides, the file stays for the next start.
import { node, button } from './elements.js';
import { normalizeRoster } from './roster-rules.js';
import { decodeEntries, formatTime } from './record.js';
import { showDialog } from './record-view.js';
import { audio, boardPicker, classRecord, platform, setBoard, savedDocument } from './state.js';
import { errorText } from './platform.js';
import { notice } from './notice.js';
import { render } from './render.js';
import { resetClassView } from './board-controls.js';

const DIALOG_ID = 'unsaved-dialog';

// "N 次加分" when the file holds awards, else the roster's changes (a theme, an import).
function unsavedSubject(awards) {
  return awards > 0 ? `${awards} 次加分` : '名单的更改';
}

export async function offerUnsaved() {
  let found;
  try {
    found = await platform.loadUnsaved();
  } catch (error) {
    notice('无法读取上次关闭时留下的恢复文件：' + errorText(error));
    return;
  }
  if (!found) return;
  if (found.setAside) {
    notice(`上次关闭时留下的恢复文件已损坏（${found.problem}），没有恢复；原文件已改名留存：${found.setAside}`);
    return;
  }
  let restored = null;
  let refusal = '';
  try {
    restored = normalizeRoster(found.unsaved.roster);
  } catch (error) {
    refusal = errorText(error);
  }
  const { entries } = decodeEntries(found.unsaved.entries);
  const subject = unsavedSubject(found.unsaved.awards);
  showDialog(DIALOG_ID, offer({ found, subject, refusal }, {
    restore: () => restore(restored, entries, subject),
    discard,
    later: close,
  }), { label: 'unsaved-title' });
}

function offer({ found, subject, refusal }, on) {
  const content = node('div', 'unsaved-offer');
  const header = node('header');
  const title = node('h2', '', `上次关闭时有 ${subject}未保存到数据库`);
  title.id = 'unsaved-title';
  header.append(title);
  const when = Number.isSafeInteger(found.unsaved.savedAt) ? `（${formatTime(found.unsaved.savedAt)}）` : '';
  const said = [
    node('p', '', `当时数据库无法写入，这些内容已另存到恢复文件${when}：`),
    node('p', 'unsaved-file', found.file),
    refusal
      ? node('p', '', `恢复文件中的名单无法使用：${refusal}`)
      : node('p', '', '恢复：把这些内容连同课堂记录重新保存到数据库。放弃：删除恢复文件，名单保持现在的样子。'),
  ];
  const footer = node('footer');
  if (!refusal) footer.append(button(`恢复${subject}`, on.restore));
  footer.append(button('放弃并删除恢复文件', on.discard), button('稍后再说', on.later));
  content.append(header, ...said, footer);
  return content;
}

function close() {
  document.getElementById(DIALOG_ID)?.close();
}

async function restore(restored, entries, subject) {
  close();
  setBoard(restored);
  // Entries the record shows already (a write the host stored as the window went) are not added twice.
  classRecord.book.addAll(entries.filter((entry) => !classRecord.book.entry(entry.classId, entry.id)));
  audio.setMuted(restored.muted);
  boardPicker?.setMuted(restored.muted);
  resetClassView();
  render();
  const stored = await platform.restoreUnsaved(savedDocument(), entries);
  notice(stored
    ? `已恢复上次未保存的${subject}，并已保存到数据库`
    : `已恢复上次未保存的${subject}，但仍未能保存到数据库；恢复文件会保留到保存成功`);
}

async function discard() {
  close();
  try {
    await platform.discardUnsaved();
    notice('已放弃上次未保存的内容，恢复文件已删除');
  } catch (error) {
    notice('无法删除恢复文件：' + errorText(error));
  }
}
