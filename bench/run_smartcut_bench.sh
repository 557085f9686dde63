#!/usr/bin/env bash
# Smart cut benchmark: a 60 s clip that starts 5 s after a keyframe of a
# 1080p25 H.264 source with a keyframe every 10 s, cut three ways in the same
# run: `snipwell-cli cut --smart`, `snipwell-cli cut --recode` (the exact
# re-encode the cut job writes by default) and the ffmpeg command line on the
# re-encode's option strings. Prints wall and CPU time, the ratios, and the
# PSNR of the smart cut's re-encoded head (the 5 s before the first copied
# keyframe) against the source pictures, from ffmpeg's psnr filter.
# Each side runs REPEAT times (default 1: the re-encode is long), best counts.
# Usage: bench/run_smartcut_bench.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
repeat=${REPEAT:-1}
cli="$build/bin/snipwell-cli"
[ -x "$cli" ] || cmake --build "$build" --target snipwell-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffcmd=(ffmpeg -hide_banner -loglevel error -nostdin -y)
ff() { "${ffcmd[@]}" "$@"; }
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores" >&2

echo "making media in $work ..." >&2
# 80 s of 1080p25 H.264 (B-frames, keyframes at 0, 10, 20, ... s) + AAC.
ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=80" \
   -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=80" -ac 2 \
   -c:v libx264 -preset superfast -crf 20 -bf 3 -g 250 -keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p \
   -c:a aac -b:a 128k "$work/src.mp4"

# measure CMD...: prints "wall-seconds cpu-seconds" of one run.
measure() {
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || {
    echo "FAILED: $*" >&2; cat "$work/err.txt" >&2; exit 1; }
  local wall cpu
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$work/time.txt")
  cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {print s}' "$work/time.txt")
  echo "$wall $cpu"
}

best() { # name cmd...: runs REPEAT times into a fresh folder, keeps the fastest
  local name=$1; shift
  local bw="" bc=""
  for ((i = 0; i < repeat; i++)); do
    rm -rf "$work/$name"; mkdir -p "$work/$name"
    read -r w c < <(measure "$@")
    if [ -z "$bw" ] || awk "BEGIN{exit !($w < $bw)}"; then bw=$w; bc=$c; fi
  done
  echo "$bw $bc"
}

# The clip 15 s - 75 s: the cut job's option strings for each way.
read -r smart_w smart_c < <(best smart "$cli" cut "$work/src.mp4" --out "$work/smart" --clip 15-75 --smart)
# A smart cut that fell back to a whole re-encode says so on stderr.
fallback=$(grep -i "re-encoded" "$work/err.txt" || true)
read -r exact_w exact_c < <(best exact "$cli" cut "$work/src.mp4" --out "$work/exact" --clip 15-75 --recode)
# The same re-encode on the ffmpeg command line, with the option strings the
# cut job writes for it: input seek to the keyframe at 10 s, the automatic
# bitrate of 1080p25 H.264 (capped at 3000k), output seek 5 s, 60 s.
threads=$(nproc)
ffout=(-c:v libx264 -b:v 3000k -r 25 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2)
[ "$threads" -gt 1 ] && ffout+=(-threads "$threads")
ffout+=(-pix_fmt yuv420p -ss 5 -t 60)
read -r ffx_w ffx_c < <(best ffmpeg "${ffcmd[@]}" -ss 10 -i "$work/src.mp4" "${ffout[@]}" "$work/ffmpeg/clip.mp4")

smart_file=$(ls "$work/smart"/*.mp4)
exact_file=$(ls "$work/exact"/*.mp4)
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
psnr=$(ffmpeg -hide_banner -nostdin -i "$smart_file" -ss 15 -t 5 -i "$work/src.mp4" -filter_complex \
  "[0:v]trim=end=5,setpts=PTS-STARTPTS[a];[1:v]trim=end=5,setpts=PTS-STARTPTS[b];[a][b]psnr" -f null - 2>&1 \
  | sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1)
psnr_exact=$(ffmpeg -hide_banner -nostdin -i "$exact_file" -ss 15 -t 5 -i "$work/src.mp4" -filter_complex \
  "[0:v]trim=end=5,setpts=PTS-STARTPTS[a];[1:v]trim=end=5,setpts=PTS-STARTPTS[b];[a][b]psnr" -f null - 2>&1 \
  | sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1)

printf "%-28s %8s %8s\n" way wall_s cpu_s
printf "%-28s %8.2f %8.2f\n" "smart cut (ours)" "$smart_w" "$smart_c"
printf "%-28s %8.2f %8.2f\n" "exact re-encode (ours)" "$exact_w" "$exact_c"
printf "%-28s %8.2f %8.2f\n" "exact re-encode (ffmpeg)" "$ffx_w" "$ffx_c"
awk -v s="$smart_w" -v e="$exact_w" -v f="$ffx_w" -v sc="$smart_c" -v ec="$exact_c" 'BEGIN {
  printf "smart / exact re-encode (ours):   wall %.3f  cpu %.3f   (goal <= 0.15)\n", s / e, sc / ec
  printf "smart / exact re-encode (ffmpeg): wall %.3f\n", s / f }'
echo "frames: smart $(frames "$smart_file"), exact $(frames "$exact_file") (60 s at 25/s = 1500)"
echo "PSNR of the first 5 s against the source: smart cut head ${psnr} dB, exact re-encode ${psnr_exact} dB"
[ -z "$fallback" ] || echo "NOTE: the smart cut fell back: $fallback"
