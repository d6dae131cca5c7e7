#!/bin/sh
# compare.sh WINDOWS_BUILD_DIR M32_BIN_DIR [CPU] - the plug-in's frame under Wine
# (frame_timing.exe with fly_spritetrail.dll) beside the Linux -m32 build of the same
# sources, pinned to one core, the two sides alternating run by run; five runs a side
# at 1,000 and 10,000 trails. Prints each side's median frame and the ratio.
set -eu
win=$(cd "${1:?usage: compare.sh WINDOWS_BUILD_DIR M32_BIN_DIR [CPU]}" && pwd)
linux=${2:?usage: compare.sh WINDOWS_BUILD_DIR M32_BIN_DIR [CPU]}
cpu=${3:-2}
wine=${WINE:-wine}
runs=5
pin=
if command -v taskset > /dev/null 2>&1; then pin="taskset -c $cpu"; fi

scratch=$(mktemp -d)
trap 'wineserver -k > /dev/null 2>&1; rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The first run sets up the prefix; it is not timed.
(cd "$win" && $pin "$wine" ./frame_timing.exe 10 1 > /dev/null)

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The frame time of one run: SIDE TRAILS FRAMES.
run() {
  if [ "$1" = windows ]; then
    (cd "$win" && $pin "$wine" ./frame_timing.exe "$2" "$3") | tr -d '\r'
  else
    $pin "$linux/kel_dll_frame_timing" "$2" "$3"
  fi
}

echo "bench-windows: the plug-in's frame (update + render, defaults, rings full), median of $runs runs a side,"
echo "  alternating, pinned to cpu $cpu; fly_spritetrail.dll under Wine against the Linux -m32 build"
printf "  %8s %14s %14s %8s\n" trails "windows ms" "linux -m32 ms" ratio
for size in "1000 200" "10000 30"; do
  set -- $size
  : > "$scratch/w"
  : > "$scratch/l"
  i=0
  while [ $i -lt $runs ]; do
    run windows "$1" "$2" >> "$scratch/w"
    run linux "$1" "$2" >> "$scratch/l"
    i=$((i + 1))
  done
  # Both sides must have drawn the same frame.
  if [ "$(awk '{ print $4 }' "$scratch/w" | sort -u)" != "$(awk '{ print $4 }' "$scratch/l" | sort -u)" ]; then
    echo "bench-windows: the two builds drew different numbers of sprites at $1 trails"
    exit 1
  fi
  w=$(awk '{ print $2 }' "$scratch/w" | median)
  l=$(awk '{ print $2 }' "$scratch/l" | median)
  awk -v n="$1" -v w="$w" -v l="$l" 'BEGIN { printf "  %8d %14.3f %14.3f %7.2fx\n", n, w / 1e6, l / 1e6, w / l }'
done
