#!/bin/sh
# Instructions per sprite of the update and the render pass and of the floors run in
# the same frames, counted by callgrind: unlike the timings, they do not move with
# the machine's load.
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

# One callgrind run collecting only inside the named functions: NAME FUNCTION...
collect() {
  name=$1
  shift
  toggles=
  for f in "$@"; do toggles="$toggles --toggle-collect=$f"; done
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --callgrind-out-file="$out/$name.cg" $toggles \
    "$bin" "$trails" "$frames" $setup >"$out/stdout" 2>"$out/stderr" || {
    cat "$out/stderr"
    exit 1
  }
  callgrind_annotate --inclusive=yes --threshold=100 "$out/$name.cg" >"$out/$name.inclusive" 2>/dev/null
  callgrind_annotate --threshold=100 "$out/$name.cg" >"$out/$name.self" 2>/dev/null
}
# The inclusive count of a function, commas dropped; 0 when it is not listed.
count() { awk -v f=":$2 " 'index($0, f) { gsub(",", "", $1); print $1; found = 1; exit } END { if (!found) print 0 }' "$1"; }

collect passes CountedUpdate CountedRender
collect floors CountedAgeingFloor CountedInCacheAge CountedInCacheDraw CountedStreamRead CountedStreamWrite \
  CountedModuleLayoutUpdate CountedModuleLayoutRender CountedCompactUpdate CountedCompactRender
sprites=$(sed -n 's/^sprites //p' "$out/stdout")

echo "callgrind, $trails trails ${setup:+($setup) }x $frames frames after warm-up, $sprites sprites drawn;"
echo "instructions per sprite:"
awk -v s="$sprites" \
  -v u="$(count "$out/passes.inclusive" CountedUpdate)" -v r="$(count "$out/passes.inclusive" CountedRender)" \
  -v a="$(count "$out/floors.inclusive" CountedAgeingFloor)" \
  -v ca="$(count "$out/floors.inclusive" CountedInCacheAge)" -v cd="$(count "$out/floors.inclusive" CountedInCacheDraw)" \
  -v sr="$(count "$out/floors.inclusive" CountedStreamRead)" -v sw="$(count "$out/floors.inclusive" CountedStreamWrite)" \
  -v nu="$(count "$out/floors.inclusive" CountedModuleLayoutUpdate)" -v nr="$(count "$out/floors.inclusive" CountedModuleLayoutRender)" \
  -v cu="$(count "$out/floors.inclusive" CountedCompactUpdate)" -v cr="$(count "$out/floors.inclusive" CountedCompactRender)" '
  BEGIN {
    printf "  frame            %6.1f = update %5.1f + render %5.1f\n", (u + r) / s, u / s, r / s
    printf "  necessary, module layout %6.1f = update %5.1f + render %5.1f\n", (nu + nr) / s, nu / s, nr / s
    printf "  necessary, compact       %6.1f = update %5.1f + render %5.1f\n", (cu + cr) / s, cu / s, cr / s
    printf "  ageing floor     %6.1f\n", a / s
    printf "  in-cache floor   %6.1f = ageing %5.1f + draw   %5.1f\n", (ca + cd) / s, ca / s, cd / s
    printf "  streaming floor  %6.1f = read   %5.1f + write  %5.1f\n", (sr + sw) / s, sr / s, sw / s
    if (nu + nr > 0)
      printf "  frame / necessary (module layout) %.2fx, frame / necessary (compact) %.2fx (in instructions)\n", (u + r) / (nu + nr), (u + r) / (cu + cr)
    if (ca + cd > 0 && a > 0)
      printf "  frame / in-cache floor %.2fx, update / ageing floor %.2fx (in instructions)\n", (u + r) / (ca + cd), u / a
  }'
echo "  the two passes by function, own instructions per sprite:"
# Lines of callgrind_annotate: "  10,187,000 (35.20%)  ???:function [object]".
awk -v s="$sprites" '/^ *[0-9,]+ +\( *[0-9.]+%\) / && !/PROGRAM TOTALS/ {
  n = $1; gsub(",", "", n); if (n / s < 0.5) next
  line = $0; sub(/^ *[0-9,]+ +\( *[0-9.]+%\) +/, "", line); sub(/^\?\?\?:/, "", line); sub(/ \[[^]]*\]$/, "", line)
  printf "  %8.1f  %s\n", n / s, substr(line, 1, 100) }' "$out/passes.self" | head -20
