#!/usr/bin/env bash
# Renders res/icons/korvatelle.svg into the PNGs of every size the desktop and the window use,
# res/icons/hicolor/<N>x<N>/apps/korvatelle.png. The PNGs are committed; run this after changing
# the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh icons >/dev/null
for n in 16 24 32 48 64 128 256; do
  out=res/icons/hicolor/${n}x${n}/apps/korvatelle.png
  mkdir -p "$(dirname "$out")"
  rsvg-convert -w "$n" -h "$n" -o "$out" res/icons/korvatelle.svg
done
