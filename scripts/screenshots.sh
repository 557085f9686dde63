#!/usr/bin/env bash
# Refreshes the README's screenshots in docs/: the launcher and both editors,
# each shown on the desktop test bench (Xvfb, openbox, xcompmgr) with sample
# videos made here by ffmpeg.
#
#   scripts/screenshots.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -x "$build/bin/snipwell" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }

work=$(mktemp -d)
bench=$work/bench
trap '"$root/tests/desktop/bench.sh" stop "$bench" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

make_video() { # name size seconds
    ffmpeg -v error -f lavfi -i "testsrc2=size=$2:rate=25:duration=$3" \
        -f lavfi -i "sine=frequency=440:duration=$3" \
        -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -shortest "$work/$1"
}
make_video "Harbour walk.mp4" 1280x720 20
make_video "Market.mp4" 640x360 8
make_video "Bridge at dusk.mp4" 960x540 6

# A copy of the program without Options.ini, so the shots show the defaults.
app=$work/app
mkdir -p "$app"
cp -r "$build/bin/." "$app/"
rm -f "$app/Options.ini"

"$root/tests/desktop/bench.sh" start "$bench" --owner $$ >/dev/null
export DISPLAY
DISPLAY=$(cat "$bench/display")

shadow=16   # the skinned windows' shadow margin, kept in the shot

shoot() { # png title args...
    local png=$1 title=$2; shift 2
    "$app/snipwell" "$@" >"$work/app.log" 2>&1 &
    local pid=$! win=""
    for _ in $(seq 100); do
        win=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1) && [ -n "$win" ] && break
        sleep 0.1
    done
    [ -n "$win" ] || { echo "no window \"$title\" (log: $(cat "$work/app.log"))" >&2; kill $pid 2>/dev/null; exit 1; }
    xdotool mousemove 1279 799     # pointer out of the shot, no hover hints
    sleep 3                        # thumbnails and the first preview frame
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    local x=$((X > shadow ? X - shadow : 0)) y=$((Y > shadow ? Y - shadow : 0))
    import -window root -crop "$((WIDTH + 2 * shadow))x$((HEIGHT + 2 * shadow))+$x+$y" +repage "$root/docs/$png"
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    echo "docs/$png"
}

mkdir -p "$root/docs"
shoot launcher.png "Snipwell Cutter Joiner 3.0.2.0"
shoot cut-editor.png "Snipwell Cutter" --cut "$work/Harbour walk.mp4"
shoot join-editor.png "Snipwell Joiner" --join "$work/Harbour walk.mp4" "$work/Market.mp4" "$work/Bridge at dusk.mp4"
