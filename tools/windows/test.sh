#!/usr/bin/env bash
# The Windows x86-64 build under test: cross-compiles the program and the
# portable test suites (tests/storage, tests/host: the same sources as on
# Linux) with mingw-w64 into build/windows, runs the suites under Wine, then
# starts the program itself under Wine, which has no WebView2 runtime.
#
#   bash tools/windows/test.sh            build and test
#   bash tools/windows/test.sh --build    build only (tools/test.sh does this before CTest)
#
# Wine runs without a display (DISPLAY unset): a message box then cannot be
# shown and MessageBoxW returns at once, so the fatal-error box of a failed
# start never waits for a click. The program reads no setting for this. One
# start runs on a virtual screen of its own instead, to see that the box is
# there and holds the program until it is closed (xdotool presses Return).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
bash tools/windows/install-deps.sh >/dev/null

build=$root/build/windows
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
         -DCMAKE_BUILD_TYPE=Release -DQUILVANE_TESTS=ON &&
       cmake --build "$build" -j "$jobs"; } >"$build/build.log" 2>&1; then
  tail -60 "$build/build.log"
  echo "FAIL: the Windows build (log: $build/build.log)"
  exit 1
fi
[[ ${1:-} == --build ]] && exit 0

program=$build/host/quilvane.exe
kind=$(file -b "$program")
echo "quilvane.exe: $kind"
[[ $kind == "PE32+ executable (GUI) x86-64"* ]] || { echo "FAIL: not a PE32+ x86-64 GUI program"; exit 1; }
# Wine brings DLLs of its own (zlib1.dll among them) that Windows does not:
# the program may need nothing but system DLLs. The WebView2 loader beside it
# is loaded by the program itself, so that a copy without it can say so.
imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\tDLL Name: //p' | sort -u | tr '\n' ' ')
echo "quilvane.exe imports: $imports"
for dll in $imports; do
  case ${dll,,} in
    kernel32.dll|user32.dll|gdi32.dll|shell32.dll|shlwapi.dll|ole32.dll|bcrypt.dll|msvcrt.dll|advapi32.dll) ;;
    *) echo "FAIL: quilvane.exe needs $dll, which Windows does not have"; exit 1 ;;
  esac
done

# One Wine prefix inside the build, made once (its first start takes a while).
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64)
wineserver=$(dirname "$wine")/wineserver
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "creating the Wine prefix"
  "$wine" wineboot -i >/dev/null 2>&1 || true
fi
# The suites' temporary folders go to Wine's Z: drive (the Linux root), where
# the Linux workbook reader finds them (tests/host/workbook_reader.h).
tmp=$build/tmp
rm -rf "$tmp" && mkdir -p "$tmp"
windows_tmp="Z:${tmp//\//\\}"
for name in TEMP TMP; do
  "$wine" reg add 'HKCU\Environment' /v "$name" /t REG_SZ /d "$windows_tmp" /f >/dev/null 2>&1
done

failed=0
passed_total=0 failed_total=0 skipped_total=0
suite() {  # folder, program, arguments...
  local folder=$1 exe=$2
  shift 2
  local log=$tmp/$exe.log status=0
  (cd "$build/$folder" && timeout 600 "$wine" "./$exe" "$@") 2>&1 | tr -d '\r' >"$log" || status=$?
  local ran passed failed_count skipped
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran.*/\1/p' "$log" | tail -1)
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' "$log" | tail -1)
  failed_count=$(sed -n 's/^ *\([0-9]*\) FAILED TESTS\?$/\1/p' "$log" | tail -1)
  skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below:$/\1/p' "$log" | tail -1)
  echo "$exe: ${ran:-0} ran, ${passed:-0} passed, ${failed_count:-0} failed, ${skipped:-0} skipped (exit $status)"
  grep -E '^\[  (FAILED|SKIPPED) \] [A-Za-z0-9_./]+$' "$log" | sort -u | sed 's/^/    /' || true
  passed_total=$((passed_total + ${passed:-0}))
  failed_total=$((failed_total + ${failed_count:-0}))
  skipped_total=$((skipped_total + ${skipped:-0}))
  if ((status != 0)) || [[ -z $ran ]]; then
    failed=1
    tail -40 "$log"
  fi
}
suite tests/storage quilvane_storage_tests.exe
suite tests/storage quilvane_store_tests.exe
suite tests/host quilvane_host_tests.exe
suite tests/host quilvane_embedded_page_tests.exe
suite tests/host quilvane_webview2_runtime_tests.exe
corpus="Z:${root//\//\\}\\tests\\storage\\fuzz\\corpus"
if (cd "$build/tests/storage" && "$wine" ./quilvane_roster_fuzz_replay.exe "$corpus") >"$tmp/replay.log" 2>&1; then
  echo "quilvane_roster_fuzz_replay.exe: $(tail -1 "$tmp/replay.log")"
else
  echo "FAIL: quilvane_roster_fuzz_replay.exe"; cat "$tmp/replay.log"; failed=1
fi

# ---- the program itself, in folders whose names have Chinese characters ----
check() {  # description, condition...
  local what=$1
  shift
  if "$@"; then
    echo "  ok: $what"
  else
    echo "  FAIL: $what"
    failed=1
  fi
}
place() {  # a fresh program folder
  rm -rf "$1" && mkdir -p "$1"
  cp "$program" "$build/host/WebView2Loader.dll" "$1/"
}
start() {  # folder -> sets status and line (its standard error)
  status=0
  line=$(cd "$1" && timeout 60 "$wine" ./quilvane.exe 2>&1 >/dev/null) || status=$?
}
dated='^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '
echo "program under Wine (no WebView2 runtime):"
first=$tmp/课堂积分/第一次
place "$first"
start "$first"
echo "  first start: exit $status: $line"
check "exit status 1" test "$status" -eq 1
check "one dated line saying the runtime is missing and where to get it" \
  grep -qE "${dated}the Microsoft Edge WebView2 Runtime is missing .*download page" <<<"$line"
check "one line only" test "$(wc -l <<<"$line")" -eq 1
check "data folder created" test -d "$first/data"
check "store created in it" test -s "$first/data/quilvane.sqlite"
before=$(sha256sum "$first/data/quilvane.sqlite"; stat -c '%y %s' "$first/data/quilvane.sqlite")
sleep 1.1  # a write would move the modification time
start "$first"
echo "  second start: exit $status: $line"
after=$(sha256sum "$first/data/quilvane.sqlite"; stat -c '%y %s' "$first/data/quilvane.sqlite")
check "second start fails the same way" grep -qE "${dated}the Microsoft Edge WebView2 Runtime is missing" <<<"$line"
check "the failed start left the store's bytes and time as they were" test "$before" == "$after"
check "no journal left beside the store" test ! -e "$first/data/quilvane.sqlite-journal"

# The same start with a screen: the box titled "Quilvane" waits for the user.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 20 -u "$displayfd" screen || screen=
  if [[ -n $screen ]]; then
    (cd "$first" && { rc=0; DISPLAY=:$screen timeout 120 "$wine" ./quilvane.exe >/dev/null 2>&1 || rc=$?
                      echo "$rc" >"$tmp/boxed.status"; }) &
    box=
    for _ in $(seq 100); do
      box=$(DISPLAY=:$screen xdotool search --name '^Quilvane$' 2>/dev/null | head -1) && [[ -n $box ]] && break
      sleep 0.3
    done
    check "the fatal error shows in a message box titled Quilvane" test -n "$box"
    sleep 2
    check "which holds the program until it is closed" test ! -e "$tmp/boxed.status"
    if [[ -n $box ]]; then
      DISPLAY=:$screen xdotool windowfocus --sync "$box" 2>/dev/null || true
      DISPLAY=:$screen xdotool key Return 2>/dev/null || true
    fi
    for _ in $(seq 50); do [[ -e $tmp/boxed.status ]] && break; sleep 0.2; done
    check "closing it ends the program with status 1" test "$(cat "$tmp/boxed.status" 2>/dev/null)" == 1
    boxed=$(sha256sum "$first/data/quilvane.sqlite"; stat -c '%y %s' "$first/data/quilvane.sqlite")
    check "and the store is still as it was" test "$before" == "$boxed"
  else
    echo "  FAIL: no virtual screen for the message box"
    failed=1
  fi
  kill "$xvfb" 2>/dev/null || true
  exec {displayfd}>&-
fi

blocked=$tmp/课堂积分/数据是文件
place "$blocked"
printf 'not a folder' >"$blocked/data"
start "$blocked"
echo "  data as a file: exit $status: $line"
check "exit status 1" test "$status" -eq 1
check "dated data-folder line" grep -qE "${dated}mkdir .*data: " <<<"$line"
check "the file in the way is untouched" test "$(cat "$blocked/data")" == "not a folder"

# Copied alone, or started from inside the zip: no loader beside the program.
alone=$tmp/课堂积分/只有程序
rm -rf "$alone" && mkdir -p "$alone" && cp "$program" "$alone/"
start "$alone"
echo "  without WebView2Loader.dll: exit $status: $line"
check "exit status 1" test "$status" -eq 1
check "one dated line saying the loader is missing beside the program, and what to do" \
  grep -qE "${dated}WebView2Loader.dll is missing beside the program .*extract the whole zip" <<<"$line"
check "one line only" test "$(wc -l <<<"$line")" -eq 1

# ---- the installer: per user, into the local programs folder, data kept on uninstall ----
echo "installer under Wine:"
version=$(sed -n 's/^project(quilvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
bash tools/windows/pack.sh "$build" "$build/package" "$version" >/dev/null
setup=$build/package/Quilvane-$version-windows-x64-setup.exe
check "the zip holds the program, the loader and the read-me" \
  bash -c "unzip -Z1 '$build/package/Quilvane-$version-windows-x64.zip' | sort | tr '\n' ' ' | grep -q 'Quilvane/README.txt Quilvane/WebView2Loader-LICENSE.txt Quilvane/WebView2Loader.dll Quilvane/quilvane.exe'"
programs=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs
installed=$programs/Quilvane moved=$programs/课堂积分板 other=$programs/另一个班
menu_entry="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quilvane.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quilvane'
rm -rf "$installed" "$moved" "$other" "$menu_entry"
"$wine" reg delete "$key" /f >/dev/null 2>&1 || true
install() {  # the installer's arguments after /S -> sets status
  status=0
  "$wine" "$setup" /S "$@" >/dev/null 2>&1 || status=$?
}
uninstall() {  # folder; the uninstaller runs from a copy of itself, so wait for it
  "$wine" "$1/uninstall.exe" /S >/dev/null 2>&1 || true
  # The copy goes on after the uninstaller returns: wait until every process
  # of the prefix has ended, however slow the machine (a fixed wait of 10 s
  # was too short at load 80).
  "$wineserver" -w 2>/dev/null || true
}
value() {  # a value of the uninstall entry, read back with Wine's reg tool
  # (exported: reg query prints every character beyond ASCII as "?")
  local file=$tmp/uninstall-entry.reg
  rm -f "$file"
  "$wine" reg export "$key" "$(windows "$file")" /y >/dev/null 2>&1 || return 0
  python3 - "$file" "$1" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-16").read()
for line in text.splitlines():
    name, _, data = line.partition("=")
    if name != f'"{sys.argv[2]}"':
        continue
    if data.startswith("dword:"):
        print(f"0x{int(data[6:], 16):x}")
    else:
        print(data[1:-1].replace('\\"', '"').replace("\\\\", "\\"))
PY
}
windows() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
names() {  # the Start-menu entry leads into this folder (the link holds its name in UTF-16)
  python3 -c 'import sys; sys.exit(sys.argv[2].encode("utf-16-le") not in open(sys.argv[1], "rb").read())' \
    "$menu_entry" "$(basename "$1")"
}
kib() {  # the program's own files in KiB, rounded as the installer does
  local bytes=0 file
  for file in quilvane.exe WebView2Loader.dll README.txt WebView2Loader-LICENSE.txt uninstall.exe; do
    bytes=$((bytes + $(stat -c %s "$1/$file")))
  done
  echo $((bytes / 1024))
}
entry_is() {  # folder: the uninstall entry names it, in every value that holds a path
  local win
  win=$(windows "$1")
  [[ $(value InstallLocation) == "$win" && $(value UninstallString) == "\"$win\\uninstall.exe\"" &&
     $(value QuietUninstallString) == "\"$win\\uninstall.exe\" /S" &&
     $(value DisplayIcon) == "$win\\quilvane.exe" ]]
}
size_is() {  # folder: EstimatedSize is its program files' size (data not counted)
  local size
  size=$(value EstimatedSize)
  [[ $size == 0x* ]] && (( size > 0 && size - $(kib "$1") <= 4 && $(kib "$1") - size <= 4 ))
}

install
check "a silent install ends with status 0" test "$status" -eq 0
check "installed into the user's local programs folder" test -f "$installed/quilvane.exe"
check "with its uninstaller" test -f "$installed/uninstall.exe"
check "and a Start-menu entry for it" names "$installed"
check "its uninstall entry names the folder, with a quiet uninstall string" entry_is "$installed"
check "and its size: the program's files, in KiB" size_is "$installed"
start "$installed"
check "the installed program makes its data folder beside itself (no administrator rights)" test -f "$installed/data/quilvane.sqlite"
printf 'a backup the teacher keeps' >"$installed/data/备份.json"
store=$(sha256sum <"$installed/data/quilvane.sqlite")

install "/D=$(windows "$moved")"
echo "  reinstalled into $(windows "$moved"): exit $status"
check "a reinstall into another folder ends with status 0" test "$status" -eq 0
check "the program is in the new folder" test -f "$moved/quilvane.exe" -a -f "$moved/uninstall.exe"
check "with the data folder moved along, store and all" \
  test "$(sha256sum <"$moved/data/quilvane.sqlite" 2>/dev/null)" == "$store" -a -f "$moved/data/备份.json"
check "and nothing left in the old folder, which is gone" test ! -e "$installed"
check "the Start-menu entry names the new folder" names "$moved"
check "the uninstall entry names the new folder" entry_is "$moved"
check "and its size still counts only the program's files" size_is "$moved"

mkdir -p "$other/data"
printf 'another class' >"$other/data/quilvane.sqlite"
install "/D=$(windows "$other")"
echo "  into a folder with a data folder of its own: exit $status"
check "a reinstall into a folder that has its own data folder is refused (status 2)" test "$status" -eq 2
check "which changes nothing there" test "$(cat "$other/data/quilvane.sqlite")" == "another class" -a ! -e "$other/quilvane.exe"
check "nor in the installed folder" \
  test "$(sha256sum <"$moved/data/quilvane.sqlite")" == "$store" -a -f "$moved/quilvane.exe"
check "and the uninstall entry still names it" entry_is "$moved"

install
check "installing again without /D= upgrades in place" \
  test "$status" -eq 0 -a "$(sha256sum <"$moved/data/quilvane.sqlite")" == "$store" -a ! -e "$installed"

uninstall "$moved"
check "uninstalling removes the program" test ! -e "$moved/quilvane.exe" -a ! -e "$moved/uninstall.exe"
for file in quilvane.exe WebView2Loader.dll uninstall.exe; do
  if [[ -e $moved/$file ]]; then echo "    left behind: $file"; fi
done
check "and keeps the data" test "$(sha256sum <"$moved/data/quilvane.sqlite")" == "$store" -a -f "$moved/data/备份.json"
check "and removes the Start-menu entry and the uninstall entry" \
  test ! -e "$menu_entry" -a -z "$(value InstallLocation)"

"$wineserver" -w 2>/dev/null || true
echo "windows: $passed_total passed, $failed_total failed, $skipped_total skipped"
exit $failed
