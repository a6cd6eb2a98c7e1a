#!/usr/bin/env bash
# Installs what is missing, builds the release program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILVANE_AUTOMATION=OFF -DQUILVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quilvane

program="$build/host/quilvane"
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): starting Quilvane in a virtual X screen (Xvfb)." >&2
  echo "Nothing will be visible; run this command from a desktop session to see the window." >&2
  exec xvfb-run -a -s "-screen 0 1280x820x24" "$program"
fi
exec "$program"
