#!/usr/bin/env bash
# Formats the tree the way CI checks it: clang-format over every C and C++ file
# (.clang-format), then ESLint's own fixes (eslint.config.mjs). Re-run it after
# a merge; it changes nothing in a tree that is already formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' | xargs -r clang-format -i
npx eslint --fix page tests bench tools host
