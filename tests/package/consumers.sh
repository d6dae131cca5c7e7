#!/bin/sh
# The package's find_package and pkg-config files, each used by a consumer built
# against the installed package alone, moved away from where it was installed:
#   1. a CMake project (tests/package/consumer/) finds it with
#      find_package(fly_spritetrail CONFIG REQUIRED), builds the host that links the
#      module and the sample host, and runs both; the version file takes the
#      package's major number and refuses another;
#   2. the linked host built by the compiler with pkg-config's flags alone, and run.
#
# usage: consumers.sh BUILD_DIR SOURCE_DIR VERSION CXX [CXXFLAGS]
# (the build's flags: with -m32 the package is a 32-bit one, which its version file says)
set -eu
build=$1
source=$2
version=$3
cxx=$4
cxxflags=${5-}

fail() {
  echo "consumers: $*" >&2
  exit 1
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kel-consumers.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
cmake --install "$build" --prefix "$tmp/installed" >"$tmp/install.log" || {
  cat "$tmp/install.log" >&2
  fail "cmake --install failed"
}
mv "$tmp/installed" "$tmp/package"
prefix=$tmp/package
cp "$source/tests/package/host_calls.cpp" "$tmp/host_calls.cpp"

# 1. find_package.
consumer() {
  cmake -G Ninja -S "$source/tests/package/consumer" -B "$tmp/$1" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DKEL_HOST_CALLS="$tmp/host_calls.cpp" \
    -DKEL_SAMPLE_HOST="$prefix/share/doc/fly_spritetrail/examples/host/host.cpp" "$@" >"$tmp/$1.log" 2>&1
}
consumer cmake -DKEL_WANT_VERSION="${version%%.*}" -DKEL_EXPECT_VERSION="$version" ||
  { cat "$tmp/cmake.log" >&2; fail "find_package(fly_spritetrail ${version%%.*} CONFIG REQUIRED) failed"; }
grep -q "fly_spritetrail $version from $prefix/lib/cmake/fly_spritetrail" "$tmp/cmake.log" ||
  fail "find_package did not find the moved package: $(grep fly_spritetrail "$tmp/cmake.log")"
cmake --build "$tmp/cmake" >"$tmp/cmake-build.log" 2>&1 || { cat "$tmp/cmake-build.log" >&2; fail "the CMake consumer did not build"; }
"$tmp/cmake/host_calls" || fail "the CMake consumer's linked host failed"
"$tmp/cmake/sample_host" "$prefix/lib/libfly_spritetrail.so.${version%%.*}" >"$tmp/sample.log" 2>&1 ||
  { cat "$tmp/sample.log" >&2; fail "the CMake consumer's sample host failed"; }
echo "consumers: find_package(fly_spritetrail ${version%%.*} CONFIG REQUIRED) found $version; both hosts built and ran"
next=$((${version%%.*} + 1))
if consumer refused -DKEL_WANT_VERSION="$next"; then
  fail "find_package(fly_spritetrail $next) accepted version $version"
fi
grep -q "fly_spritetrail" "$tmp/refused.log" || fail "find_package($next) failed without naming the package"
echo "consumers: find_package(fly_spritetrail $next) refused, as another major number"

# 2. pkg-config.
if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  [ "$(pkg-config --modversion fly_spritetrail)" = "$version" ] || fail "pkg-config gives version $(pkg-config --modversion fly_spritetrail)"
  # shellcheck disable=SC2046 # pkg-config's flags are words
  # shellcheck disable=SC2086 # the flags are words
  "$cxx" $cxxflags -std=c++20 -Wall -Wextra -Werror "$tmp/host_calls.cpp" $(pkg-config --cflags --libs fly_spritetrail) \
    -o "$tmp/pc_host" || fail "the host did not build with pkg-config's flags"
  "$tmp/pc_host" || fail "the pkg-config host failed"
  echo "consumers: pkg-config fly_spritetrail $version: the linked host built and ran"
fi
