// Page functions for the boxes and frames the window's software painting
// changes, shared by the page tests and the window tests (run them with
// page.evaluate or app.evaluate).

// The height of a box the window may hold (the status line, the action bar)
// beside that of a copy of it without `heldClass`, so a held box can be
// checked against the height its content gives it, with the box's computed
// containment ('size layout' while held).
export function heldHeights({ selector, heldClass }) {
  const box = document.querySelector(selector);
  const copy = box.cloneNode(true);
  copy.classList.remove(heldClass);
  box.after(copy);
  const heights = [box, copy].map((element) => element.getBoundingClientRect().height);
  copy.remove();
  return { contain: getComputedStyle(box).contain, heights };
}
export const statusLine = { selector: '#storage-status', heldClass: 'one-line' };
export const actionBar = { selector: '.action-bar', heldClass: 'held-height' };

// Installed before a click that awards `memberId`: from the next frame on,
// records at the start of each frame what the member's roster score and the
// notice show, whether its roster row shows it chosen, how far the award's "+N" has moved (its animation's current
// time, ms) and whether it is paused, in window.__awardFrames.
export function recordAwardFrames({ memberId, frames }) {
  const record = [];
  window.__awardFrames = record;
  addEventListener('click', () => {
    const look = () => {
      const row = document.querySelector(`#roster-list input[data-member="${memberId}"]`)?.closest('.roster-row');
      const points = document.querySelector(`.character[data-scene-member="${memberId}"]`)?.closest('.plot')
        ?.querySelector('.float-points');
      const animation = points?.getAnimations()[0];
      record.push({
        roster: row?.querySelector('.score').textContent,
        chosen: row?.classList.contains('chosen'),
        notice: document.getElementById('toast').hidden ? '' : document.getElementById('toast-text').textContent,
        moved: animation?.currentTime ?? null,
        paused: animation?.playState === 'paused',
      });
      if (record.length < frames) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }, { capture: true, once: true });
}
