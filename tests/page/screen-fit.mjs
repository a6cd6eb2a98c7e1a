// The board's fit in the window, shared by the page tests and the window
// tests: the boxes one state is judged by (`measure`, run with page.evaluate
// or app.evaluate) and what is wrong in them (`faults`, run in node).

export const footerControls = ['#stage-count', '.picker-button', '.picker-count', '#mute', '#export-ranking', '#pagination button'];
export const barControls = ['[data-points="1"]', '[data-points="3"]', '[data-points="5"]', '#custom', '#score-form [type=submit]'];

// Every box the checks need, read in one turn of the page.
export function measure({ footerControls, barControls }) {
  const boxes = (selector) => [...document.querySelectorAll(selector)]
    .filter((element) => element.getClientRects().length)
    .map((element) => ({ selector, ...element.getBoundingClientRect().toJSON() }));
  const root = document.documentElement;
  return {
    scrollHeight: root.scrollHeight,
    scrollWidth: root.scrollWidth,
    width: innerWidth,
    height: innerHeight,
    roster: document.querySelector('.roster').getClientRects().length > 0,
    stage: document.querySelector('.stage').getBoundingClientRect().toJSON(),
    footer: footerControls.flatMap(boxes),
    bar: barControls.flatMap(boxes),
    covers: ['#toast', '#toast-reasons'].flatMap(boxes),
  };
}

const inside = (box, { width, height }) => box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height;
const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

// What is wrong in one state, as lines (an empty list when it fits).
export function faults(read) {
  const found = [];
  if (read.scrollHeight > read.height) found.push(`the document is ${read.scrollHeight - read.height} px taller than the window`);
  if (read.scrollWidth > read.width) found.push(`the document is ${read.scrollWidth - read.width} px wider than the window`);
  if (read.roster) {
    if (read.bar.length !== barControls.length) found.push('an award bar control is not displayed');
    for (const box of read.bar) if (!inside(box, read)) found.push(`${box.selector} reaches outside the window (${Math.round(box.bottom)})`);
  }
  for (const box of read.footer) {
    if (!inside(box, read)) found.push(`${box.selector} reaches outside the window`);
    for (const cover of read.covers) if (overlap(box, cover)) found.push(`${cover.selector} covers ${box.selector}`);
  }
  for (const cover of read.covers) {
    if (!inside(cover, read)) found.push(`${cover.selector} reaches outside the window`);
    for (const box of read.bar) if (overlap(box, cover)) found.push(`${cover.selector} covers ${box.selector}`);
  }
  if (read.covers.length === 2 && overlap(read.covers[0], read.covers[1])) found.push('the notice and its reason chips overlap');
  return found;
}

// What is wrong with the picker's result card shown, as lines (run in the
// page): a drawn member under it, or scrolled out of the stage content's view.
export function cardFaults({ drawn, footerControls }) {
  const found = [];
  const card = document.querySelector('.picker-card');
  if (card.hidden) return ['no result card'];
  const cardBox = card.getBoundingClientRect();
  const content = document.getElementById('stage-content');
  const top = content.getBoundingClientRect().top + content.clientTop;
  const view = { top, bottom: top + content.clientHeight };
  const lit = [...document.querySelectorAll('#stage-content .picker-lit')];
  if (lit.length !== drawn) found.push(`${lit.length} members lit, ${drawn} drawn`);
  const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  for (const element of lit) {
    const box = element.getBoundingClientRect();
    // What of it the stage content shows.
    const seen = { left: box.left, right: box.right, top: Math.max(box.top, view.top), bottom: Math.min(box.bottom, view.bottom) };
    if (seen.bottom > seen.top && overlap(seen, cardBox)) found.push(`the card covers ${element.textContent.trim()}`);
  }
  const boxes = lit.map((element) => element.getBoundingClientRect());
  const whole = boxes.length && Math.max(...boxes.map((b) => b.bottom)) - Math.min(...boxes.map((b) => b.top)) <= content.clientHeight;
  for (const [i, box] of boxes.entries()) {
    if ((i === 0 || whole) && (box.top < view.top - 0.5 || box.bottom > view.bottom + 0.5)) {
      found.push(`${lit[i].textContent.trim()} is drawn but scrolled out of view`);
    }
  }
  for (const selector of footerControls) {
    for (const element of document.querySelectorAll(selector)) {
      if (element.getClientRects().length && overlap(element.getBoundingClientRect(), cardBox)) found.push(`the card covers ${selector}`);
    }
  }
  if (!card.contains(document.activeElement)) found.push('the focus is not in the card');
  const root = document.documentElement;
  if (root.scrollHeight > innerHeight) found.push(`the document is ${root.scrollHeight - innerHeight} px taller than the window`);
  return found;
}
