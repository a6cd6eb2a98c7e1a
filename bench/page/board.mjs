// What the page benchmarks share: the one-class board they measure, and the
// median and 95th percentile of a set of timings.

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
