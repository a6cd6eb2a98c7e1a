#!/usr/bin/env bash
# Fuzzes the roster decoder (decode -> validate -> encode -> decode) with libFuzzer,
# AddressSanitizer and UBSan for a bounded time: bash tools/fuzz.sh [seconds, default 60].
# New inputs go to build/fuzz/corpus; the committed seeds in tests/storage/fuzz/corpus
# are read but never written. A crash leaves its input as build/fuzz/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I host/storage -I tests/storage/fuzz \
  host/storage/roster_codec.cpp host/storage/roster_decoder.cpp host/storage/roster_validation.cpp \
  tests/storage/fuzz/roster_round_trip.cpp tests/storage/fuzz/roster_fuzz.cpp \
  -o "$out/roster_fuzz"
exec "$out/roster_fuzz" -max_total_time="$seconds" -timeout=10 -max_len=65536 \
  -dict=tests/storage/fuzz/roster.dict -artifact_prefix="$out/" \
  "$out/corpus" tests/storage/fuzz/corpus
