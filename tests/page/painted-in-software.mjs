// Page functions for the boxes and frames the window's software painting
// changes, shared by the page tests and the window tests (run them with
// page.evaluate or app.evaluate).

// The height of the status line and of a copy of it without the one-line
// hold, side by side, so a held line can be checked against the height its
// text gives it.
export function statusLineHeights() {
  const line = document.getElementById('storage-status');
  const copy = line.cloneNode(true);
  copy.classList.remove('one-line');
  line.after(copy);
  const heights = [line, copy].map((box) => box.getBoundingClientRect().height);
  copy.remove();
  return heights;
}

// The action bar's height and that of a copy without the hold, the same way,
// with whether the bar itself is held (size-contained).
export function actionBarHeights() {
  const bar = document.querySelector('.action-bar');
  const copy = bar.cloneNode(true);
  copy.classList.remove('held-height');
  bar.after(copy);
  const heights = [bar, copy].map((box) => box.getBoundingClientRect().height);
  copy.remove();
  return { held: getComputedStyle(bar).contain === 'size layout', heights };
}

// Installed before a click on the figure of `memberId`: from the next frame
// on, records at the start of each frame what the member's roster score and
// the notice show and how the award's "+1" moves, in window.__awardFrames.
export function recordAwardFrames({ memberId, frames }) {
  const record = [];
  window.__awardFrames = record;
  addEventListener('click', () => {
    const look = () => {
      const row = document.querySelector(`#roster-list input[data-member="${memberId}"]`)?.closest('.roster-row');
      const points = document.querySelector(`.character[data-scene-member="${memberId}"]`)?.closest('.plot')
        ?.querySelector('.float-points');
      record.push({
        roster: row?.querySelector('.score').textContent,
        notice: document.getElementById('toast').hidden ? '' : document.getElementById('toast-text').textContent,
        points: points?.getAnimations()[0]?.playState ?? 'none',
      });
      if (record.length < frames) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }, { capture: true, once: true });
}
