#!/usr/bin/env bash
# Renders the icon's PNG sizes and the Windows .ico from the one drawing,
# packaging/icons/flashvurn480.svg. The results are committed, so a build
# needs neither tool; run this again after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_packages librsvg2-bin icoutils

icons=packaging/icons
sizes=(16 24 32 48 64 128 256)
pngs=()
for size in "${sizes[@]}"; do
  mkdir -p "$icons/hicolor/${size}x${size}"
  png=$icons/hicolor/${size}x${size}/flashvurn480.png
  rsvg-convert -w "$size" -h "$size" "$icons/flashvurn480.svg" -o "$png"
  pngs+=("$png")
done
# Windows takes 256 px as a PNG inside the .ico, the small sizes as bitmaps.
icotool -c -o "$icons/flashvurn480.ico" \
  "$icons/hicolor/16x16/flashvurn480.png" "$icons/hicolor/24x24/flashvurn480.png" \
  "$icons/hicolor/32x32/flashvurn480.png" "$icons/hicolor/48x48/flashvurn480.png" \
  -r "$icons/hicolor/256x256/flashvurn480.png"
ls -l "${pngs[@]}" "$icons/flashvurn480.ico"
