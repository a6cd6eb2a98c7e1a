// The picker on the board: a press of "随机点名" (or R among the board's
// projection keys) draws from the active class's round, turns the stage to the
// page that holds the drawn member, runs the light over that page's figures and
// then shows the name large in the stage head, with the drawn members selected
// for the award buttons. The board script hands in what it owns (the class, paging, the
// selection) as callbacks; the round rules are picker.js, kept per class by
// picker-store.js, with the group size each class last chose.
import { highlightSchedule } from './picker.js';
import { createPickerRounds } from './picker-store.js';
import {
  keepInView, makePickerControl, makePickerCard, pickAnnouncement, prefersReducedMotion, runHighlight,
} from './picker-view.js';

//   head        the stage head, whose title block the result card stands in for
//   footer      where the control goes (before `before`, when given)
//   content     the stage content, whose [data-scene-member] elements are the figures
//   store       browserPickerStore() or desktopPickerStore(bridge)
//   groupSizes  createGroupSizes(…): each class's group size, kept between starts
//   audio       createPickerAudio()
//   activeClass()             the class shown
//   showMember(id)            turn the stage to the page holding that member (stage redraw)
//   selectMembers(ids)        make those the selection, on the page of the first (full redraw)
//   onPick(klass, memberIds)  a draw has been shown (for the class record: one pick each)
//   onSaveError(error)        the store refused a round
export function createBoardPicker({
  head, footer, before = null, content, store, groupSizes, audio, activeClass, showMember, selectMembers,
  onPick = () => {}, onSaveError = () => {}, random = () => globalThis.crypto.getRandomValues(new Uint32Array(1))[0],
}) {
  const rounds = createPickerRounds({ store, onSaveError });
  const shown = { classId: null, ids: [], skipped: new Set() };
  let count = 1;
  let running = false;
  let cancelLight = () => {};

  const control = makePickerControl({ onPick: () => pick(), onCount: chooseCount });
  footer.insertBefore(control.root, before);
  const titleBlock = head.firstElementChild;
  const overlay = makePickerCard({ titleBlock, onSkip: skip, onRestart: restart, onClose: close });
  head.prepend(overlay.root);
  head.after(overlay.live);

  const figure = (id) => content.querySelector(`[data-scene-member="${CSS.escape(id)}"]`);
  const nameOf = (klass, id) => klass.members.find((member) => member.id === id)?.name ?? '';

  function chooseCount(value) {
    count = value;
    groupSizes.choose(activeClass().id, value);
  }

  // The chooser shows the class's own size once the stored sizes are read.
  function showCount() {
    const klass = activeClass();
    groupSizes.loaded.then(() => {
      if (activeClass() !== klass) return;
      count = groupSizes.of(klass.id);
      control.count.value = String(count);
    });
  }

  function setRunning(value) {
    running = value;
    control.button.setAttribute('aria-busy', String(value));
  }

  async function pick() {
    if (running) return;
    const klass = activeClass();
    if (klass.members.length === 0) {
      overlay.announce('没有可点名的成员');
      return;
    }
    setRunning(true);
    if (!rounds.isReady(klass.id)) await rounds.ready(klass.id);
    if (activeClass() !== klass) {
      setRunning(false);
      return;
    }
    const { picked } = rounds.draw(klass, count);
    cancelLight();
    overlay.hide();
    showMember(picked[0]);
    const slotIds = [...content.querySelectorAll('[data-scene-member]')].map((element) => element.dataset.sceneMember);
    const target = Math.max(0, slotIds.indexOf(picked[0]));
    const schedule = prefersReducedMotion() ? [] : highlightSchedule({ slots: slotIds.length, target, seed: random() });
    audio.play(schedule);
    cancelLight = runHighlight({
      schedule, slotIds, finalIds: picked, findElement: figure,
      onDone: () => {
        setRunning(false);
        shown.classId = klass.id;
        shown.ids = picked;
        shown.skipped = new Set();
        present(klass, '');
        overlay.focus();
        onPick(klass, picked);
      },
    });
  }

  function present(klass, message) {
    selectMembers(shown.ids);
    const members = shown.ids.map((id) => ({ id, name: nameOf(klass, id) }));
    overlay.show({ members, progress: rounds.progress(klass), message });
    reveal();
    overlay.announce([members.length ? pickAnnouncement(members.map((m) => m.name)) : '', message].filter(Boolean).join('，'));
  }

  // The card took the title's place: the drawn members' figures are scrolled
  // back into view if the stage content moved them out of it.
  function reveal() {
    keepInView(content, shown.ids.map(figure).filter(Boolean));
  }

  // The member is absent: back into the round, and someone else drawn in their place.
  function skip(memberId) {
    const klass = activeClass();
    if (shown.classId !== klass.id || !shown.ids.includes(memberId)) return;
    shown.skipped.add(memberId);
    const others = shown.ids.filter((id) => id !== memberId);
    const replacement = rounds.skip(klass, memberId, [...others, ...shown.skipped]);
    const absent = nameOf(klass, memberId);
    if (replacement === null) {
      shown.ids = others;
      present(klass, `${absent} 已放回本轮，本轮没有其他待点名的成员`);
    } else {
      shown.ids = shown.ids.map((id) => (id === memberId ? replacement : id));
      present(klass, `${absent} 已放回本轮`);
      onPick(klass, [replacement]);
    }
    cancelLight();
    showMember(shown.ids[0] ?? memberId);
    cancelLight = runHighlight({ schedule: [], slotIds: [], finalIds: shown.ids, findElement: figure, onDone: () => {} });
    reveal();
    overlay.focus();
  }

  function restart() {
    rounds.restart(activeClass());
    close();
    overlay.announce('已重新开始本轮点名');
  }

  // Focus goes back to the button unless the teacher took it elsewhere meanwhile.
  function close() {
    const active = document.activeElement;
    const hadFocus = active === null || active === document.body || overlay.root.contains(active);
    cancelLight();
    overlay.hide();
    shown.ids = [];
    if (hadFocus) control.button.focus({ preventScroll: true });
  }

  return {
    pick,
    close,
    shown: () => overlay.shown(),
    // The class shown changed: its result goes, and its round is fetched ahead of the first press.
    classChanged() {
      // A run under way ends without its result: the light's timers go with it.
      cancelLight();
      setRunning(false);
      overlay.hide();
      shown.ids = [];
      rounds.ready(activeClass().id);
      showCount();
    },
    setMuted: (value) => audio.setMuted(value),
    rounds,
    running: () => running,
  };
}
