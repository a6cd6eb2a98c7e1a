#!/usr/bin/env bash
# Builds the Windows x86-64 release and packs it twice, into build/windows-package:
#   Quilvane-<version>-windows-x64.zip        portable: unpack anywhere writable, run quilvane.exe
#   Quilvane-<version>-windows-x64-setup.exe  per-user installer (no administrator rights)
# Installs what is missing first (tools/windows/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
bash tools/windows/install-deps.sh >/dev/null

version=$(sed -n 's/^project(quilvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
build=$root/build/windows-release
out=$root/build/windows-package
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
         -DCMAKE_BUILD_TYPE=Release -DQUILVANE_TESTS=OFF &&
       cmake --build "$build" --target quilvane -j "$jobs"; } >"$build/build.log" 2>&1; then
  tail -60 "$build/build.log"
  echo "the Windows build failed (log: $build/build.log)" >&2
  exit 1
fi
x86_64-w64-mingw32-strip "$build/host/quilvane.exe"

bash tools/windows/pack.sh "$build" "$out" "$version"
file "$out/stage/Quilvane/quilvane.exe"
