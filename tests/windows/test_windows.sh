#!/bin/sh
# test_windows.sh LINUX_BIN WINDOWS_BUILD_DIR - the Windows build's tests, run by
# `make test-windows`:
#   1. the export and import tables of fly_spritetrail.dll (check_tables.sh), and the
#      package make install-windows wrote into WINDOWS_BUILD_DIR/package (check_package.py);
#   2. the check host under Wine, which drives the DLL through its virtual tables, and
#      the clang-cl hosts, which include the package's headers beside <windows.h>,
#      <d3d9.h> and <d3dx9math.h> as a Visual C++ engine does and cast with RTTI;
#   3. trailview on Linux given a file the DLL saved under Wine with non-finite values;
#   4. the sine sweep: sin, cos and sinf over every binade, the Windows build against a
#      table the Linux build writes;
#   5. the Direct3D 9 sample engine under Wine and Xvfb, its picture against trailview's
#      software picture of the same flight (compare_pictures.py);
#   6. the differential dump of every seeded flight by the Linux build and by the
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
xvfb=
trap 'wineserver -k > /dev/null 2>&1; [ -z "$xvfb" ] || kill "$xvfb" 2> /dev/null; rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
status=0
package=$win/package
major=$(sed -n 's/^#define KEL_VERSION_MAJOR \([0-9]*\)$/\1/p' "$package/include/fly_spritetrail/kelVersion.h")

echo "test-windows: export and import tables"
sh "$here/check_tables.sh" "$win" || status=1

echo "test-windows: the package (make install-windows) read back"
/usr/bin/python3 "$here/check_package.py" "$win/package" "$here/../.." || status=1

echo "test-windows: every function the package's headers declare, a DLL of the package exports"
# What a Visual C++ engine sees (clang-cl, the package's headers alone) and leaves
# undefined must link: the decorated names of clang's syntax tree against the DLLs'
# export tables. C names carry cdecl's leading underscore in the tree, not in a table.
include=$win/package/include/fly_spritetrail
printf '#include <windows.h>\n#include "kelHost.h"\n#include "kelTrailRing.h"\n#include "trail.h"\n' > "$scratch/headers.cpp"
# shellcheck disable=SC2086 # the flags are words
if ${WIN_CL:-clang-cl-14} $KEL_WIN_CLFLAGS -I"$include" /Zs -Xclang -ast-dump=json "$scratch/headers.cpp" \
  > "$scratch/headers.json"; then
  /usr/bin/python3 "$here/../package/declared_functions.py" "$scratch/headers.json" "$include/" |
    sed 's/^_\([A-Za-z]\)/\1/' | sort -u > "$scratch/declared.txt"
  for dll in "$win"/package/bin/*.dll; do
    llvm-readobj-14 --coff-exports "$dll" | sed -n 's/^ *Name: \(..*\)$/\1/p'
  done | sort -u > "$scratch/exported.txt"
  # A destructor's name in the tree is the complete object's (??_D); with no virtual
  # base the DLL exports it as the base destructor, ??1 of the same class.
  missing=$(while read -r name; do
    case $name in
      '??_D'*) class=${name#??_D} && grep -q "^??1${class%%@@*}@@" "$scratch/exported.txt" || echo "$name" ;;
      *) grep -qxF "$name" "$scratch/exported.txt" || echo "$name" ;;
    esac
  done < "$scratch/declared.txt")
  if [ -n "$missing" ] || ! grep -q '^?GetValueText@kelParam@@' "$scratch/declared.txt"; then
    echo "test-windows: declared by the package's headers, exported by none of its DLLs:"
    echo "${missing:-(the list misses kelParam::GetValueText: the check read nothing)}"
    status=1
  else
    echo "test-windows: all $(wc -l < "$scratch/declared.txt") functions the headers declare are exported"
  fi
else
  echo "test-windows: clang-cl could not read the package's headers"
  status=1
fi

echo "test-windows: a CMake project finds the unpacked package with find_package, built by clang-cl (toolchain file)"
# The consumer project of the Linux package's test, for Windows: the host that links
# fly_spritetrail.lib through the imported target, built into the package's bin/ and
# run there under Wine below.
if KEL_WIN_RUNTIME="$KEL_WIN_RUNTIME" cmake -G Ninja -S "$here/../package/consumer" -B "$scratch/consumer" \
  -DCMAKE_TOOLCHAIN_FILE="$(cd "$here" && pwd)/clang_cl_toolchain.cmake" -DCMAKE_PREFIX_PATH="$package" \
  -DKEL_HOST_CALLS="$(cd "$here/../package" && pwd)/host_calls.cpp" -DKEL_WANT_VERSION="$major" \
  > "$scratch/consumer.log" 2>&1 && cmake --build "$scratch/consumer" >> "$scratch/consumer.log" 2>&1 &&
  cp "$scratch/consumer/host_calls.exe" "$package/bin/"; then
  grep "fly_spritetrail .* from" "$scratch/consumer.log" | sed 's/^-- /test-windows: /'
else
  tail -n 20 "$scratch/consumer.log"
  echo "test-windows: the CMake consumer did not configure or build against the package"
  status=1
fi

echo "test-windows: check host under Wine (the first run sets up the prefix)"
mkdir -p "$scratch/files"
# The host saves and backs up real files in a folder of its own.
(cd "$scratch/files" && "$wine" "$win/check_host.exe" "$win/fly_spritetrail.dll") || status=1

echo "test-windows: trailview on Linux refuses the infinities and NaN of a file saved on Windows"
refusal=$("$linux_bin/trailview" "$scratch/files/nonfinite.par" -o "$scratch/nonfinite.png" 2>&1)
refused=$?
# The file's lines are in the sorted order of the parameters: grow's line is read from it.
grow_line=$(grep -n '^grow = ' "$scratch/files/nonfinite.par" | cut -d: -f1)
want="nonfinite.par:${grow_line:-?}: parameter 'grow': not a finite number: '-1.#INF0' (the Windows C runtime's spelling)"
case "$refusal" in
  *"$want") [ "$refused" -eq 1 ] && [ ! -e "$scratch/nonfinite.png" ] && echo "test-windows: $want" ;;
  *) false ;;
esac || { echo "test-windows: trailview answered $refused: $refusal"; status=1; }

echo "test-windows: sine sweep, Linux against Windows"
"$linux_bin/trig_sweep" --write "$scratch/trig_sweep.bin" > /dev/null &&
  "$wine" "$win/trig_sweep.exe" --check "$scratch/trig_sweep.bin" || status=1

echo "test-windows: a Visual C++ engine's host (clang-cl) in four include orders, with /Gz and with /Zp1"
for host in "$win"/msvc_host_*.exe; do
  (cd "$scratch/files" && "$wine" "$host" "$win/fly_spritetrail.dll") || status=1
done

echo "test-windows: the CMake consumer's host, linked through fly_spritetrail::fly_spritetrail"
(cd "$scratch/files" && "$wine" "$package/bin/host_calls.exe") || status=1

echo "test-windows: an engine with a heap of its own adds parameters and deletes the class"
# Wine's heap warnings on: a block freed on the wrong heap is named there.
(cd "$scratch/files" && WINEDEBUG=-all,warn+heap "$wine" "$win/engine_heap_host.exe" 2> "$scratch/heap.log") ||
  status=1
if grep -q 'heap' "$scratch/heap.log"; then
  echo "test-windows: Wine warned of a heap:"
  head -n 5 "$scratch/heap.log"
  status=1
fi

echo "test-windows: the Direct3D 9 sample built from the unpacked dist-windows archive, by its README's line"
# The README's cl line with clang-cl for cl (and the build's flags for a machine with
# no Windows SDK), linked by lld-link with this build's small runtime, kernel32,
# msvcrt, d3d9 and user32 import libraries standing in for the SDK's and the CRT's.
sample=$package/share/doc/fly_spritetrail/examples/d3d9host/d3d9host.cpp
grep -q 'd3d9host.cpp /Fe:bin\\d3d9host.exe' "$package/share/doc/fly_spritetrail/README.md" ||
  { echo "test-windows: the package's README gives no build line for the Direct3D 9 sample"; status=1; }
# shellcheck disable=SC2086 # the flags are words
# (A path after -- is a file: clang-cl reads /work... as an option otherwise.)
${WIN_CL:-clang-cl-14} $KEL_WIN_CLFLAGS /GR -I"$package/include/fly_spritetrail" /c /Fo"$scratch/d3d9host.obj" -- "$sample" &&
  ${WIN_LINK:-lld-link-14} $KEL_WIN_EXE_LINK -out:"$package/bin/d3d9host.exe" "$scratch/d3d9host.obj" \
    -libpath:"$package/lib" zrKernel.lib zrWorld.lib zrsh.lib zrMemLeak.lib $KEL_WIN_RUNTIME ||
  { echo "test-windows: the Direct3D 9 sample did not build from the package"; status=1; }

echo "test-windows: the Direct3D 9 sample under Wine and Xvfb, against trailview's picture"
# Wine opens the display and OpenGL libraries only at run time, so no package check
# sees them; when the sample fails, Wine's own complaints name what it could not load
# and the package that brings it.
d3d9_run() {
  WINEDEBUG=-all,err+wgl,err+winediag,err+x11drv,err+d3d "$wine" "$package/bin/d3d9host.exe" "$@" 2> "$scratch/d3d9.log" &&
    return 0
  grep -v '^fixme' "$scratch/d3d9.log" | head -n 5
  d3d9_explain "$scratch/d3d9.log"
  return 1
}
# The i386 library Wine names (err:wgl "Failed to load libGL: libGL.so.1: ...") and its
# Debian package; a library not listed is named as Wine gave it.
d3d9_explain() {
  said=0
  for lib in $(sed -n "s/.*Failed to load [^:]*: \([^: ]*\):.*/\1/p; s/.*\(lib[A-Za-z0-9_]*\.so[.0-9]*\): cannot open shared object.*/\1/p; s/.*MESA-LOADER: failed to open \([a-z0-9_]*\).*/\1/p" "$1" | sort -u); do
    case $lib in
      libGL.so*) package=libgl1:i386 ;;
      libGLX*) package="libglx-mesa0:i386" ;;
      swrast | kms_swrast | *_dri.so) package="libgl1-mesa-dri:i386" ;;
      *) package= ;;
    esac
    if [ -n "$package" ]; then
      echo "test-windows: Wine could not load $lib for i386: the package $package is missing (apt-get install $package)"
    else
      echo "test-windows: Wine could not load $lib for i386: its i386 package is missing"
    fi
    said=1
  done
  if grep -q "no driver could be loaded\|an't open display\|annot open display" "$1"; then
    echo "test-windows: Wine found no display at $DISPLAY: Xvfb did not start (package xvfb; its log: $scratch/xvfb.log)"
    said=1
  fi
  [ "$said" -eq 1 ] || echo "test-windows: the sample failed; Wine said nothing of a missing library or display"
}
# The sample writes its texture; trailview draws the flight with it and names its
# camera; the sample flies the same flight with that camera in Direct3D 9. The
# pictures stay in WINDOWS_BUILD_DIR/d3d9host/.
pictures=$win/d3d9host
trail=$here/../../examples/d3d9host/d3d9host.trail
mkdir -p "$pictures"
display=
for n in $(seq 91 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=:$n; break; }
done
if [ -z "$display" ] || ! command -v Xvfb > /dev/null; then
  echo "test-windows: no Xvfb or no free display for the Direct3D 9 sample (package xvfb)"
  status=1
else
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > "$scratch/xvfb.log" 2>&1 &
  xvfb=$!
  # Ready once its socket is there.
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  # The Wine session so far has no display, and a new program joins it: end it, so
  # the sample starts one that has Xvfb's.
  wineserver -k > /dev/null 2>&1
  export DISPLAY="$display"
  d3d9_run --write-texture "$pictures/spot.png" || status=1
  # The sample's own trail, and the exhaust example drawn with the sample's texture
  # (its colour and size over life are the plug-in's; the texture is the sample's).
  for trail in "$trail" "$here/../../examples/d3d9host/exhaust.trail"; do
    name=$(basename "$trail" .trail)
    camera=$("$linux_bin/trailview" "$trail" --shader-dir "$pictures" --plain --background black --view side \
      --size 400x240 --fit trail --no-progress -v -o "$pictures/$name-trailview.png" |
      sed -n 's/^trailview: camera side, \([0-9.]*\) pixels per unit, centre \([-0-9. ]*\), panel.*/\1 \2/p')
    set -- $camera
    if [ $# -ne 4 ]; then
      echo "test-windows: trailview named no camera for $name"
      status=1
    else
      d3d9_run "$trail" "$pictures/$name-d3d9host.png" --plugin "$package/bin/fly_spritetrail.dll" \
        --size 400x240 --view side --scale "$1" --centre "$2" "$3" "$4" &&
        /usr/bin/python3 "$here/compare_pictures.py" "$pictures/$name-d3d9host.png" "$pictures/$name-trailview.png" ||
        status=1
    fi
  done
  # Wine's session first, while its display is there; then the display.
  wineserver -k > /dev/null 2>&1
  unset DISPLAY
  kill "$xvfb" 2> /dev/null
  wait "$xvfb" 2> /dev/null
  xvfb=
fi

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
