#!/bin/sh
# Instructions per sprite of the update and the render pass, counted by callgrind
# (they do not move with the machine's load, unlike the timings).
#   bench/count_instructions.sh BIN_DIR [TRAILS [FRAMES [noise]]]
set -eu
bin=$1/kel_frame_count
trails=${2:-1000}
frames=${3:-20}
setup=${4:-}
if ! command -v valgrind >/dev/null 2>&1; then
  echo "bench-count: skipped: valgrind is not installed (apt-get install valgrind)"
  exit 0
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
  --toggle-collect=CountedUpdate --toggle-collect=CountedRender \
  "$bin" "$trails" "$frames" $setup >"$out/stdout" 2>"$out/stderr" || {
  cat "$out/stderr"
  exit 1
}
sprites=$(sed -n 's/^sprites //p' "$out/stdout")
callgrind_annotate --inclusive=yes --threshold=100 "$out/cg" >"$out/inclusive" 2>/dev/null
callgrind_annotate --threshold=100 "$out/cg" >"$out/self" 2>/dev/null
# The inclusive count of a function, commas dropped; 0 when it is not listed.
count() { awk -v f="$2" 'index($0, f) { gsub(",", "", $1); print $1; exit }' "$1"; }
update=$(count "$out/inclusive" ":CountedUpdate ")
render=$(count "$out/inclusive" ":CountedRender ")
echo "callgrind, $trails trails ${setup:+($setup) }x $frames frames after warm-up, $sprites sprites drawn:"
awk -v u="${update:-0}" -v r="${render:-0}" -v s="$sprites" 'BEGIN {
  printf "  update %6.1f  render %6.1f  together %6.1f instructions per sprite\n", u / s, r / s, (u + r) / s }'
echo "  per function, own instructions per sprite:"
# Lines of callgrind_annotate: "  10,187,000 (35.20%)  ???:function [object]".
awk -v s="$sprites" '/^ *[0-9,]+ +\( *[0-9.]+%\) / && !/PROGRAM TOTALS/ {
  n = $1; gsub(",", "", n); if (n / s < 0.5) next
  line = $0; sub(/^ *[0-9,]+ +\( *[0-9.]+%\) +/, "", line); sub(/^\?\?\?:/, "", line); sub(/ \[[^]]*\]$/, "", line)
  printf "  %8.1f  %s\n", n / s, substr(line, 1, 100) }' "$out/self" | head -20
