#!/usr/bin/env bash
# Makes the program's PNG icons from packaging/io.github.filmbase.Filmbase.svg.
# The PNGs are kept in the repository, so that neither building nor running
# needs an SVG renderer; run this after changing the SVG and commit the result.
# Usage: scripts/icons.sh [folder]   (default packaging/icons)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v rsvg-convert >/dev/null || { echo "icons: rsvg-convert is missing (librsvg2-bin)" >&2; exit 1; }
out=${1:-packaging/icons}
svg=packaging/io.github.filmbase.Filmbase.svg
mkdir -p "$out"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" -o "$out/$size.png" "$svg"
done
echo "icons: $out/{16,24,32,48,64,128,256}.png"
