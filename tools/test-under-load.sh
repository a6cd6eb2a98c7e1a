#!/usr/bin/env bash
# Runs the whole CTest suite again and again on a busy machine, to find the
# cases that fail only under load. Beside each run, stress-ng keeps every core
# and the disk busy. Needs the test build that tools/test.sh makes (run it
# once first); installs stress-ng if it is missing.
#
#   bash tools/test-under-load.sh [RUNS] [CTEST ARGS...]
#
#   RUNS        how many runs (default 5)
#   CTEST ARGS  passed on, e.g. -R 'e2e_window|page_playwright' --repeat until-fail:3
#
# Prints one line a run (its number, status and the failed tests) and keeps
# each run's output in build/load-runs/run-N.log. Exits non-zero when any run failed.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
shift || true
build=build/test
[[ -f $build/CTestTestfile.cmake ]] || { echo "no test build: run bash tools/test.sh first" >&2; exit 2; }
if ! command -v stress-ng >/dev/null; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends stress-ng >/dev/null
fi

logs=build/load-runs
mkdir -p "$logs"
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
failed=0
for ((i = 1; i <= runs; i++)); do
  stress-ng --cpu "$(nproc)" --io 2 --timeout 3600s >/dev/null 2>&1 &
  stress=$!
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" >"$logs/run-$i.log" 2>&1
  status=$?
  kill "$stress" 2>/dev/null
  wait "$stress" 2>/dev/null
  summary=$(grep -E 'tests passed|tests failed' "$logs/run-$i.log" | tail -n 1)
  broken=$(sed -n '/The following tests FAILED/,$p' "$logs/run-$i.log" | grep -E '^\s+[0-9]+ - ' | tr -s ' ' | tr '\n' ';')
  echo "run $i: status $status, $summary ${broken}"
  ((status == 0)) || failed=1
done
exit "$failed"
