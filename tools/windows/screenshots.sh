#!/usr/bin/env bash
# Pictures of what a Windows user sees of Quilvane without the WebView2
# runtime, taken under Wine on a virtual screen, for looking at (not a test):
# the fatal-error box of a start without the runtime, each page of the
# installer and the uninstaller, and the installer refusing a reinstall. Needs the build of tools/windows/test.sh:
#   bash tools/windows/test.sh --build && bash tools/windows/screenshots.sh [folder]
# Default folder: build/windows/screenshots.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build/windows
out=${1:-$build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
version=$(sed -n 's/^project(quilvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# A prefix of its own, so that this never meets the test's installs.
export WINEPREFIX=$build/wine-screenshots WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64)
[[ -f $WINEPREFIX/system.reg ]] || DISPLAY= "$wine" wineboot -i >/dev/null 2>&1 || true
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
read -r -t 20 -u "$displayfd" screen
export DISPLAY=:$screen

# Windows draws Chinese in its dialogs with its own Chinese fonts; Wine's
# dialog fonts have none. Its message font and the installer's (宋体, SimSun)
# become Debian's Noto Sans CJK SC here, in this prefix only.
logfont=$(python3 -c 'import struct
face = "Noto Sans CJK SC".encode("utf-16-le").ljust(64, b"\0")
print((struct.pack("<5i8B", -12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0x22) + face).hex())')
for metric in MessageFont StatusFont MenuFont CaptionFont SmCaptionFont IconFont; do
  "$wine" reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v "$metric" /t REG_BINARY \
    /d "$logfont" /f >/dev/null 2>&1
done
for face in SimSun 宋体 "Microsoft YaHei" 微软雅黑 "MS Shell Dlg" "MS Shell Dlg 2"; do
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
    /d "Noto Sans CJK SC" /f >/dev/null 2>&1
done
"$(dirname "$wine")/wineserver" -w 2>/dev/null || true

window() {  # title pattern -> the window's id, once it is there
  local id=
  for _ in $(seq 300); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1) && [[ -n $id ]] && break
    sleep 0.2
  done
  [[ -n $id ]] || { echo "no window named $1" >&2; return 1; }
  echo "$id"
}
shoot() {  # name: the whole screen, once what is drawn has settled
  sleep 1.5
  import -window root "$out/$1.png"
  echo "$out/$1.png"
}
press() {  # window, key (no window manager here: focus it, then the key goes to it)
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  sleep 0.3
  xdotool key "$2"
}

# The box of a start without the runtime.
folder=$build/screenshots-program
rm -rf "$folder" && mkdir -p "$folder"
cp "$build/host/quilvane.exe" "$build/host/WebView2Loader.dll" "$folder/"
(cd "$folder" && timeout 120 "$wine" ./quilvane.exe >/dev/null 2>&1 || true) &
run=$!
box=$(window '^Quilvane$')
shoot runtime-missing
press "$box" Return
wait "$run"

# The installer's pages: folder, progress, finish (its "run" box unticked first).
bash tools/windows/pack.sh "$build" "$build/screenshots-package" "$version" >/dev/null
setup=$build/screenshots-package/Quilvane-$version-windows-x64-setup.exe
("$wine" "$setup" >/dev/null 2>&1 || true) &
run=$!
page=$(window "^Quilvane $version")
shoot installer-1-folder
press "$page" Return
sleep 3
shoot installer-2-finish
press "$page" space  # the "run Quilvane" box
press "$page" Return
wait "$run"

installed=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Quilvane

# A reinstall it refuses: into another folder that has a data folder of its own.
other=$(dirname "$installed")/另一个班
mkdir -p "$installed/data" "$other/data"
printf 'another class' >"$other/data/quilvane.sqlite"
("$wine" "$setup" "/D=$("$wine" winepath -w "$other" | tr -d '\r')" >/dev/null 2>&1 || true) &
run=$!
page=$(window "^Quilvane $version")
press "$page" Return
sleep 3
shoot installer-3-refused
# The message box: a window of its own, with the page's title.
press "$(xdotool search --name "^Quilvane $version" | grep -vx "$page" | tail -1)" Return
for _ in $(seq 100); do
  xdotool search --name "^Quilvane $version" | grep -qvx "$page" || break
  sleep 0.2
done
shoot installer-4-stopped
# Its one button left closes it, once the page has its focus back.
for _ in $(seq 15); do
  kill -0 "$run" 2>/dev/null || break
  press "$page" Return
  sleep 2
done
wait "$run"
rm -rf "$other"
("$wine" "$installed/uninstall.exe" >/dev/null 2>&1 || true) &
page=$(window "^Quilvane $version")
shoot uninstaller-1-confirm
press "$page" Return
sleep 3
shoot uninstaller-2-done
press "$page" Return
"$(dirname "$wine")/wineserver" -w 2>/dev/null || true
