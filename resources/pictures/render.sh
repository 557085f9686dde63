#!/usr/bin/env bash
# Renders every picture of src/ into this folder at its own size and at twice
# it (<name>@2x.png), and writes the hot-tracked versions of the buttons that
# have none of their own (the picture on a light rounded plate). Needs
# rsvg-convert (librsvg2-bin). Run after editing a source; the PNGs are kept
# in git so a build needs no SVG renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$here/src
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Buttons whose hot picture is the normal one on a plate.
plated=(LauncherCut LauncherJoin Open Cut Join AddItem Remove MoveUp MoveDown Help
        PreKey Play Pause Stop NextFrame NextKey Sound SoundOff TaskPause TaskCancel)

render() { # svg name
    rsvg-convert "$1" -o "$here/$2.png"
    rsvg-convert -z 2 "$1" -o "$here/$2@2x.png"
}

for svg in "$src"/*.svg; do
    render "$svg" "$(basename "$svg" .svg)"
done
for name in "${plated[@]}"; do
    svg=$src/$name.svg
    w=$(sed -n 's/.*<svg[^>]* width="\([0-9]*\)".*/\1/p' "$svg" | head -1)
    h=$(sed -n 's/.*<svg[^>]* height="\([0-9]*\)".*/\1/p' "$svg" | head -1)
    plate="<rect x=\"0.5\" y=\"0.5\" width=\"$((w - 1))\" height=\"$((h - 1))\" rx=\"3\" fill=\"#ffffff\" fill-opacity=\"0.7\" stroke=\"#3298cc\" stroke-width=\"1\"/>"
    # The plate goes first, right after the opening <svg ...> tag.
    awk -v plate="$plate" '{ print } /<svg / && !done { print "  " plate; done = 1 }' "$svg" > "$tmp/${name}Hot.svg"
    render "$tmp/${name}Hot.svg" "${name}Hot"
done


# The resource list the build compiles into the program (prefix /pictures).
{
    echo '<!DOCTYPE RCC>'
    echo '<RCC version="1.0">'
    echo '  <qresource prefix="/pictures">'
    for png in "$here"/*.png; do
        echo "    <file alias=\"$(basename "$png")\">pictures/$(basename "$png")</file>"
    done
    echo '  </qresource>'
    echo '</RCC>'
} > "$here/../pictures.qrc"
echo "Rendered $(ls "$here"/*.png | wc -l) pictures into $here and listed them in ../pictures.qrc"
