#!/usr/bin/env bash
# Packs a built Windows tree into the portable zip and the per-user installer:
#   bash tools/windows/pack.sh <build folder> <output folder> <version>
# (tools/windows/package.sh does this for the release build; the Windows test
# packs its own build to install and uninstall it under Wine.)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1 out=$2 version=$3

name=Quilvane-$version-windows-x64
stage=$out/stage/Quilvane
rm -rf "$out" && mkdir -p "$stage"
cp "$build/host/quilvane.exe" "$build/host/WebView2Loader.dll" "$stage/"
cp packaging/windows/README.txt "$stage/README.txt"
cp build/windows-deps/prefix/webview2/LICENSE.txt "$stage/WebView2Loader-LICENSE.txt"
# Windows' own tools read the read-me best with CRLF line ends.
sed -i 's/$/\r/' "$stage/README.txt"

(cd "$out/stage" && zip -q -r -X "$out/$name.zip" Quilvane)
makensis -V2 -DVERSION="$version" -DSOURCE="$stage" -DOUTFILE="$out/$name-setup.exe" \
  -DICON="$build/host/generated/quilvane.ico" \
  packaging/windows/installer.nsi
echo "$out/$name.zip"
echo "$out/$name-setup.exe"
