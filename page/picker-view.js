// The picker on the page: the "随机点名" control with its count chooser in the
// stage footer, the highlight run over the figures, and the result shown large
// over the stage. Everything here is handed its elements and callbacks; the
// round itself is kept by the board script with the rules of picker.js.

import { node, button } from './elements.js';

const litClass = 'picker-lit';
export const groupSizes = Object.freeze([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);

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

// The result over the stage, and a live region that reads it out.
//   handlers: onSkip(memberId), onRestart(), onClose()
//   -> { root, live, show(result), hide(), announce(text), shown() }
export function makePickerOverlay({ onSkip, onRestart, onClose }) {
  const root = node('div', 'picker-overlay');
  root.hidden = true;
  root.setAttribute('role', 'dialog');
  root.setAttribute('aria-label', '点名结果');
  const card = node('div', 'picker-card');
  const head = node('div', 'picker-head');
  const title = node('strong', 'picker-title', '随机点名');
  const progress = node('small', 'picker-progress');
  const close = button('×', () => onClose(), 'picker-close');
  close.setAttribute('aria-label', '关闭');
  // "重新开始" sits in the head beside the close: the card stays low enough to
  // leave the drawn member's figure in sight on the stage.
  const restart = button('重新开始', () => onRestart(), 'picker-restart');
  head.append(title, progress, restart, close);
  const names = node('ul', 'picker-names');
  const note = node('p', 'picker-note');
  card.append(head, names, note);
  root.append(card);
  root.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !document.body.classList.contains('projecting')) {
      event.stopPropagation();
      onClose();
    }
  });

  // Polite, and outside the overlay, so it is there before the text changes.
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
    progress.textContent = `本轮已点 ${drawn} / ${total}`;
    note.textContent = message;
    note.hidden = message === '';
    root.hidden = false;
  }

  return {
    root,
    live,
    show,
    hide() { root.hidden = true; },
    shown: () => !root.hidden,
    announce(text) { live.textContent = text; },
    focus() { (names.querySelector('.picker-skip') ?? close).focus({ preventScroll: true }); },
  };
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
