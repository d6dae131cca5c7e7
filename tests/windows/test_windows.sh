#!/bin/sh
# test_windows.sh LINUX_BIN WINDOWS_BUILD_DIR - the Windows build's tests, run by
# `make test-windows`:
#   1. the export and import tables of fly_spritetrail.dll (check_tables.sh);
#   2. the check host under Wine, which drives the DLL through its virtual tables;
#   3. trailview on Linux given a file the DLL saved under Wine with non-finite values;
#   4. the sine sweep: sin, cos and sinf over every binade, the Windows build against a
#      table the Linux build writes;
#   5. the differential dump of every seeded flight by the Linux build and by the
#      Windows build under Wine, compared byte for byte, and the Windows dump against
#      the golden record.
# Wine runs in a throwaway prefix, removed at the end. Exit status 1 on any failure.
set -u
linux_bin=${1:?usage: test_windows.sh LINUX_BIN WINDOWS_BUILD_DIR}
win=${2:?usage: test_windows.sh LINUX_BIN WINDOWS_BUILD_DIR}
here=$(dirname "$0")
# Absolute, since the check host runs in a folder of its own.
win=$(cd "$win" && pwd) || exit 1
golden=$here/../differential/golden/flights.txt
wine=${WINE:-wine}

scratch=$(mktemp -d)
trap 'wineserver -k > /dev/null 2>&1; rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
status=0

echo "test-windows: export and import tables"
sh "$here/check_tables.sh" "$win" || status=1

echo "test-windows: check host under Wine (the first run sets up the prefix)"
mkdir -p "$scratch/files"
# The host saves and backs up real files in a folder of its own.
(cd "$scratch/files" && "$wine" "$win/check_host.exe" "$win/fly_spritetrail.dll") || status=1

echo "test-windows: trailview on Linux refuses the infinities and NaN of a file saved on Windows"
refusal=$("$linux_bin/trailview" "$scratch/files/nonfinite.par" -o "$scratch/nonfinite.png" 2>&1)
refused=$?
want="nonfinite.par:9: parameter 'grow': not a finite number: '-1.#INF0' (the Windows C runtime's spelling)"
case "$refusal" in
  *"$want") [ "$refused" -eq 1 ] && [ ! -e "$scratch/nonfinite.png" ] && echo "test-windows: $want" ;;
  *) false ;;
esac || { echo "test-windows: trailview answered $refused: $refusal"; status=1; }

echo "test-windows: sine sweep, Linux against Windows"
"$linux_bin/trig_sweep" --write "$scratch/trig_sweep.bin" > /dev/null &&
  "$wine" "$win/trig_sweep.exe" --check "$scratch/trig_sweep.bin" || status=1

echo "test-windows: differential dump, Linux against Windows"
linux_dump=$win/dump-linux.txt
windows_dump=$win/dump-windows.txt
"$linux_bin/differential_dump" > "$linux_dump" || { echo "test-windows: the Linux dump failed"; status=1; }
"$wine" "$win/differential_dump.exe" --plugin "$win/fly_spritetrail.dll" > "$windows_dump" ||
  { echo "test-windows: the Windows dump failed"; status=1; }
flights=$(grep -c '^== flight' "$linux_dump")
if cmp -s "$linux_dump" "$windows_dump"; then
  echo "test-windows: $flights flights, $(wc -l < "$linux_dump") lines, $(wc -c < "$linux_dump") bytes: identical" \
    "(the dump writes every NaN, of either sign, as 7fc00000, and msvcrt's -1.#INF0, 1.#QNAN and -1.#IND0" \
    "as glibc's -inf, nan and nan: docs/integration.md)"
else
  first=$(cmp "$linux_dump" "$windows_dump" | sed -n 's/.* line \([0-9]*\)$/\1/p')
  flight=$(head -n "${first:-1}" "$linux_dump" | grep '^== flight' | tail -n 1)
  echo "test-windows: the dumps differ, first at line ${first:-?} ($flight):"
  diff "$linux_dump" "$windows_dump" | head -n 8
  echo "test-windows: $(diff "$linux_dump" "$windows_dump" | grep -c '^<') lines differ; both dumps are in $win/"
  status=1
fi
"$wine" "$win/differential_dump.exe" --plugin "$win/fly_spritetrail.dll" --check "$golden" || status=1

[ "$status" -eq 0 ] && echo "test-windows: passed" || echo "test-windows: FAILED"
exit "$status"
