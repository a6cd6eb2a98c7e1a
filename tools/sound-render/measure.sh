#!/usr/bin/env bash
# Renders every award sound offline (render.mjs) and measures each WAV file with sox:
# where the first and the last audible sample lie (above -100 dBFS), and so how long
# the sound is. Every voice stops sharply at its scheduled end, so the last audible
# sample marks the sound's end; the whole sound is late by a fixed 16 ms (10 ms
# scheduling lead plus the 6 ms look-ahead of Chromium's dynamics compressor).
# Fails when a measured length differs from the voice table's by more than 1 ms.
#   bash tools/sound-render/measure.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build/sound-render}
node tools/sound-render/render.mjs "$out" >/dev/null

# name, first voice's start (s), end of the last voice (s), from the voice table
expected=(
  "farm 0.13 0.46" "balloon 0 0.50" "sky 0 0.55" "garden 0 0.52"
  "race 0 0.32" "town 0 0.62" "ocean 0.01 0.34" "rocket 0 0.55"
  "music-tier0 0 0.43" "music-tier1 0 0.495" "music-tier2 0 0.56"
)
threshold=-100d
latency=0.016
failed=0
printf '%-12s %8s %8s %9s %8s %9s %8s\n' sound first_s last_s length_s table_s offset_s table_at
for row in "${expected[@]}"; do
  read -r name at length <<<"$row"
  wav="$out/$name.wav"
  total=$(soxi -D "$wav")
  # Strip leading silence: what is left runs from the first audible sample to the file's end.
  after_first=$(sox "$wav" -n silence 1 0 "$threshold" stat 2>&1 | awk '/^Length/ {print $3}')
  # Strip trailing silence: what is left runs from the file's start to the last audible sample.
  last=$(sox "$wav" -n reverse silence 1 0 "$threshold" stat 2>&1 | awk '/^Length/ {print $3}')
  first=$(echo "$total - $after_first" | bc -l)
  measured=$(echo "$last - $latency" | bc -l)
  offset=$(echo "$first - $latency" | bc -l)
  printf '%-12s %8.4f %8.4f %9.4f %8.3f %9.4f %8.3f\n' "$name" "$first" "$last" "$measured" "$length" "$offset" "$at"
  if (( $(echo "($measured - $length)^2 > 0.001^2" | bc -l) )); then
    echo "  $name: measured length $measured s, table $length s" >&2
    failed=1
  fi
done
exit $failed
