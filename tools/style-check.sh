#!/usr/bin/env bash
# The style checks CI runs as CTest tests (style_clang_format, style_clang_tidy,
# style_clang_tidy_windows, style_eslint); each exits non-zero on the first
# difference, finding or error.
#   bash tools/style-check.sh format
#   bash tools/style-check.sh tidy <build dir with compile_commands.json>
#   bash tools/style-check.sh tidy-windows <the mingw-w64 build, build/windows>
#   bash tools/style-check.sh eslint
# tools/format.sh applies what the format check asks for.
set -euo pipefail
cd "$(dirname "$0")/.."

# The project's own files, new ones not yet committed included.
own_files() {
  git ls-files --cached --others --exclude-standard -- "$@"
}

# clang-tidy over our sources that the build whose compile commands are in $1
# compiles (the fuzzer and the benchmark's C helpers have compile commands only
# when their options are on), one process per core.
tidy_sources() {
  local database=$1 file
  local files=()
  while IFS= read -r file; do
    grep -qF "\"file\": \"$PWD/$file\"" "$database/compile_commands.json" && files+=("$file")
  done < <(own_files '*.cpp' '*.c')
  printf '%s\n' "${files[@]}" |
    xargs -r -P "$(nproc)" -n 1 clang-tidy -p "$database" --quiet 2>/dev/null
}

case ${1:-} in
  format)
    own_files '*.cpp' '*.h' '*.c' | xargs -r clang-format --dry-run --Werror
    ;;
  tidy)
    tidy_sources "${2:?the build folder whose compile_commands.json to use}"
    ;;
  tidy-windows)
    # The Windows build's own sources (the WebView2 backend, the Windows seams,
    # the _WIN32 branches of shared ones), parsed as that build compiles them.
    build=${2:?the Windows build folder (tools/windows/test.sh --build makes build/windows)}
    [[ -f $build/compile_commands.json ]] ||
      { echo "no $build/compile_commands.json: run bash tools/windows/test.sh --build" >&2; exit 1; }
    python3 tools/windows/tidy-commands.py "$build" "$build/tidy"
    tidy_sources "$build/tidy"
    ;;
  eslint)
    npx eslint page tests bench tools host
    ;;
  *)
    echo "usage: $0 format | tidy <build dir> | tidy-windows <Windows build dir> | eslint" >&2
    exit 2
    ;;
esac
