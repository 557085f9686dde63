#!/usr/bin/env bash
# Join editor responsiveness: makes 20 one-second 1080p H.264 files with audio
# and runs bench_join_editor on them (offscreen unless QT_QPA_PLATFORM says
# otherwise): per-entry probe and thumbnail time, the longest stall of the
# user-interface thread while the files are added and while they are joined
# (to 640x360, so the run stays short), each beside its target.
# Usage: bench/run_join_editor_bench.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -x "$build/bin/bench_join_editor" ] || cmake --build "$build" --target bench_join_editor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
files=()
for i in $(seq -w 1 20); do
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=1" \
     -f lavfi -i "sine=frequency=$((300 + 10 * 10#$i)):sample_rate=48000:duration=1" -ac 2 \
     -c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p -c:a aac -b:a 128k "$work/in_$i.mp4"
  files+=("$work/in_$i.mp4")
done
mkdir -p "$work/out"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/bench_join_editor" "$work/out" "${files[@]}"
