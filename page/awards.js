// The award path: a figure's click or the action bar gives points to members,
// plays the award's sound, starts its effects, adds its entries to the class
// record and saves both in one write; the notice's undo takes it back.
import { byId } from './elements.js';
import { limits } from './roster-rules.js';
import { level, overtakes, validAmount } from './scoring.js';
import { themeDrawings } from './themes.js';
import { board, viewState, award, projection, platform, audio, activeClass, savedDocument } from './state.js';
import { clearEffects } from './effects.js';
import { stageFirst, fadeEarlierEffects, outsideStage, outsideTheStage } from './paint.js';
import { notice, awardNotice } from './notice.js';
import { focusStageMember } from './stage.js';
import { render } from './render.js';
import { recordChanges, awardReasonChips } from './class-record.js';

export function addPoints(amount, ids = viewState.selected) {
  if (!validAmount(amount)) return;
  const wanted = ids instanceof Set ? ids : new Set(ids);
  const klass = activeClass();
  const targets = klass.members.filter((member) => wanted.has(member.id));
  if (targets.length === 0) return;
  // A score past 2^53 - 1 is no exact number on the page and the store refuses it.
  if (targets.some((member) => member.score > limits.score - amount)) {
    notice('积分已达上限，未加分');
    return;
  }

  award.recent = new Map(targets.map((member) => [member.id, member.score]));
  // The last award's effects end here, taken off in place like the timer does.
  if (outsideStage.held) fadeEarlierEffects(wanted);
  else clearEffects();
  for (const member of targets) {
    const before = level(member.score);
    member.score += amount;
    award.effects.set(member.id, { amount, upgrade: level(member.score) > before });
  }
  if (themeDrawings[board.mode].overtakes) {
    for (const [id, passed] of overtakes(klass.members, award.recent)) award.effects.get(id).passed = passed;
  }

  const first = targets[0];
  playScoreSound(klass.members.indexOf(first), level(first.score));
  const entries = recordChanges(klass, targets.map((member) => ({ member, amount })), 'award');
  const saved = platform.saveAward(savedDocument(), entries);
  render();
  const subject = targets.length === 1 ? first.name : `${targets.length} 人各`;
  const change = targets.length === 1 ? `（${award.recent.get(first.id)} → ${first.score}）` : '';
  outsideTheStage(() => awardNotice(`给 ${subject} +${amount} 分${change}`, saved, awardReasonChips(klass, entries)));

  clearTimeout(award.timer);
  award.timer = setTimeout(() => {
    award.timer = null;
    clearEffects();
  }, 2000);
}

// The award never waits for its sound, and a failing sound never stops it.
function playScoreSound(memberIndex, tier) {
  try {
    Promise.resolve(audio.play(board.mode, { memberIndex, tier })).catch(() => {});
  } catch {
    // audio unavailable: the award stands
  }
}

function undoAward() {
  if (!award.recent) return;
  const klass = activeClass();
  const changes = [];
  for (const member of klass.members) {
    if (!award.recent.has(member.id)) continue;
    const before = member.score;
    member.score = award.recent.get(member.id);
    changes.push({ member, amount: member.score - before });
  }
  award.recent = null;
  clearEffects();
  const saved = platform.saveAward(savedDocument(), recordChanges(klass, changes, 'undo'));
  render();
  notice(saved ? '已撤销本次加分' : '已撤销本次加分 · 浏览器未保存');
}

export function attachScoringHandlers() {
  byId('undo').addEventListener('click', () => stageFirst(undoAward));
}

// A figure click: outside projection the member becomes the selection first.
export function scoreCharacter(memberId) {
  if (!projection.projecting) viewState.selected = new Set([memberId]);
  stageFirst(() => addPoints(1, [memberId]));
  focusStageMember(memberId);
}
