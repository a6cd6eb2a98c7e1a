#!/usr/bin/env bash
# Draws the program's icon from its SVG into a Windows .ico holding the sizes
# Windows asks for (16 and 24 px: lists and the taskbar; 32 and 48 px: the
# desktop and Explorer; 256 px: large views):
#   bash tools/windows/draw-icon.sh <icon.svg> <icon.ico>
# Each size is drawn by librsvg's rsvg-convert, which keeps the SVG's
# gradients, and only then packed by ImageMagick, which copies the pixels as
# they are. Left to ImageMagick, the SVG is drawn by whichever renderer it
# finds on the machine, and one of them paints the gradient tile black.
set -euo pipefail
svg=$1 ico=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=()
for size in 16 24 32 48 256; do
  rsvg-convert --width "$size" --height "$size" --format png --output "$work/$size.png" "$svg"
  frames+=("$work/$size.png")
done
mkdir -p "$(dirname "$ico")"
convert "${frames[@]}" "ico:$ico.part"
mv "$ico.part" "$ico"
