// The class record's views: the record view of a class (totals by period, the
// last 30 days, the newest entries), a member's history with its score line,
// the reason chips and the reasons editor. Its headings come under the stage's
// title (h1), so they are h2. Built from explicit inputs and
// callbacks; the rules they show are in record.js.
import { node, button } from './elements.js';
import {
  recordKinds, weekdays, reasonMaxLength, reasonLimit, memberShown, totalsShown, formatTime,
  entryRevocable, dayBuckets, chartScale, newestFirst, scoreSeries, totalsRows, sortTotals, signed, reasonProblem,
} from './record.js';
import { trimName } from './roster-rules.js';

const svgSpace = 'http://www.w3.org/2000/svg';

function svg(tag, attributes = {}) {
  const element = document.createElementNS(svgSpace, tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
  return element;
}

const periodNames = [['today', '今天'], ['week', '本周'], ['month', '本月'], ['all', '全部']];

// The record view of one class.
//   klass: the class (its members in class order, with scores)
//   shown: what the view shows (record-reads.js): { totals: Map(member id ->
//     { name, today, week, month, all }), picksToday, days: Map(day key -> net),
//     newest: the newest entries, newest first }; nowMs: the time it is drawn for
//   sortBy: '' (class order) or a period key; exportLabel: the export button's text
//   on: { openMember(memberId), sort(period), exportRecord(), editReasons() }
export function recordView({ klass, shown, nowMs, sortBy = '', exportLabel = '导出记录', on }) {
  const view = node('div', 'record-view');
  const { totals, picksToday, days, newest } = shown;
  const rows = sortTotals(totalsRows(klass.members, totals), sortBy);

  const head = node('div', 'record-head');
  const classTotals = periodNames.map(([key, label]) => {
    let sum = 0;
    for (const row of rows) sum += row[key];
    const pill = node('span', 'record-sum');
    pill.append(node('small', '', label), node('b', '', signed(sum)));
    return pill;
  });
  const picks = node('span', 'record-sum record-picks');
  picks.append(node('small', '', '今日点名'), node('b', '', `${picksToday} 次`));
  const tools = node('span', 'record-tools');
  tools.append(button('原因列表', () => on.editReasons(), 'record-reasons'),
    button(exportLabel, (event) => on.exportRecord(event), 'record-export'));
  head.append(...classTotals, picks, tools);

  view.append(head, totalsTable(rows, sortBy, on), dayChart(dayBuckets(days, nowMs)),
    newestList(newest, shownNames(klass)));
  return view;
}

function totalsTable(rows, sortBy, on) {
  const box = node('section', 'record-totals');
  box.setAttribute('aria-label', '成员积分变化');
  const table = node('table', 'totals-table');
  const headRow = node('tr');
  headRow.append(node('th', '', '成员'));
  for (const [key, label] of periodNames) {
    const cell = node('th');
    const sort = button(label, () => on.sort(sortBy === key ? '' : key, key), 'totals-sort');
    sort.dataset.period = key;
    sort.setAttribute('aria-pressed', String(sortBy === key));
    cell.append(sort);
    headRow.append(cell);
  }
  const thead = node('thead');
  thead.append(headRow);
  const tbody = node('tbody');
  const drawRows = (list) => tbody.append(...list.map((row) => totalsRow(row, on)));
  drawRows(rows.slice(0, totalsShown));
  table.append(thead, tbody);
  box.append(table);
  if (rows.length > totalsShown) {
    const more = button(`显示全部 ${rows.length} 位成员`, () => {
      more.remove();
      drawRows(rows.slice(totalsShown));
    }, 'totals-more');
    box.append(more);
  }
  if (rows.length === 0) box.append(node('p', 'record-empty', '还没有成员'));
  return box;
}

function totalsRow(row, on) {
  const line = node('tr', row.current ? '' : 'former');
  const nameCell = node('th');
  nameCell.scope = 'row';
  const name = button(row.name, () => on.openMember(row.id), 'totals-name');
  if (!row.current) name.title = '已移除';
  name.dataset.recordMember = row.id;
  name.setAttribute('aria-label', `${row.name}的记录`);
  nameCell.append(name);
  line.append(nameCell);
  for (const [key] of periodNames) {
    line.append(node('td', row[key] > 0 ? 'gain' : row[key] < 0 ? 'loss' : '', signed(row[key])));
  }
  return line;
}

// CSS bars: the style sheet sizes each by its --share of the scale
// (chartScale); a day above it is drawn full and marked capped, its value
// written along the bar. The other days' values show where the chart is wide
// enough for thirty of them side by side (the style sheet decides), else in
// each day's title; today's is in the heading.
function dayChart(days) {
  const box = node('section', 'record-chart');
  box.setAttribute('aria-label', '近 30 天每日积分');
  const today = days.at(-1);
  const heading = node('h2', '', '近 30 天');
  heading.append(node('span', 'chart-today', `今天 ${signed(today?.total ?? 0)}`));
  box.append(heading);
  const bars = node('div', 'day-bars');
  const top = chartScale(days.map((day) => day.total));
  for (const [index, day] of days.entries()) {
    const size = Math.abs(day.total);
    const column = node('div', day.total < 0 ? 'day loss' : 'day');
    const capped = size > top;
    if (capped) column.classList.add('capped');
    column.style.setProperty('--share', String(Math.min(1, size / top)));
    column.title = `${day.date.getMonth() + 1}月${day.date.getDate()}日 ${weekdays[day.date.getDay()]}：${signed(day.total)} 分`
      + (capped ? '（超出刻度）' : '');
    column.append(node('span', 'day-value', day.total === 0 ? '' : signed(day.total)), node('i', 'day-bar'));
    // Every fifth day, counted back from today, which is always labelled.
    const label = (days.length - 1 - index) % 5 === 0 ? `${day.date.getMonth() + 1}/${day.date.getDate()}` : '';
    column.append(node('span', 'day-label', label));
    if (day.date.getDay() === 1) column.classList.add('monday');
    bars.append(column);
  }
  box.append(bars);
  return box;
}

// revocable: 撤回 is offered; revoked: '已撤回' or '已撤销' when it was taken back;
// named: the member's name is shown (not in the member's own history), as
// `name`, marked as no longer in the class when `removed`.
function entryLine(entry, { revocable, revoked = '', onRevoke, named = true, name = entry.memberName, removed = false } = {}) {
  const line = node('li', `record-entry kind-${entry.kind}`);
  if (removed) {
    line.classList.add('former');
    line.title = '已移除';
  }
  line.append(node('time', 'entry-time', formatTime(Date.parse(entry.time))));
  if (named) line.append(node('span', 'entry-name', name));
  line.append(
    node('b', entry.amount < 0 ? 'entry-amount loss' : 'entry-amount', entry.kind === 'pick' ? '点名' : signed(entry.amount)),
    node('span', 'entry-kind', recordKinds[entry.kind]),
    node('span', 'entry-reason', entry.reason),
  );
  line.querySelector('time').dateTime = entry.time;
  if (onRevoke) {
    if (revoked) line.append(node('span', 'entry-revoked', revoked));
    else if (revocable) {
      const revoke = button('撤回', () => onRevoke(entry), 'entry-revoke');
      revoke.setAttribute('aria-label', `撤回 ${formatTime(Date.parse(entry.time))} ${signed(entry.amount)} 分`);
      line.append(revoke);
    } else line.append(node('span', 'entry-revoked'));
  }
  return line;
}

// An entry names its member as the class has it now: a renamed member's
// entries show the new name; a member no longer in the class keeps its
// recorded name, marked as removed.
function shownNames(klass) {
  const names = new Map(klass.members.map((member) => [member.id, member.name]));
  return (entry) => ({ name: names.get(entry.memberId) ?? entry.memberName, removed: !names.has(entry.memberId) });
}

function newestList(entries, nameOf) {
  const box = node('section', 'record-newest');
  box.setAttribute('aria-label', '最新记录');
  // It scrolls on a low window: the keyboard reaches it to scroll it.
  box.tabIndex = 0;
  box.append(node('h2', '', '最新记录'));
  if (entries.length === 0) {
    box.append(node('p', 'record-empty', '还没有记录，加分后会出现在这里。'));
    return box;
  }
  const list = node('ol', 'record-entries');
  list.append(...entries.map((entry) => entryLine(entry, nameOf(entry))));
  box.append(list);
  return box;
}

// The score line as SVG: time across, score up, drawn into a fixed box that
// the style sheet stretches; the stroke keeps its width.
export function scoreChart(points) {
  const width = 600;
  const height = 160;
  const chart = svg('svg', { viewBox: `0 0 ${width} ${height}`, preserveAspectRatio: 'none', class: 'score-line', role: 'img' });
  if (points.length === 0) return chart;
  const first = points[0].at;
  const span = Math.max(1, points[points.length - 1].at - first);
  // A record that starts later than the member's points may not add up; the
  // line then stays on the axis instead of leaving the box.
  const top = Math.max(1, ...points.map((point) => point.score));
  const x = (point) => (points.length === 1 ? width : ((point.at - first) / span) * width).toFixed(1);
  const y = (point) => (height - 4 - (Math.max(0, point.score) / top) * (height - 8)).toFixed(1);
  // Steps: a score holds until its next change.
  const coords = [];
  for (const [i, point] of points.entries()) {
    if (i > 0) coords.push(`${x(point)},${y(points[i - 1])}`);
    coords.push(`${x(point)},${y(point)}`);
  }
  chart.append(svg('polyline', { points: coords.join(' '), fill: 'none', 'vector-effect': 'non-scaling-stroke' }));
  chart.setAttribute('aria-label', `积分从 ${points[0].score} 到 ${points[points.length - 1].score}`);
  return chart;
}

// The member's dialog content.
//   member: { id, name, score } (score: the current one, or the recorded sum for a member who left)
//   record: a record holding the member's entries; count: how many of the newest are listed;
//   more: older entries exist; revocable: whether 撤回 is offered (not for a member who left)
//   on: { revoke(entry), close(), more() }
export function memberHistory({ member, record, count = memberShown, more = false, revocable = true, on }) {
  const entries = record.members.get(member.id)?.entries ?? [];
  const content = node('div', 'member-history');
  const head = node('header');
  const title = node('h2', '', member.name);
  title.id = 'member-history-title';
  head.append(title, node('span', 'history-score', `${member.score} 分`),
    button('×', () => on.close(), 'history-close'));
  head.lastElementChild.setAttribute('aria-label', '关闭');
  content.append(head);

  const points = scoreSeries(entries, member.score);
  const chartBox = node('figure', 'history-chart');
  if (points.length) {
    chartBox.append(scoreChart(points));
    const caption = node('figcaption');
    caption.append(node('span', '', formatTime(points[0].at)), node('span', '', `最高 ${Math.max(...points.map((p) => p.score))} 分`),
      node('span', '', formatTime(points[points.length - 1].at)));
    chartBox.append(caption);
  } else {
    chartBox.append(node('p', 'record-empty', '还没有记录'));
  }
  content.append(chartBox);

  if (entries.length) {
    const shown = newestFirst(entries, count);
    const list = node('ol', 'record-entries history-entries');
    list.append(...shown.map((entry) => {
      const taken = record.undone.has(entry.id) ? '已撤销' : record.revoked.has(entry.id) ? '已撤回' : '';
      return entryLine(entry, {
        revocable: revocable && entryRevocable(record, entry),
        revoked: taken,
        onRevoke: on.revoke,
        named: false,
      });
    }));
    content.append(list);
    if (more) {
      const line = node('p', 'history-more', `显示最近 ${shown.length} 条`);
      line.append(button('显示更早的记录', () => on.more(), 'history-earlier'));
      content.append(line);
    }
  }
  return content;
}

// Shows a dialog of the page's own (made once, kept in the body) with new content.
export function showDialog(id, content, { label } = {}) {
  let dialog = document.getElementById(id);
  if (!dialog) {
    dialog = node('dialog', 'record-dialog');
    dialog.id = id;
    document.body.append(dialog);
  }
  if (label) dialog.setAttribute('aria-labelledby', label);
  dialog.replaceChildren(content);
  if (!dialog.open) dialog.showModal();
  return dialog;
}

// The reason chips under an award's notice: one tap chooses a reason for the
// award just made (the caller decides what a tap on the chosen one does).
//   reasons: the list; chosen: the award's reason; on: { choose(reason), edit() }
export function reasonChips({ reasons, chosen = '', on }) {
  const chips = node('div', 'reason-chips');
  chips.setAttribute('role', 'group');
  chips.setAttribute('aria-label', '加分原因');
  for (const reason of reasons) {
    const chip = button(reason, () => on.choose(reason), 'reason-chip');
    chip.setAttribute('aria-pressed', String(reason === chosen));
    chips.append(chip);
  }
  const edit = button('✎', () => on.edit(), 'reason-edit');
  edit.setAttribute('aria-label', '编辑原因列表');
  chips.append(edit);
  return chips;
}

// The reasons editor: add and remove; every change is handed on at once.
//   reasons: the current list; on: { change(list), close() }
export function reasonsEditor({ reasons, on }) {
  let list = [...reasons];
  const content = node('form', 'reasons-editor');
  const head = node('header');
  const title = node('h2', '', '加分原因');
  title.id = 'reasons-title';
  head.append(title, button('×', () => on.close(), 'history-close'));
  head.lastElementChild.setAttribute('aria-label', '关闭');
  const items = node('ul', 'reason-items');
  const field = node('input');
  field.type = 'text';
  field.maxLength = reasonMaxLength;
  field.placeholder = '新的原因';
  field.setAttribute('aria-label', '新的原因');
  const add = node('button', 'reason-add', '添加');
  add.type = 'submit';
  const hint = node('p', 'reason-hint');
  hint.setAttribute('aria-live', 'polite');
  const row = node('div', 'reason-new');
  row.append(field, add);

  function draw() {
    items.replaceChildren(...list.map((reason) => {
      const item = node('li');
      const remove = button('删除', () => {
        list = list.filter((other) => other !== reason);
        on.change(list);
        draw();
        field.focus();
      }, 'reason-remove');
      remove.setAttribute('aria-label', `删除 ${reason}`);
      item.append(node('span', '', reason), remove);
      return item;
    }));
    const full = list.length >= reasonLimit;
    field.disabled = full;
    add.disabled = full;
    hint.textContent = full ? `最多 ${reasonLimit} 个原因` : `${list.length} / ${reasonLimit} 个，每个最多 ${reasonMaxLength} 字`;
  }

  content.addEventListener('submit', (event) => {
    event.preventDefault();
    const problem = reasonProblem(list, field.value);
    if (problem) {
      hint.textContent = problem;
      return;
    }
    list = [...list, trimName(field.value)];
    field.value = '';
    on.change(list);
    draw();
    if (!field.disabled) field.focus();
  });
  const done = node('footer');
  done.append(button('完成', () => on.close(), 'reason-done'));
  content.append(head, items, row, hint, done);
  draw();
  return content;
}
