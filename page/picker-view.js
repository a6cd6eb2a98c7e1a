// The picker on the page: the "随机点名" control with its count chooser in the
// stage footer, the highlight run over the figures, and the result card in the
// stage head, in the title's place. Everything here is handed its elements and
// callbacks; the round itself is kept by the board script with the rules of
// picker.js.

import { node, button } from './elements.js';
import { groupSizes } from './picker.js';

const litClass = 'picker-lit';
const longName = 8; // code points

// The control: the button and how many members one press draws (1 to 10).
//   -> { root, button, count }
export function makePickerControl({ onPick, onCount, count = 1 }) {
  const root = node('div', 'picker-control');
  const pickButton = button('随机点名', () => onPick(), 'picker-button');
  pickButton.id = 'pick';
  pickButton.setAttribute('aria-keyshortcuts', 'R');
  pickButton.title = '随机点名（投屏时按 R）';
  const chooser = node('select', 'picker-count');
  chooser.id = 'pick-count';
  chooser.setAttribute('aria-label', '点名人数');
  for (const size of groupSizes) {
    const option = node('option', '', `${size} 人`);
    option.value = String(size);
    chooser.append(option);
  }
  chooser.value = String(count);
  chooser.addEventListener('change', () => onCount(Number(chooser.value)));
  root.append(pickButton, chooser);
  return { root, button: pickButton, count: chooser };
}

// The result card, and a live region that reads it out. The card stands in
// the stage head in place of the title block (`titleBlock`, kept for screen
// readers out of sight), never over the stage content, so it covers no figure
// however the stage is laid out; the board keeps the lit figures scrolled into
// view below it.
//   handlers: onSkip(memberId), onRestart(), onClose()
//   -> { root, live, show(result), hide(), announce(text), shown(), focus() }
export function makePickerCard({ titleBlock, onSkip, onRestart, onClose }) {
  const root = node('div', 'picker-card');
  root.hidden = true;
  root.tabIndex = -1;
  root.setAttribute('role', 'dialog');
  root.setAttribute('aria-label', '点名结果');
  const about = node('div', 'picker-about');
  const title = node('strong', 'picker-title', '随机点名');
  const progress = node('small', 'picker-progress');
  about.append(title, progress);
  const names = node('ul', 'picker-names');
  const tools = node('div', 'picker-tools');
  const restart = button('重新开始', () => onRestart(), 'picker-restart');
  const close = button('×', () => onClose(), 'picker-close');
  close.setAttribute('aria-label', '关闭');
  tools.append(restart, close);
  const note = node('p', 'picker-note');
  root.append(about, tools, names, note);
  // Escape closes the card first, in projection too; the next Escape reaches
  // the board's keys (which leave projection).
  root.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.stopPropagation();
    onClose();
  });

  // Polite, and outside the card, so it is there before the text changes.
  const live = node('div', 'picker-live');
  live.id = 'picker-live';
  live.setAttribute('aria-live', 'polite');
  live.setAttribute('role', 'status');

  function show({ members, progress: { drawn, total }, message = '' }) {
    names.replaceChildren(...members.map((member) => {
      const item = node('li', 'picker-name');
      item.append(node('span', 'picker-name-text', member.name));
      const skip = button('跳过', () => onSkip(member.id), 'picker-skip');
      skip.setAttribute('aria-label', `跳过 ${member.name}（缺席，放回本轮）`);
      item.append(skip);
      return item;
    }));
    names.dataset.count = String(Math.min(members.length, 10));
    // A long name is set smaller, as a group's are, so that it takes two lines at most.
    names.toggleAttribute('data-long', members.some((member) => [...member.name].length > longName));
    progress.textContent = `本轮已点 ${drawn} / ${total}`;
    note.textContent = message;
    note.hidden = message === '';
    titleBlock.classList.add('under-picker');
    root.hidden = false;
  }

  return {
    root,
    live,
    show,
    hide() {
      root.hidden = true;
      titleBlock.classList.remove('under-picker');
    },
    shown: () => !root.hidden,
    announce(text) { live.textContent = text; },
    focus() {
      root.focus({ preventScroll: true });
      // Narrow, the page scrolls (the press brought the footer into view): the
      // card is brought back into sight.
      const page = document.documentElement;
      if (page.scrollHeight > page.clientHeight) root.scrollIntoView({ block: 'nearest' });
    },
  };
}

// Scrolls `container` (the stage content) the least that shows the lit
// elements: all of them when they fit in its height, else the first.
export function keepInView(container, elements) {
  if (elements.length === 0) return;
  const boxes = elements.map((element) => element.getBoundingClientRect());
  const whole = { top: Math.min(...boxes.map((box) => box.top)), bottom: Math.max(...boxes.map((box) => box.bottom)) };
  const shown = whole.bottom - whole.top <= container.clientHeight ? whole : boxes[0];
  const viewTop = container.getBoundingClientRect().top + container.clientTop;
  const viewBottom = viewTop + container.clientHeight;
  if (shown.top < viewTop) container.scrollTop -= viewTop - shown.top;
  else if (shown.bottom > viewBottom) container.scrollTop += shown.bottom - viewBottom;
}

// The announcement of a draw: "点名：林小满" or "点名 3 人：林小满、周可可、陈一诺".
export function pickAnnouncement(names) {
  return names.length === 1 ? `点名：${names[0]}` : `点名 ${names.length} 人：${names.join('、')}`;
}

// Plays a highlight schedule over the members `slotIds` (slot i -> member id):
// at each step the light moves to that member's element, found anew each time
// (the stage may have been redrawn meanwhile). At the stop it rests on every
// member of `finalIds` and onDone is called; it stays there until cancelled.
//   findElement(memberId) -> element or null
//   -> cancel(): stops the run and takes the light off
export function runHighlight({ schedule, slotIds, finalIds, findElement, onDone, timers = globalThis }) {
  let lit = [];
  const handles = [];
  const light = (ids) => {
    for (const element of lit) element.classList.remove(litClass);
    lit = ids.map(findElement).filter(Boolean);
    for (const element of lit) element.classList.add(litClass);
  };
  for (const [index, step] of schedule.entries()) {
    const last = index === schedule.length - 1;
    handles.push(timers.setTimeout(() => {
      light(last ? finalIds : [slotIds[step.slot]]);
      if (last) {
        handles.length = 0;
        onDone();
      }
    }, step.at));
  }
  if (schedule.length === 0) {
    light(finalIds);
    onDone();
  }
  return () => {
    for (const handle of handles) timers.clearTimeout(handle);
    handles.length = 0;
    light([]);
  };
}

export function prefersReducedMotion() {
  return globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
}
