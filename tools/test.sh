#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and runs every test
# (GoogleTest, the window end-to-end tests, the Playwright page suites and the
# style checks) through CTest. Any compiler warning fails the build here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILVANE_AUTOMATION=ON -DQUILVANE_TESTS=ON \
  -DQUILVANE_WERROR=ON -DQUILVANE_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
# The Windows build (cross-compiled, its tests run under Wine by the CTest
# test windows_under_wine) is built here, before the tests run side by side.
bash tools/windows/test.sh --build

jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
if [[ -z ${DISPLAY:-} ]]; then
  # Window tests need an X display; give the whole run one virtual screen.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$build" --output-on-failure -j "$jobs"
fi
exec ctest --test-dir "$build" --output-on-failure -j "$jobs"
