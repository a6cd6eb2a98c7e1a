// The board's entry: builds the platform, the state and the views and wires
// them, once, when the module is first evaluated. In desktop mode the
// bootstrap (desktop.js) has stored the host's snapshot on the bridge object
// before importing this. Each module holds one job; HACKING.md has the map.
import { createScoreAudio } from './sounds.js';
import { themes } from './catalogue.js';
import { browserPlatform, desktopPlatform } from './platform.js';
import {
  board, award, projection, classRecord, viewState, platform, audio, setBoard, setPlatform, setAudio, savedDocument,
} from './state.js';
import { paintPanelsWith } from './paint.js';
import { notice, setStorageStatus, showStoreAnswer, recordNotSaved, showBrowserSave } from './notice.js';
import { connectStage, attachStageHandlers, fillConfetti } from './stage.js';
import { render, renderPanels } from './render.js';
import { attachScoringHandlers, scoreCharacter } from './awards.js';
import { attachRecordHandlers, renderRecordView, startRecord } from './class-record.js';
import { attachStateHandlers } from './board-controls.js';
import { attachRosterHandlers, selectInStage } from './roster-panel.js';
import { attachImportHandlers } from './import-dialog.js';
import { attachBackupHandlers } from './backup-view.js';
import { attachProjectionHandlers } from './projection.js';
import { attachPicker } from './picker-glue.js';
import { offerUnsaved } from './unsaved-offer.js';

function choosePlatform() {
  const bridge = globalThis.quilvaneDesktop ?? null;
  if (!bridge) {
    return browserPlatform({ recordEntries: () => classRecord.book.entries, recordNotSaved, storeAnswer: showBrowserSave });
  }
  return desktopPlatform(bridge, {
    status: setStorageStatus,
    storeAnswer: showStoreAnswer,
    notice,
    holdPage: (on) => {
      document.body.inert = on;
    },
  });
}

function start() {
  setPlatform(choosePlatform());
  setBoard(platform.load());
  setAudio(createScoreAudio());
  audio.setMuted(board.muted);

  paintPanelsWith(() => renderPanels(themes[board.mode]));
  connectStage({ score: scoreCharacter, select: selectInStage, drawRecord: renderRecordView });
  attachStateHandlers();
  attachScoringHandlers();
  attachRosterHandlers();
  attachImportHandlers();
  attachBackupHandlers();
  attachProjectionHandlers();
  attachStageHandlers();
  attachPicker();
  attachRecordHandlers();
  fillConfetti();
  startRecord();
  render();
  platform.started(savedDocument());
  offerUnsaved();
}

start();

// For tests and tools: the board's rules and views, and live views of its state.
export { themes, isThemeKey } from './catalogue.js';
export { level, nextMilestone, rankEntries, overtakes, rankingCsv } from './scoring.js';
export { normalizeRoster, importNames, importPlan } from './roster-rules.js';
export { ranking, activeClass, savedDocument } from './state.js';
export { pageSize, countLine } from './paging.js';
export { addPoints } from './awards.js';
export { filteredMembers } from './roster-view.js';
export { render } from './render.js';
export { renderStage, changePage } from './stage.js';
export { clearEffects } from './effects.js';
export {
  themeDrawings, plotHue, plotLift, plotImpact, scaleFactor, raceDistance, gardenBloom, rocketAltitude,
} from './themes.js';
export { onPick } from './picker-glue.js';

export function boardState() {
  return { state: board, mode: board.mode, muted: board.muted, view: viewState.view, page: viewState.page,
    selected: [...viewState.selected], projecting: projection.projecting, desktopRevision: platform.revision(),
    effects: Object.fromEntries(award.effects), recent: award.recent && Object.fromEntries(award.recent) };
}
