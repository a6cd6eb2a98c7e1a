#!/usr/bin/env bash
# Fuzzes the roster decoder (decode -> validate -> encode -> decode) with libFuzzer,
# AddressSanitizer and UBSan for a bounded time: bash tools/fuzz.sh [seconds, default 60].
# The fuzzer is the CMake target quilvane_roster_fuzz of a clang build in build/fuzz
# (-DQUILVANE_FUZZ=ON). New inputs go to build/fuzz/corpus; the committed seeds in
# tests/storage/fuzz/corpus are read but never written. A crash leaves its input as
# build/fuzz/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz
# Debug: the codec's assertions stay in; the target adds -O1 and the sanitizers.
CC=clang CXX=clang++ cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Debug -DQUILVANE_FUZZ=ON -DQUILVANE_TESTS=OFF >/dev/null
cmake --build "$out" --target quilvane_roster_fuzz -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))"
mkdir -p "$out/corpus"
exec "$out/tests/storage/fuzz/quilvane_roster_fuzz" -max_total_time="$seconds" -timeout=10 -max_len=65536 \
  -dict=tests/storage/fuzz/roster.dict -artifact_prefix="$out/" \
  "$out/corpus" tests/storage/fuzz/corpus
