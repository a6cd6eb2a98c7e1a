// What the page benchmarks share: the one-class board they measure, the page
// files of an earlier commit to measure against, and the median and 95th
// percentile of a set of timings.
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

// The page as it was at `ref` (extracted into build/bench-before), or the
// folder BEFORE_ROOT names.
export function beforePage(ref) {
  if (process.env.BEFORE_ROOT) return resolve(process.env.BEFORE_ROOT);
  const dir = join(repo, 'build', 'bench-before');
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  execFileSync('sh', ['-c', `git -C "${repo}" archive "${ref}" page | tar -x -C "${dir}"`]);
  return join(dir, 'page');
}

// `count` members 成员1… with scores spread over 0–39, so every stage and medal shows.
export function benchRoster(count, mode = 'farm') {
  const members = Array.from({ length: count }, (_, i) => ({ id: `m${i}`, name: `成员${i + 1}`, score: (i * 7) % 40 }));
  return { classes: [{ id: 'c', name: '一班', members }], activeClassId: 'c', mode, muted: true };
}

export function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95) };
}
