#!/usr/bin/env bash
# Installs and builds what the Windows x86-64 build needs, each from its
# registry with its ordinary client, into build/windows-deps (nothing is
# committed, nothing is kept outside build/ but Debian's own packages):
#   - Debian packages: the mingw-w64 cross compiler (posix threads), zlib for
#     mingw, NSIS, Wine (only those missing);
#   - SQLite and libxlsxwriter from Debian's source packages (apt-get source),
#     cross-compiled;
#   - GoogleTest from the sources Debian's googletest package ships;
#   - nlohmann-json, the header Debian's package ships;
#   - the WebView2 SDK from NuGet (restored by dotnet at the pinned version);
#   - librsvg (rsvg-convert) and ImageMagick, which draw the program's icon from
#     packaging/quilvane.svg (tools/windows/draw-icon.sh).
# Prints the prefix it filled. Safe to run again: finished steps are skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
deps=$root/build/windows-deps
prefix=$deps/prefix
mkdir -p "$deps" "$prefix"

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev nsis wine64
          googletest nlohmann-json3-dev dpkg-dev tcl zip unzip file xvfb xdotool
          imagemagick librsvg2-bin)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

toolchain=$root/cmake/mingw-w64-x86_64.cmake
cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")

# ---- Debian source packages: SQLite and libxlsxwriter ----
src=$deps/src
if [[ ! -f $src/.fetched ]]; then
  mkdir -p "$src"
  # apt-get source needs deb-src entries: a second file in apt's sources folder
  # with the machine's own entries as deb-src, there for this fetch only.
  list=/etc/apt/sources.list.d/quilvane-deb-src.sources
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo_cmd[@]}" tee "$list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | "${sudo_cmd[@]}" tee "${list%.sources}.list" >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update >&2
  (cd "$src" && apt-get source --download-only sqlite3 libxlsxwriter >&2)
  "${sudo_cmd[@]}" rm -f "$list" "${list%.sources}.list"
  rm -rf "$src/sqlite3" "$src/libxlsxwriter"
  (cd "$src" && dpkg-source --no-check -x sqlite3_*.dsc sqlite3 >/dev/null &&
                dpkg-source --no-check -x libxlsxwriter_*.dsc libxlsxwriter >/dev/null)
  touch "$src/.fetched"
fi

# SQLite: the amalgamation is made from the source tree by its own makefile
# (natively, it is plain C text), then compiled for Windows.
if [[ ! -f $prefix/lib/libsqlite3.a ]]; then
  rm -rf "$deps/sqlite"
  mkdir -p "$deps/sqlite"
  (cd "$deps/sqlite" && "$src/sqlite3/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  x86_64-w64-mingw32-gcc-posix -O2 -c "$deps/sqlite/sqlite3.c" -o "$deps/sqlite/sqlite3.o" \
    -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$deps/sqlite/sqlite3.o"
  cp "$deps/sqlite/sqlite3.h" "$deps/sqlite/sqlite3ext.h" "$prefix/include/" 2>/dev/null ||
    cp "$deps/sqlite/sqlite3.h" "$prefix/include/"
  version=$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$deps/sqlite/sqlite3.h")
  cat > "$prefix/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: SQLite
Description: SQL database engine (built for Windows from Debian's source package)
Version: $version
Cflags: -I\${includedir}
Libs: -L\${libdir} -lsqlite3
PC
fi

# libxlsxwriter with its bundled minizip, over mingw's static zlib.
if [[ ! -f $prefix/lib/libxlsxwriter.a ]]; then
  rm -rf "$deps/xlsxwriter"
  cmake -S "$src/libxlsxwriter" -B "$deps/xlsxwriter" "${cross[@]}" -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a >/dev/null
  cmake --build "$deps/xlsxwriter" -j 8 >/dev/null
  cmake --install "$deps/xlsxwriter" >/dev/null
  # Name zlib's static library itself: given -lz, CMake would pick the DLL's
  # import library and the program would need zlib1.dll beside it.
  sed -i 's|-lz$|-l:libz.a|' "$prefix/lib/pkgconfig/xlsxwriter.pc"
fi

# ---- GoogleTest from Debian's googletest sources ----
if [[ ! -f $prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
  rm -rf "$deps/googletest"
  cmake -S /usr/src/googletest -B "$deps/googletest" "${cross[@]}" -DBUILD_GMOCK=OFF \
    -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$deps/googletest" -j 8 >/dev/null
  cmake --install "$deps/googletest" >/dev/null
fi

# ---- nlohmann-json: the header and its CMake package, as Debian ships them ----
if [[ ! -f $prefix/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake ]]; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  # The package finds its header relative to itself, so the copy points here.
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi

# ---- WebView2 SDK from NuGet ----
webview2_version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' \
                   "$root/tools/windows/webview2-sdk.csproj")
sdk=$deps/nuget/microsoft.web.webview2/$webview2_version/build/native
if [[ ! -f $sdk/include/WebView2.h ]]; then
  mkdir -p "$deps/restore"
  cp "$root/tools/windows/webview2-sdk.csproj" "$deps/restore/"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
    dotnet restore "$deps/restore/webview2-sdk.csproj" --packages "$deps/nuget" >&2
fi
webview2=$prefix/webview2
if [[ ! -f $webview2/include/WebView2Uuids.h || $sdk/include/WebView2.h -nt $webview2/include/WebView2Uuids.h ]]; then
  mkdir -p "$webview2/include" "$webview2/bin"
  cp "$sdk/include/WebView2.h" "$webview2/include/"
  # The SDK's header names <EventToken.h>; mingw-w64 ships it in lower case.
  printf '#pragma once\n#include <eventtoken.h>\n' > "$webview2/include/EventToken.h"
  # mingw's __uuidof needs each interface's id declared; the ids are in the header.
  awk 'BEGIN { print "#pragma once\n// Generated from WebView2.h: __uuidof for every interface it declares.\n#include \"WebView2.h\"" }
       /MIDL_INTERFACE\("/ { match($0, /"[0-9a-fA-F-]+"/); id = substr($0, RSTART + 1, RLENGTH - 2); next_is_name = 1; next }
       next_is_name { name = $1; next_is_name = 0;
         split(id, p, "-");
         printf "__CRT_UUID_DECL(%s, 0x%s, 0x%s, 0x%s, 0x%s, 0x%s, 0x%s, 0x%s, 0x%s, 0x%s, 0x%s, 0x%s)\n", name, p[1], p[2], p[3],
           substr(p[4], 1, 2), substr(p[4], 3, 2), substr(p[5], 1, 2), substr(p[5], 3, 2), substr(p[5], 5, 2),
           substr(p[5], 7, 2), substr(p[5], 9, 2), substr(p[5], 11, 2) }' \
    "$sdk/include/WebView2.h" > "$webview2/include/WebView2Uuids.h"
  cp "$sdk/x64/WebView2Loader.dll" "$webview2/bin/"
  cp "$sdk/../../LICENSE.txt" "$webview2/LICENSE.txt"
fi
echo "$prefix"
