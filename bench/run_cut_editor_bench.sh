#!/usr/bin/env bash
# Cut editor responsiveness: makes a 40 s 1080p H.264 file with a keyframe
# every 2 s and stereo sound, and runs bench_cut_editor on it (offscreen
# unless QT_QPA_PLATFORM says otherwise): open to first frame, the longest
# stall of the user-interface thread while playing, while a marker is dragged
# across the time line and while 10 clips are re-encoded, the time pressing
# Cut holds the thread, and the time from a marker move to the exact frame
# shown; each beside its target.
# Usage: bench/run_cut_editor_bench.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -x "$build/bin/bench_cut_editor" ] || cmake --build "$build" --target bench_cut_editor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=40" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=40" -ac 2 \
  -c:v libx264 -preset veryfast -g 60 -keyint_min 60 -sc_threshold 0 -pix_fmt yuv420p \
  -c:a aac -b:a 128k "$work/source_1080p_gop2s.mp4"
mkdir -p "$work/out"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/bench_cut_editor" "$work/out" "$work/source_1080p_gop2s.mp4"
