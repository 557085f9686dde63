#!/usr/bin/env bash
# Encoder benchmark: makes its media with ffmpeg, then runs the same cuts with
# `snipwell-cli task` and with the ffmpeg command line on the same option
# strings, in the same run, and prints wall time, peak memory (RSS) and the
# ratios ours / ffmpeg, plus CPU time (user + system) as a check that is less
# sensitive to other load on the machine. Each side runs REPEAT times
# (default 5), in interleaved pairs (ours, then ffmpeg's); the best run (by
# wall time) fills the table, and the median of the wall times is printed
# beside it, since a shared machine's load hits single runs.
# CASES=copy-cut-110s-1080p (a comma list of names) runs only those cases.
# Usage: bench/run_encoder_bench.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
repeat=${REPEAT:-5}
only=${CASES:-}
cli="$build/bin/snipwell-cli"
[ -x "$cli" ] || cmake --build "$build" --target snipwell-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

echo "making media in $work ..." >&2
# 45 s of 1080p25 H.264 + AAC, keyframe every 2 s: the copy-cut source.
ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=45" \
   -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=45" -ac 2 \
   -c:v libx264 -preset ultrafast -crf 23 -g 50 -pix_fmt yuv420p -c:a aac -b:a 128k "$work/src_1080p.mp4"
# 120 s of the same: the hard copy case, 110 s of 1080p in one clip.
if [ -z "$only" ] || [[ ",$only," == *,copy-cut-110s-1080p,* ]]; then
ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=120" \
   -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=120" -ac 2 \
   -c:v libx264 -preset ultrafast -crf 23 -g 50 -pix_fmt yuv420p -c:a aac -b:a 128k "$work/src_1080p_120s.mp4"
fi
# 20 s of 640x480 25 fps H.264 + AAC: the re-encode source, as the cut job sees a typical clip.
ff -f lavfi -i "testsrc2=size=640x480:rate=25:duration=20" \
   -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=20" -ac 2 \
   -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac -b:a 128k "$work/src_480p.mp4"

threads=$(nproc)
# name | input | input options | output extension | output options (exactly as the cut job writes them)
cases=(
  "copy-cut-30s-1080p|src_1080p.mp4| -ss 7.5|.mp4| -c copy -t 30"
  "copy-cut-110s-1080p|src_1080p_120s.mp4| -ss 5|.mp4| -c copy -t 110"
  "mp4-libx264|src_480p.mp4| -ss 4|.mp4| -c:v libx264 -b:v 947k -r 25 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -threads $threads -pix_fmt yuv420p -ss 0.48 -t 10"
  "avi-libxvid|src_480p.mp4| -ss 4|.avi| -c:v libxvid -b:v 1500k -r 25 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -ss 0.48 -t 10"
  "mpeg-mpeg1video-ac3|src_480p.mp4| -ss 4|.mpeg| -c:v mpeg1video -b:v 1200k -r 25 -ar 44100 -b:a 64k -c:a ac3 -ac 2 -ss 0.48 -t 10"
  "wmv-wmv2|src_480p.mp4| -ss 4|.wmv| -c:v wmv2 -b:v 1200k -r 25 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -ss 0.48 -t 10"
)

# measure OUTFILE CMD...: prints "wall-seconds kilobytes cpu-seconds" of one run.
measure() {
  local out=$1; shift
  rm -f "$out"
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || {
    echo "FAILED: $*" >&2; cat "$work/err.txt" >&2; exit 1; }
  local wall rss cpu
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$work/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {print s}' "$work/time.txt")
  echo "$wall $rss $cpu"
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
printf "%-22s %8s %8s %6s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s\n" case wall_us wall_ff ratio MB_us MB_ff ratio \
  cpu_us cpu_ff ratio med_us med_ff ratio
for c in "${cases[@]}"; do
  IFS='|' read -r name input inopts ext outopts <<<"$c"
  if [ -n "$only" ] && [[ ",$only," != *",$name,"* ]]; then continue; fi
  best_o=""; best_f=""; rss_o=0; rss_f=0; cpu_o=0; cpu_f=0; walls_o=""; walls_f=""
  for ((i = 0; i < repeat; i++)); do
    read -r t m u < <(measure "$work/ours$ext" "$cli" task "$work/$input" "$work/ours$ext" \
                      --input-options "$inopts" --output-options "$outopts")
    walls_o="$walls_o $t"
    if [ -z "$best_o" ] || awk "BEGIN{exit !($t < $best_o)}"; then best_o=$t; rss_o=$m; cpu_o=$u; fi
    # shellcheck disable=SC2086 # the option strings are split into words, as a shell would
    read -r t m u < <(measure "$work/theirs$ext" ffmpeg -hide_banner -loglevel error -nostdin -y \
                      $inopts -i "$work/$input" $outopts "$work/theirs$ext")
    walls_f="$walls_f $t"
    if [ -z "$best_f" ] || awk "BEGIN{exit !($t < $best_f)}"; then best_f=$t; rss_f=$m; cpu_f=$u; fi
  done
  med_o=$(echo "$walls_o" | median); med_f=$(echo "$walls_f" | median)
  awk -v n="$name" -v a="$best_o" -v b="$best_f" -v ma="$rss_o" -v mb="$rss_f" -v ca="$cpu_o" -v cb="$cpu_f" \
      -v da="$med_o" -v db="$med_f" 'BEGIN {
    printf "%-22s %8.2f %8.2f %6.2f | %8.1f %8.1f %6.2f | %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f\n",
      n, a, b, a / b, ma / 1024, mb / 1024, ma / mb, ca, cb, (cb > 0 ? ca / cb : 0), da, db, da / db }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
