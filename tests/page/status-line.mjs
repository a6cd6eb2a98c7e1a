// Run in the page: the height of the status line and of a copy of it without
// the one-line hold, side by side, so a held line can be checked against the
// height its text gives it. Used by the page tests and the window tests.
export function statusLineHeights() {
  const line = document.getElementById('storage-status');
  const copy = line.cloneNode(true);
  copy.classList.remove('one-line');
  line.after(copy);
  const heights = [line, copy].map((box) => box.getBoundingClientRect().height);
  copy.remove();
  return heights;
}
