// Helpers shared by the backup specs: downloads, the backup file chooser, confirmations.

// Runs trigger, waits for the download it starts, and gives its name and bytes.
export async function download(page, trigger) {
  const [file] = await Promise.all([page.waitForEvent('download'), trigger()]);
  const chunks = [];
  for await (const chunk of await file.createReadStream()) chunks.push(chunk);
  const bytes = Buffer.concat(chunks);
  return { name: file.suggestedFilename(), bytes, text: bytes.toString('utf8') };
}

// Chooses a file with the given text in the hidden chooser "backup-file".
export async function chooseBackup(page, text, name = 'backup.json') {
  await page.locator('#backup-file').setInputFiles({ name, mimeType: 'application/json', buffer: Buffer.from(text) });
}

// Accepts every confirmation and collects its message.
export function acceptDialogs(page, messages = []) {
  page.on('dialog', (dialog) => { messages.push(dialog.message()); dialog.accept(); });
  return messages;
}
