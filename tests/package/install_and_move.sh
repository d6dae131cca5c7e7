#!/bin/sh
# The package as an engine programmer takes it away: installed from the build tree
# into a temporary folder, moved somewhere else, then, with the build and source
# trees out of view, the sample host is built from the installed copy against the
# installed headers and libraries, into the package's bin/, and run on the installed
# plug-in; then the package is moved a second time, host and all, and the host runs
# again from there, finding the libraries by its own folder ($ORIGIN).
#
# usage: install_and_move.sh BUILD_DIR SOURCE_DIR VERSION CXX [CXXFLAGS]
# (VERSION is project() VERSION, MAJOR.MINOR.PATCH; the soname carries MAJOR.)
set -eu
build=$1
source=$2
version=$3
cxx=$4
cxxflags=${5-}
soname=libfly_spritetrail.so.${version%%.*}

fail() {
  echo "package: $*" >&2
  exit 1
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kel-package.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM

cmake --install "$build" --prefix "$tmp/installed" >"$tmp/install.log" || {
  cat "$tmp/install.log" >&2
  fail "cmake --install failed"
}
mv "$tmp/installed" "$tmp/moved"
prefix=$tmp/moved

# The layout: libraries, headers, docs with the examples.
for file in lib/$soname lib/libfly_spritetrail.so.$version lib/libzrKernel.so lib/libzrWorld.so lib/libzrsh.so lib/libzrMemLeak.so \
  lib/libkelplatform.so include/fly_spritetrail/engine_services.h include/fly_spritetrail/kelVModule.h \
  include/fly_spritetrail/kelVObjClass.h include/fly_spritetrail/kelTrailRing.h include/fly_spritetrail/trail_class.h \
  include/fly_spritetrail/trail.h include/fly_spritetrail/kelHost.h include/fly_spritetrail/kelVersion.h share/doc/fly_spritetrail/integration.md \
  share/doc/fly_spritetrail/examples/host/host.cpp; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
[ -L "$prefix/lib/libfly_spritetrail.so" ] || fail "lib/libfly_spritetrail.so is not a link to the versioned library"
[ "$(readlink -f "$prefix/lib/libfly_spritetrail.so")" = "$(readlink -f "$prefix/lib/$soname")" ] ||
  fail "lib/libfly_spritetrail.so and lib/$soname name different files"
readelf -d "$prefix/lib/$soname" | grep -qF "Library soname: [$soname]" || fail "the plug-in's soname is not $soname"
# The installed kelVersion.h says the same version, and names the same soname for hosts.
for line in "#define KEL_VERSION_TEXT \"$version\"" "#define KEL_PLUGIN_SONAME \"$soname\""; do
  grep -qxF "$line" "$prefix/include/fly_spritetrail/kelVersion.h" || fail "kelVersion.h lacks: $line"
done

# The installed pages link one another and their pictures: every link that is not a
# web address names a file of the package.
for page in "$prefix"/share/doc/fly_spritetrail/*.md; do
  for target in $(grep -o '](\([^)#]*\)' "$page" | sed 's/^](//' | grep -v '^[a-z]*://'); do
    [ -e "$(dirname "$page")/$target" ] || fail "${page##*/} links to $target, which the package does not hold"
  done
done

# The engine programmer's pages name only what the package holds: no file of the
# source tree (code/, tests/, windows/, tools/, bench/, build/) that is not in it.
for page in README.md integration.md; do
  named=$(grep -o '`\(code\|tests\|windows\|tools\|bench\|build\)/[^`]*`' "$prefix/share/doc/fly_spritetrail/$page" || true)
  [ -z "$named" ] || fail "$page names files of the source tree, which the package does not hold: $named"
done

# Every library searches its own folder and nothing else.
sh "$source/tests/package/check_runpath.sh" "$prefix" || exit 1

# Out of view: each tree is covered by an empty folder in a mount namespace of the
# test's own, where the machine allows one; elsewhere only the checks on what was
# read below show that nothing came from them.
hide=""
if unshare --mount --map-root-user true 2>/dev/null; then
  hide="unshare --mount --map-root-user"
elif unshare --mount true 2>/dev/null; then
  hide="unshare --mount"
else
  echo "package: no mount namespace here; the trees stay in view, the loader's and compiler's paths are checked"
fi

cd "$tmp"
# A second host, linked with the plug-in instead of opening it, calls what the
# installed headers declare for a host; its source comes along before the trees go.
cp "$source/tests/package/host_calls.cpp" "$tmp/"
again=$tmp/moved-again
# After the second move the host finds the plug-in by its own run path. Under ASan the
# sanitizer's dlopen stands between the host and the loader, which then reads the run
# path of the sanitizer's library instead of the host's: there the plug-in is named by
# its path, and the engine libraries the host links are still found by the run path.
again_plugin=
case $cxxflags in *-fsanitize=*address*) again_plugin=$again/lib/$soname ;; esac
# shellcheck disable=SC2016 # expanded by the inner shell
$hide sh -c '
  set -eu
  prefix=$1 build=$2 source=$3 cxx=$4 cxxflags=$5 hidden=$6 again=$7 again_plugin=$8 soname=$9
  if [ -n "$hidden" ]; then
    mount -t tmpfs none "$build"
    mount -t tmpfs none "$source"
  fi
  doc=$prefix/share/doc/fly_spritetrail
  mkdir -p "$prefix/bin"
  # The build line of docs/integration.md, with the compiler and flags of this build.
  # shellcheck disable=SC2086 # the flags are words
  "$cxx" $cxxflags -std=c++20 -Wall -Wextra -Wpedantic -Werror -MD -MF host.d "$doc/examples/host/host.cpp" \
    -I"$prefix/include/fly_spritetrail" -L"$prefix/lib" -Wl,-rpath,"\$ORIGIN/../lib" \
    -lzrWorld -lzrsh -lzrMemLeak -lzrKernel -lkelplatform -ldl -o "$prefix/bin/host"
  LD_DEBUG=libs LD_DEBUG_OUTPUT=loader "$prefix/bin/host" "$prefix/lib/$soname"
  # shellcheck disable=SC2086
  "$cxx" $cxxflags -std=c++20 -Wall -Wextra -Wpedantic -Werror host_calls.cpp -I"$prefix/include/fly_spritetrail" \
    -L"$prefix/lib" -Wl,-rpath,"\$ORIGIN/../lib" -lfly_spritetrail -o "$prefix/bin/host_calls"
  "$prefix/bin/host_calls"
  # The package moves again with its host; the host finds the plug-in by its own run path.
  mv "$prefix" "$again"
  # shellcheck disable=SC2086 # no word when it is empty
  LD_DEBUG=libs LD_DEBUG_OUTPUT=loader-again "$again/bin/host" $again_plugin
  "$again/bin/host_calls"
' host "$prefix" "$build" "$source" "$cxx" "$cxxflags" "$hide" "$again" "$again_plugin" "$soname" >host.log 2>&1 || {
  cat host.log >&2
  fail "a host failed to build or run from the moved package"
}
tail -n 4 host.log
# shellcheck disable=SC2016 # the loader's $ORIGIN, as readelf prints it
readelf -d "$again/bin/host" | grep -q 'Library runpath: \[\$ORIGIN/\.\./lib\]' ||
  fail "the host's run path is not \$ORIGIN/../lib"

# What the compiler and the loader read came from the package or the system. The
# loader names what it found by the run path as found: bin/../lib/ is lib/.
loaded() { cat "$@" | sed -n 's#.*calling init: ##p' | sed 's#/bin/\.\./lib/#/lib/#'; }
loaded loader.* >loaded.txt
loaded loader-again.* >loaded-again.txt
grep -q "$prefix/include/fly_spritetrail/kelVObjClass.h" host.d || fail "the host was not built on the installed headers"
for tree in "$build" "$source"; do
  if grep -q "$tree/" host.d; then fail "the host's build read a header from $tree"; fi
  if grep -q "^$tree/" loaded.txt loaded-again.txt; then fail "a library was loaded from $tree"; fi
done
for lib in $soname libzrWorld.so libzrKernel.so libkelplatform.so; do
  grep -qx "$prefix/lib/$lib" loaded.txt || fail "$lib was not loaded from the package"
  grep -qx "$again/lib/$lib" loaded-again.txt ||
    fail "$lib was not loaded from the package once it had moved again with the host"
done
if grep -q "^$prefix/" loaded-again.txt; then fail "the host moved with the package loaded a library from before the move"; fi
prefix=$again
# Whatever the installed headers declare and leave undefined, some installed library
# exports: a host that calls it links. clang's syntax tree lists the declarations.
if command -v clang++ >/dev/null && command -v python3 >/dev/null; then
  printf '#include "kelHost.h"\n#include "kelTrailRing.h"\n#include "kelVObjClass.h"\n#include "trail.h"\n' >headers.cpp
  # shellcheck disable=SC2086
  clang++ $cxxflags -std=c++20 -fsyntax-only -Xclang -ast-dump=json -I"$prefix/include/fly_spritetrail" headers.cpp \
    >headers.json || fail "clang++ could not read the installed headers"
  python3 "$source/tests/package/declared_functions.py" headers.json "$prefix/include/" >declared.txt
  grep -q 'kelParam12GetValueText' declared.txt ||
    fail "the declaration list misses kelParam::GetValueText: the check reads nothing"
  grep -q 'kelSTrail11UpdateTrail' declared.txt ||
    fail "the declaration list misses kelSTrail::UpdateTrail: the trail headers were not read"
  for lib in "$prefix"/lib/*.so*; do
    [ -L "$lib" ] || nm -D --defined-only "$lib" | awk '{ print $NF }'
  done | sort -u >exported.txt
  missing=$(sort -u declared.txt | comm -23 - exported.txt)
  [ -z "$missing" ] || fail "the installed headers declare what no installed library exports:
$missing"
  echo "package: every one of the $(wc -l <declared.txt) functions the headers declare is exported"
else
  echo "package: skipped the check of the headers' declarations: it needs clang++ and python3"
fi
echo "package: installed, moved, built and run from $prefix"
