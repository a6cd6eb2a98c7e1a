// Who is absent today (缺勤), as the board shows it: absent members are
// dimmed on the stage and in the roster, and the picker draws from the class
// without them. The marks belong to the local day (groups-store.js keeps
// them with the groups) and end at the next local midnight, when the board
// is drawn again.
import { board, groupKeeper } from './state.js';

// Owned here: the style sheet that dims the absent, the key of what it
// holds, the midnight timer, and the picker's view of the class shown.
const marks = { sheet: null, key: '', timer: null, drawable: new WeakMap() };

export function absentIds() {
  return new Set(groupKeeper.ready() ? groupKeeper.book(board).absent.members : []);
}

// The class as the picker sees it: its members present today. The same
// object while nothing changes, so the picker can tell a class change.
export function presentClass(klass) {
  const absent = absentIds();
  if (!klass.members.some((member) => absent.has(member.id))) return klass;
  const key = [...absent].join('\n');
  const known = marks.drawable.get(klass);
  if (known?.key === key) return known.view;
  const view = { ...klass, members: klass.members.filter((member) => !absent.has(member.id)) };
  marks.drawable.set(klass, { key, view });
  return view;
}

// The dimming, rewritten only when the absent change: replacing a sheet's
// rules restyles the whole page, so it must not happen on every redraw.
export function showAbsent() {
  const ids = [...absentIds()];
  const key = ids.join('\n');
  if (key === marks.key) return;
  marks.key = key;
  const rules = ids.map((id) => {
    const value = CSS.escape(id);
    return `[data-scene-member="${value}"], #roster-list input[data-member="${value}"] ~ * { opacity: .42; filter: grayscale(.8); }`;
  });
  marks.sheet.replaceSync(rules.join('\n'));
}

// `redraw` runs at each local midnight, when yesterday's marks end.
export function attachAbsence(redraw) {
  marks.sheet = new CSSStyleSheet();
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, marks.sheet];
  const untilMidnight = () => {
    const now = new Date();
    return new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime() - now.getTime() + 50;
  };
  const wake = () => {
    marks.timer = setTimeout(wake, untilMidnight());
    redraw();
    showAbsent();
  };
  marks.timer = setTimeout(wake, untilMidnight());
}
