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
out=$(cd "$out" && pwd) stage=$(cd "$stage" && pwd) build=$(cd "$build" && pwd)  # makensis reads from its script's folder
cp "$build/host/quilvane.exe" "$build/host/WebView2Loader.dll" "$stage/"
cp packaging/windows/README.txt "$stage/README.txt"
cp build/windows-deps/prefix/webview2/LICENSE.txt "$stage/WebView2Loader-LICENSE.txt"
# Windows' own tools read the read-me best with CRLF line ends.
sed -i 's/$/\r/' "$stage/README.txt"

(cd "$out/stage" && zip -q -r -X "$out/$name.zip" Quilvane)
# The installer's finish page shows the program's flower, not NSIS's own picture.
sidebar=$out/stage/sidebar.bmp
rsvg-convert --width 112 --height 112 --output "$out/stage/sidebar-icon.png" packaging/quilvane.svg
convert -size 164x314 xc:'#f4efff' "$out/stage/sidebar-icon.png" -gravity north -geometry +0+64 \
  -composite -alpha off -type TrueColor "BMP3:$sidebar"
makensis -V2 -DVERSION="$version" -DSOURCE="$stage" -DOUTFILE="$out/$name-setup.exe" \
  -DICON="$build/host/generated/quilvane.ico" -DSIDEBAR="$sidebar" \
  packaging/windows/installer.nsi
# What an admin compares a downloaded copy with: neither file is signed.
(cd "$out" && sha256sum "$name.zip" "$name-setup.exe" >SHA256SUMS)
echo "$out/$name.zip"
echo "$out/$name-setup.exe"
