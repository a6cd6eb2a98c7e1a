// The board's redraw: render() draws everything from the state (the top bar,
// the heading, the stage, the selection panel and the roster); handlers that
// change the state end here.
import { node, byId, setText, assign } from './elements.js';
import { themes } from './catalogue.js';
import { level, nextMilestone } from './scoring.js';
import { board, viewState, projection, platform, activeClass } from './state.js';
import { outsideStage, settleOutside, holdActionBar } from './paint.js';
import { renderStage } from './stage.js';
import { renderRoster, showRosterScores } from './roster-view.js';

export function fillClassOptions(select) {
  select.replaceChildren(...board.classes.map((klass) => {
    const option = node('option', '', klass.name);
    option.value = klass.id;
    return option;
  }));
}

function classOptionsMatch(select) {
  const { options } = select;
  return options.length === board.classes.length && board.classes.every((klass, index) =>
    options[index].value === klass.id && options[index].textContent === klass.name);
}

// Redraws everything from the state; handlers that change state end here.
export function render() {
  const theme = themes[board.mode];
  const body = document.body;
  body.dataset.mode = board.mode;

  // The class options are rebuilt whenever the classes differ from them.
  const classSelect = byId('class-select');
  if (!classOptionsMatch(classSelect)) fillClassOptions(classSelect);
  assign(classSelect, 'value', board.activeClassId);

  const exportButton = byId('export-ranking');
  assign(exportButton, 'hidden', viewState.view !== 'rank');
  setText(exportButton, platform.exportLabel);
  assign(byId('storage-status'), 'hidden', !platform.showsStorageStatus);

  const muteButton = byId('mute');
  setText(muteButton, board.muted ? '开启声音' : '静音');
  muteButton.setAttribute('aria-pressed', String(board.muted));

  const moreModes = byId('more-modes');
  setText(moreModes.querySelector('summary'), theme.cue ? `${theme.icon} ${theme.title} ▾` : '更多模式 ▾');
  if (projection.projecting) assign(moreModes, 'open', false);

  body.dataset.view = viewState.view;
  body.classList.toggle('projecting', projection.projecting);
  assign(document.querySelector('.modes'), 'inert', projection.projecting);
  setText(byId('project').lastElementChild, projection.projecting ? '退出投屏' : '一键投屏');

  const heading = viewHeadings[viewState.view] ?? theme;
  setText(byId('title'), heading.title);
  setText(byId('subtitle'), heading.subtitle);

  for (const modeButton of document.querySelectorAll('.modes button')) {
    modeButton.setAttribute('aria-pressed', String(modeButton.dataset.mode === board.mode));
  }
  for (const viewButton of document.querySelectorAll('button[data-view]')) {
    viewButton.setAttribute('aria-pressed', String(viewButton.dataset.view === viewState.view));
  }

  renderStage();
  if (outsideStage.held) {
    // The panels wait for the frames after the stage's, but the roster's new
    // scores are part of the award's own frame.
    outsideStage.render = true;
    settleStage();
    showRosterScores();
  } else {
    renderPanels(theme);
  }
}

// Lays out the stage's change alone, before anything outside it changes: a
// read inside the scene grid does that (paint.js, settleOutside).
function settleStage() {
  const content = byId('stage-content');
  (content.querySelector('.plot.scored') ?? content.querySelector('.plot'))?.getBoundingClientRect();
}

// What render() draws outside the stage.
export function renderPanels(theme) {
  renderSelectionPanel(theme);
  settleOutside(byId('selection-detail'));
  setScoreControls();
  settleOutside(byId('clear-selection'));
  renderRoster();
}

function setScoreControls() {
  for (const control of byId('score-form').querySelectorAll('button, input')) {
    assign(control, 'disabled', viewState.selected.size === 0);
  }
}

function renderSelectionPanel(theme) {
  const single = viewState.selected.size === 1
    ? activeClass().members.find((member) => viewState.selected.has(member.id))
    : undefined;
  setText(byId('selection-icon'), theme.icon);
  setText(byId('selection-title'), single ? single.name
    : viewState.selected.size ? `已选 ${viewState.selected.size} 人` : '选择成员');
  setText(byId('selection-detail'), single ? memberProgress(single, theme)
    : viewState.selected.size ? '加分将应用于每位选中的成员' : '点击场景或勾选名单，开始加分');
  holdActionBar();
}

// "7 分 · 距升级 3 分", or the top stage's name once no milestone is left.
function memberProgress(member, theme) {
  const next = nextMilestone(level(member.score));
  const rest = next === undefined ? theme.stages[2] : `距升级 ${next - member.score} 分`;
  return `${member.score} 分 · ${rest}`;
}

// The stage heading of the views that are not the theme's scene.
const viewHeadings = Object.freeze({
  rank: { title: '成长排行榜', subtitle: '按积分从高到低排列，同分并列。' },
  record: { title: '课堂记录', subtitle: '每位成员今天、本周、本月的积分变化，近 30 天和最新记录。' },
});
