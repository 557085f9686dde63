#!/usr/bin/env bash
# Join benchmark: makes four 5 s inputs (1080p30, 720p25, 640x480 24 fps,
# portrait 1080x1920 30 fps, each with audio), then runs bench_join, which joins
# them to 1280x720 MP4 with our engine and with the ffmpeg command line and
# prints both wall times, peak memory and the ratios.
# Usage: bench/run_join_bench.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -x "$build/bin/bench_join" ] || cmake --build "$build" --target bench_join
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
mk() { # name size rate audio-rate
  ff -f lavfi -i "testsrc2=size=$2:rate=$3:duration=5" \
     -f lavfi -i "sine=frequency=440:sample_rate=$4:duration=5" -ac 2 \
     -c:v libx264 -preset veryfast -crf 20 -g 60 -pix_fmt yuv420p -c:a aac -b:a 128k "$work/$1"
}
mk in_1080p30.mp4 1920x1080 30 44100
mk in_720p25.mp4 1280x720 25 48000
mk in_640x480_24.mp4 640x480 24 44100
mk in_portrait_1080x1920_30.mp4 1080x1920 30 48000
"$build/bin/bench_join" "$work" "$work/in_1080p30.mp4" "$work/in_720p25.mp4" \
  "$work/in_640x480_24.mp4" "$work/in_portrait_1080x1920_30.mp4"
