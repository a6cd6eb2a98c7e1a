#!/usr/bin/env bash
# Installs what building, running and testing Quilvane needs on Debian 12:
# Debian packages (only those missing) and the pinned npm test tools.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake g++ pkg-config make
  libwebkit2gtk-4.1-dev libsqlite3-dev nlohmann-json3-dev libxlsxwriter-dev
  # run time: the page's Chinese text, theme emoji and symbols (⛶ ✦ ♫ ☀ …)
  fonts-noto-cjk fonts-noto-color-emoji fonts-noto-core
  # tests: GoogleTest, the fuzzer's compiler, a real window under Xvfb,
  # WebDriver for the window, Chromium for the page, an XLSX reader
  libgtest-dev clang libclang-rt-14-dev
  # the style checks (tools/style-check.sh, tools/format.sh)
  clang-format clang-tidy
  xvfb xauth xdotool x11-utils openbox webkit2gtk-driver fonts-noto-cjk
  chromium python3-openpyxl sqlite3
  # rendered score sounds are measured with sox (tools/sound-render)
  sox
  # scene pictures and screenshots
  librsvg2-bin imagemagick
  # the window benchmark's X probe (XTest clicks, Damage events)
  libx11-dev libxdamage-dev libxtst-dev libxfixes-dev
)
# Node.js and npm run the page tests; take Debian's only where the machine has none.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The page tests drive Debian's chromium; never download a browser.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if [[ ! -d node_modules/@playwright/test ]] || [[ package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund
fi
