#!/bin/sh
# make test-m32: the module and its unit tests with 4-byte pointers (-m32), when the
# compiler has multilib. Floats are SSE arithmetic, as the home platform's compiler
# does it, not the x87's wider registers. GoogleTest is built for 32 bits from its
# sources (package googletest), once, into build/m32-gtest/; trailview (libpng) and
# the benchmarks have no 32-bit libraries here and are left out, and so are the sines'
# checks against MPFR (no 32-bit libmpfr; the 32-bit sines are the DLL's, which
# trig_sweep holds to the Linux build's under make test-windows). Without multilib or
# the GoogleTest sources it says so and succeeds.
# Usage, from the top of the tree: sh tools/test_m32.sh [JOBS] [WERROR]
set -eu
jobs=${1:-$(nproc)}
werror=${2:-OFF}
flags="-m32 -msse2 -mfpmath=sse"
gtest=$(pwd)/build/m32-gtest

if ! echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null; then
  echo "test-m32: skipped: g++ cannot build 32-bit programs (needs gcc-multilib and g++-multilib)"
  exit 0
fi
if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  echo "test-m32: skipped: no GoogleTest sources in /usr/src/googletest (package googletest)"
  exit 0
fi

if [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -G Ninja -Wno-dev -S /usr/src/googletest -B "$gtest/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_INSTALL_PREFIX="$gtest/install" \
    -DCMAKE_INSTALL_LIBDIR=lib > /dev/null
  cmake --build "$gtest/build" -j "$jobs" > /dev/null
  cmake --install "$gtest/build" > /dev/null
fi

cmake -G Ninja -Wno-dev -S . -B build/m32 -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_CXX_FLAGS="$flags" -DGTest_DIR="$gtest/install/lib/cmake/GTest" -DKEL_BENCH=OFF -DKEL_TOOLS=OFF \
  -DKEL_TRIG_REFERENCE=OFF -DKEL_WERROR="$werror"
cmake --build build/m32 -j "$jobs"
ctest --output-on-failure -j "$jobs" --test-dir build/m32
