// Scoring's rules: levels and milestones, the ranking with shared places, race
// overtakes, the amounts an award may give and the ranking as CSV text. Pure
// functions over members; the award itself is made in awards.js.
const milestones = [10, 25];

export function level(score) {
  return milestones.filter((milestone) => score >= milestone).length;
}

// The milestone a level still has to reach; undefined at the top level.
export function nextMilestone(tier) {
  return milestones[tier];
}

// Highest score first, equal scores in class order sharing a place (30, 20, 20, 10 -> 1, 2, 2, 4).
export function rankEntries(members) {
  const sorted = [...members].sort((a, b) => b.score - a.score);
  let place = 0;
  return sorted.map((member, index) => {
    if (index === 0 || member.score !== sorted[index - 1].score) place = index + 1;
    return { ...member, rank: place };
  });
}

// Race overtakes: for each awarded member (id -> score before in `before`), how
// many other members it has passed. `members` carries the scores after the award.
// A member tied with the target before the award counts as passed.
export function overtakes(members, before) {
  const passed = new Map();
  for (const target of members) {
    if (!before.has(target.id)) continue;
    const from = before.get(target.id);
    let count = 0;
    for (const other of members) {
      if (other === target) continue;
      const otherBefore = before.has(other.id) ? before.get(other.id) : other.score;
      if (from <= otherBefore && target.score > other.score) count += 1;
    }
    passed.set(target.id, count);
  }
  return passed;
}

export function validAmount(amount) {
  return Number.isInteger(amount) && amount >= 1 && amount <= 9999;
}

// The ranking as CSV text: BOM, header, one CRLF-separated row per entry and no
// line break after the last row. Names are always quoted; a name that a
// spreadsheet would read as a formula gets an apostrophe in front.
export function rankingCsv(entries) {
  const rows = entries.map((entry) => `${entry.rank},${csvText(entry.name)},${entry.score}`);
  return '\uFEFF名次,姓名,积分\r\n' + rows.join('\r\n');
}

// A quoted CSV cell; the class record's CSV quotes its texts alike.
export function csvText(text) {
  const guard = /^\s*[=+@-]/.test(text) ? "'" : '';
  return `"${guard}${text.replaceAll('"', '""')}"`;
}
