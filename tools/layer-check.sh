#!/usr/bin/env bash
# Fails when a source of the program includes a header outside the layer that
# owns it (HACKING.md, "Layers"): SQLite, xlsxwriter and the storage library's
# private headers belong to host/storage/; nlohmann-json to storage and the
# shell; GTK, GLib, GStreamer and WebKit to host/shell/gtk/; windows.h and the
# other Windows SDK headers to the WebView2 backend and the two Windows seams.
# The include paths already keep most of these out; this names the layer rule
# a change broke, and also catches a header the compiler would have found.
#   bash tools/layer-check.sh            the program's own sources (host/)
#   bash tools/layer-check.sh FILE...    only those files
set -euo pipefail
cd "$(dirname "$0")/.."

# header (extended regex on the included name); where it may be included
# (path prefixes, space-separated); what it is
rules=(
  '(^|/)sqlite3(ext)?\.h$;host/storage/;SQLite'
  '(^|/)xlsxwriter(\.h|/);host/storage/;libxlsxwriter'
  '(^|/)(store_connection|workbook_file|json_repair)\.h$;host/storage/;a storage-private header'
  '^nlohmann/;host/storage/ host/shell/;nlohmann-json'
  '^(gtk|gdk|gio|glib|gobject|webkit2|jsc|libsoup|gst)/;host/shell/gtk/;GTK, GLib, WebKit or GStreamer'
  '^(glib|glib-object|gio|gst)\.h$;host/shell/gtk/;GLib or GStreamer'
  '^(windows|winbase|winuser|objbase|bcrypt|shlobj|shlwapi|shobjidl|shellapi)\.h$;host/shell/webview2/ host/platform/platform_windows.cpp host/single_instance_windows.cpp;the Windows SDK'
  '^(wrl/|WebView2);host/shell/webview2/;WebView2 or WRL'
)

if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
    'host/*.cpp' 'host/*.h' 'host/*.c')
fi

# Windows file systems do not care about case (<Windows.h>), so neither does the check.
shopt -s nocasematch
faults=0
for file in "${files[@]}"; do
  [[ -f $file ]] || continue
  while IFS=: read -r line header; do
    for rule in "${rules[@]}"; do
      IFS=';' read -r pattern owners what <<<"$rule"
      [[ $header =~ $pattern ]] || continue
      allowed=0
      for owner in $owners; do
        if [[ $file == "$owner"* ]]; then allowed=1; fi
      done
      if ((!allowed)); then
        echo "$file:$line: includes <$header> ($what), which belongs to ${owners// /, } only"
        faults=$((faults + 1))
      fi
    done
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" |
           sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1:\2/')
done

if ((faults)); then
  echo "$faults include(s) outside their layer (see HACKING.md, \"Layers\")" >&2
  exit 1
fi
echo "layers: ${#files[@]} files, every include within its layer"
