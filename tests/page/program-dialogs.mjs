// The program's native save dialog answered with xdotool, and workbooks read
// back with Debian's python3 and openpyxl, for the specs that drive the real program.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { answerWith, programWindows, waitForDialog } from '../e2e/x-windows.mjs';

const run = promisify(execFile);

// The program's dialogs open on its screen (ids).
export async function openDialogs(app) {
  return (await programWindows(app.display)).filter((w) => w.type === 'DIALOG').map((w) => w.id);
}

// Waits for the save dialog to hold the focus, then types the target path and
// confirms, or cancels it when target is null; returns once the dialog is gone.
export async function answerDialog(app, target) {
  const dialog = await waitForDialog(app.display);
  await answerWith(app.display, dialog, async (xdotool) => {
    if (target === null) {
      await xdotool('key', 'Escape');
      return;
    }
    await xdotool('key', '--clearmodifiers', 'ctrl+a');
    await xdotool('type', '--delay', '10', target);
    await xdotool('key', 'Return');
  });
}

// One sheet of a workbook as rows of cell values.
export async function readSheet(file, sheetName) {
  const { stdout } = await run('/usr/bin/python3', ['-c', `
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book[sys.argv[2]]
print(json.dumps([[cell.value for cell in row] for row in sheet.iter_rows()], ensure_ascii=False))
`, file, sheetName]);
  return JSON.parse(stdout);
}

// Chooses a backup with the given text in the program's file chooser, accepting
// the confirmation; the questions asked are kept in window.__confirmations.
export async function restoreInProgram(app, text) {
  await app.execute((text) => {
    window.__confirmations = [];
    window.confirm = (message) => {
      window.__confirmations.push(message);
      return true;
    };
    const files = new DataTransfer();
    files.items.add(new File([text], 'backup.json', { type: 'application/json' }));
    const chooser = document.getElementById('backup-file');
    chooser.files = files.files;
    chooser.dispatchEvent(new Event('change', { bubbles: true }));
  }, text);
}
