// The program's native save dialog answered with xdotool, and workbooks read
// back with Debian's python3 and openpyxl, for the specs that drive the real program.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { expect } from './fixtures.mjs';

const run = promisify(execFile);

function xdotool(app, ...args) {
  return run('xdotool', args, { env: { ...process.env, DISPLAY: app.display } });
}

// The visible top-level windows on the program's screen.
export async function windows(app) {
  const { stdout } = await xdotool(app, 'search', '--onlyvisible', '--name', '.*').catch((error) => error);
  return (stdout ?? '').trim().split('\n').filter(Boolean).sort();
}

// Waits for the save dialog (a window that was not there before), then types the
// target path and confirms, or cancels it when target is null.
export async function answerDialog(app, before, target) {
  let dialog;
  await expect.poll(async () => {
    const found = [];
    for (const id of (await windows(app)).filter((w) => !before.includes(w))) {
      const { stdout } = await xdotool(app, 'getwindowname', id);
      if (stdout.trim() === 'Quilvane') found.push(id);
    }
    dialog = found[0];
    return found.length;
  }, { timeout: 10_000 }).toBeGreaterThan(0);
  await xdotool(app, 'windowfocus', '--sync', dialog);
  if (target === null) {
    await xdotool(app, 'key', '--window', dialog, 'Escape');
    return;
  }
  await xdotool(app, 'key', 'ctrl+a');
  await xdotool(app, 'type', '--delay', '10', target);
  await xdotool(app, 'key', 'Return');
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
