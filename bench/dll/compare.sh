#!/bin/sh
# compare.sh WINDOWS_BUILD_DIR M32_BIN_DIR [CPU] - the plug-in's frame under Wine
# (frame_timing.exe with fly_spritetrail.dll) beside the Linux -m32 build of the same
# sources, pinned to one core, the two sides alternating run by run (which side goes
# first turns round every pair); BENCH_RUNS (7) runs a side at 1,000 and 10,000
# trails. Prints each side's fastest and median frame and the ratios of both.
set -eu
win=$(cd "${1:?usage: compare.sh WINDOWS_BUILD_DIR M32_BIN_DIR [CPU]}" && pwd)
linux=${2:?usage: compare.sh WINDOWS_BUILD_DIR M32_BIN_DIR [CPU]}
cpu=${3:-2}
wine=${WINE:-wine}
runs=${BENCH_RUNS:-7}
pin=
if command -v taskset > /dev/null 2>&1; then pin="taskset -c $cpu"; fi

# A 64-bit Linux side would compare the DLL with a machine it does not run on: the
# ELF class byte (offset 4) is 1 for a 32-bit program.
if [ "$(od -An -tx1 -j4 -N1 "$linux/kel_dll_frame_timing" | tr -d ' ')" != 01 ]; then
  echo "bench-windows: $linux/kel_dll_frame_timing is not a 32-bit program (built without -m32)"
  exit 1
fi

scratch=$(mktemp -d)
trap 'wineserver -k > /dev/null 2>&1; rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The first run sets up the prefix; it is not timed.
(cd "$win" && $pin "$wine" ./frame_timing.exe 10 1 > /dev/null)

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { sort -n | head -1; }
# The frame time of one run: SIDE TRAILS FRAMES.
run() {
  if [ "$1" = windows ]; then
    (cd "$win" && $pin "$wine" ./frame_timing.exe "$2" "$3") | tr -d '\r'
  else
    $pin "$linux/kel_dll_frame_timing" "$2" "$3"
  fi
}

echo "bench-windows: the plug-in's frame (update + render, defaults, rings full), $runs runs a side,"
echo "  alternating, pinned to cpu $cpu; fly_spritetrail.dll under Wine against the Linux -m32 build;"
echo "  each run's figure is its median frame, the table the fastest and the median run of each side"
printf "  %8s %-7s %12s %14s %8s\n" trails "" "windows ms" "linux -m32 ms" ratio
for size in "1000 200" "10000 30"; do
  set -- $size
  : > "$scratch/w"
  : > "$scratch/l"
  i=0
  while [ $i -lt $runs ]; do
    if [ $((i % 2)) -eq 0 ]; then
      run windows "$1" "$2" >> "$scratch/w"
      run linux "$1" "$2" >> "$scratch/l"
    else
      run linux "$1" "$2" >> "$scratch/l"
      run windows "$1" "$2" >> "$scratch/w"
    fi
    i=$((i + 1))
  done
  # Both sides must have drawn the same frame.
  if [ "$(awk '{ print $4 }' "$scratch/w" | sort -u)" != "$(awk '{ print $4 }' "$scratch/l" | sort -u)" ]; then
    echo "bench-windows: the two builds drew different numbers of sprites at $1 trails"
    exit 1
  fi
  for pick in fastest median; do
    w=$(awk '{ print $2 }' "$scratch/w" | $pick)
    l=$(awk '{ print $2 }' "$scratch/l" | $pick)
    awk -v n="$1" -v p="$pick" -v w="$w" -v l="$l" \
      'BEGIN { printf "  %8d %-7s %12.3f %14.3f %7.2fx\n", n, p, w / 1e6, l / 1e6, w / l }'
  done
done
