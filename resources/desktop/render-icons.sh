#!/usr/bin/env bash
# Renders the application icon's hicolor sizes from its SVG (the same source
# the windows' AppIcon picture comes from). Run after editing the SVG; the
# PNGs are kept in git so that building needs no SVG renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$here/../pictures/src/AppIcon.svg" -o "$here/icons/snipwell-$size.png"
done
