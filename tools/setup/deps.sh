#!/bin/sh
# The Debian packages each make target needs, in one table, and the check that brings
# them: what is missing is installed with apt-get when run as root, and named with the
# exact line to run otherwise.
#
#   tools/setup/deps.sh TARGET...          the packages of these targets (all: every target)
#   tools/setup/deps.sh --goals GOAL...    the same for make's goals; a goal the table
#                                          does not name needs nothing (the Makefile's call)
#   tools/setup/deps.sh --list [TARGET...] the table's rows for these targets, resolved
#   tools/setup/deps.sh --table            the table as it is written (for the checks)
#
# KEL_NO_INSTALL=1: report what is missing and the line that installs it, install nothing.
# Exit status: 0 when everything is there (or was installed), 1 when something is missing
# and was not installed, 2 for a usage error.
set -eu

# ---- The table ------------------------------------------------------------------------
# target(s)      the make targets (comma-separated) the row serves; "@NAME" in the package
#                column means "and every package of NAME".
# package        the Debian package (":i386" for the other architecture)
# check          what shows it present: cmd:COMMAND, file:PATH (a shell pattern),
#                pc:MODULE (pkg-config), py:MODULE (Debian's /usr/bin/python3), dpkg:PACKAGE
# provides       what the build takes from it: find:NAME (CMake find_package),
#                pkg:MODULE (pkg_check_modules), tool:COMMAND, py:MODULE (python import),
#                path:DIR (a folder a recipe reads)
# The names "configure" and "release" are the shared parts of the targets that use them:
# the CMake configure, and the optimised build of make install and the benchmarks.
TABLE='
configure                    make                      cmd:make                       tool:make
configure                    cmake                     cmd:cmake                      tool:cmake tool:ctest
configure                    ninja-build               cmd:ninja                      tool:ninja
configure                    g++                       cmd:g++                        tool:g++ tool:c++ tool:gcc
configure                    libc6-dev                 file:/usr/include/pthread.h    find:Threads
configure                    binutils                  cmd:readelf                    tool:readelf tool:nm
release                      @configure
release                      pkg-config                cmd:pkg-config                 tool:pkg-config find:PkgConfig
release,fuzz                 libpng-dev                pc:libpng                      find:PNG
release                      libwebp-dev               pc:libwebpdemux                pkg:libwebp pkg:libwebpmux pkg:libwebpdemux
release                      libbenchmark-dev          file:/usr/include/benchmark/benchmark.h  find:benchmark
build                        @release
build                        libgtest-dev              file:/usr/include/gtest/gtest.h  find:GTest
build                        libgmock-dev              file:/usr/include/gmock/gmock.h
build                        libcpp-httplib-dev        pc:cpp-httplib                 pkg:cpp-httplib
build                        nlohmann-json3-dev        file:/usr/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake  find:nlohmann_json
build                        libmpfr-dev               pc:mpfr                        pkg:mpfr
check-trig                   @build
trig-constants               python3-mpmath            py:mpmath                      py:mpmath
preview,studio,dump,dump-golden,golden,docs-images  @build
test,studio-docs,bench-studio @build
test                         python3                   file:/usr/bin/python3          tool:python3
test,fuzz,test-clang         clang                     cmd:clang++                    tool:clang tool:clang++
test,studio-docs,bench-studio chromium                 cmd:chromium                   tool:chromium
test,studio-docs,bench-studio chromium-driver          file:/usr/bin/chromedriver     tool:chromedriver
test,studio-docs,bench-studio python3-selenium         py:selenium                    py:selenium
test-asan,test-clang,test-pooled,test-pooled-asan  @test
fuzz,fuzz-short              @configure
fuzz,fuzz-short              libclang-rt-14-dev        file:/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a
fuzz-short                   @fuzz
test-m32                     @configure
test-m32                     gcc-multilib              file:/usr/lib32/crt1.o
test-m32                     g++-multilib              file:/usr/lib/gcc/x86_64-linux-gnu/*/32/libstdc++.so
test-m32                     googletest                file:/usr/src/googletest/CMakeLists.txt  path:/usr/src/googletest
install,bench,bench-pooled,bench-build,bench-count,bench-peers  @release
bench-count                  valgrind                  cmd:valgrind                   tool:valgrind tool:callgrind_annotate
bench-build,bench-peers      libogre-1.12-dev          file:/usr/include/OGRE/OgreRibbonTrail.h  find:OGRE
windows                      make                      cmd:make                       tool:make
windows                      clang-14                  cmd:clang-14                   tool:clang-14 tool:clang++-14
windows                      clang-tools-14            cmd:clang-cl-14                tool:clang-cl-14
windows                      lld-14                    cmd:lld-link-14                tool:lld-link-14 tool:ld.lld-14
windows                      llvm-14                   cmd:llvm-dlltool-14            tool:llvm-dlltool-14 tool:llvm-readobj-14 tool:llvm-rc-14 tool:llvm-pdbutil-14
windows                      g++-mingw-w64-i686-win32  cmd:i686-w64-mingw32-g++-win32  tool:i686-w64-mingw32-g++-win32 path:/usr/lib/gcc/i686-w64-mingw32
windows                      mingw-w64-i686-dev        file:/usr/share/mingw-w64/include/windows.h  path:/usr/share/mingw-w64/include
test-windows                 @build
test-windows                 @windows
test-windows                 wine                      cmd:wine                       tool:wine tool:wineserver
test-windows                 wine32:i386               dpkg:wine32:i386
test-windows                 xvfb                      cmd:xvfb-run                   tool:xvfb-run tool:Xvfb
test-windows                 libgl1-mesa-dri:i386      dpkg:libgl1-mesa-dri:i386
test-windows                 libgl1:i386               file:/usr/lib/i386-linux-gnu/libGL.so.1
test-windows                 libglx-mesa0:i386         file:/usr/lib/i386-linux-gnu/libGLX_mesa.so.0
install-windows              @windows
bench-windows                @windows
bench-windows                @test-m32
bench-windows                wine                      cmd:wine                       tool:wine
bench-windows                wine32:i386               dpkg:wine32:i386
format                       clang-format              cmd:clang-format               tool:clang-format
format                       git                       cmd:git                        tool:git
ci                           @test
ci                           @test-asan
ci                           @test-clang
ci                           @test-pooled
ci                           @test-pooled-asan
ci                           @fuzz-short
ci                           @test-m32
ci                           @bench-build
ci                           @bench-count
ci                           @install
ci                           @test-windows
'

# ---- Reading the table -----------------------------------------------------------------
me=deps
rows=$(printf '%s\n' "$TABLE" | sed '/^[[:space:]]*$/d')

# Every target the table names, in order of first appearance.
known_targets() {
  printf '%s\n' "$rows" | awk '{ n = split($1, t, ","); for (i = 1; i <= n; i++) if (!seen[t[i]]++) print t[i] }'
}

is_target() { known_targets | grep -qx -- "$1"; }

# The parts of other targets ("configure", "release") and the set CI runs ("ci") are no
# make targets of their own: "all" is every other target.
make_targets() { known_targets | grep -vx 'configure\|release\|ci'; }

# The rows of one target with its "@NAME" rows expanded, as "label package check
# provides...": the label is the make target that needs the package, the one asked for
# (or, within "ci", the target of the set that brings it).
rows_of() {
  printf '%s\n' "$rows" | awk -v want="$1" '{ n = split($1, t, ","); for (i = 1; i <= n; i++) if (t[i] == want) print }' |
    while read -r _ package rest; do
      case $package in
        @*) if [ "$1" = ci ]; then rows_of "${package#@}" "${package#@}"; else rows_of "${package#@}" "$2"; fi ;;
        *) echo "$2 $package $rest" ;;
      esac
    done
}

# The rows of several targets, each package once (its first row wins).
resolve() {
  for target in "$@"; do rows_of "$target" "$target"; done | awk '!seen[$2]++'
}

# ---- Checks ----------------------------------------------------------------------------
present() {
  kind=${1%%:*}
  what=${1#*:}
  case $kind in
    cmd) command -v "$what" >/dev/null 2>&1 ;;
    file)
      # A pattern: present when it matches an existing file.
      # shellcheck disable=SC2086 # the pattern is expanded on purpose
      set -- $what
      [ -e "$1" ]
      ;;
    pc)
      if command -v pkg-config >/dev/null 2>&1; then
        pkg-config --exists "$what"
      else
        # Without pkg-config, its folders still show the module's file.
        for dir in /usr/lib/pkgconfig /usr/share/pkgconfig /usr/lib/*/pkgconfig; do
          [ -e "$dir/$what.pc" ] && return 0
        done
        return 1
      fi
      ;;
    py) [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import $what" >/dev/null 2>&1 ;;
    dpkg) [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$what" 2>/dev/null)" = "ii " ] ;;
  esac
}

# "package target" for every row whose check fails.
missing_of() {
  printf '%s\n' "$1" | while read -r target package check _; do
    [ -n "$package" ] || continue
    present "$check" || echo "$package $target"
  done
}

# Every package row has a check of a known kind.
table_is_sound() {
  bad=$(printf '%s\n' "$rows" | awk '$2 !~ /^@/ && $3 !~ /^(cmd|file|pc|py|dpkg):./ { print $2 }')
  [ -z "$bad" ] && return 0
  echo "$me: the table gives no check of a known kind for: $bad" >&2
  return 1
}

# ---- Installing ------------------------------------------------------------------------
words() { printf '%s\n' "$1" | awk '{ print $1 }' | tr '\n' ' ' | sed 's/ $//'; }

# The targets that need the missing packages, as "make a, make b".
needed_by() { printf '%s\n' "$1" | awk '{ print $2 }' | awk '!seen[$0]++' | sed 's/^/make /' | paste -sd, - | sed 's/,/, /g'; }

# The line that installs them, the i386 architecture added first when one of them needs it.
install_line() {
  packages=$1
  line="apt-get update && apt-get install -y --no-install-recommends $packages"
  case " $packages" in
    *:i386*)
      dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 || line="dpkg --add-architecture i386 && $line"
      ;;
  esac
  echo "$line"
}

# Refreshes the package lists and checks that each package can be had: a package with
# no install candidate is named with the target that needs it.
check_candidates() {
  missing=$1
  log=$2
  printf '%s\n' "$missing" | while read -r package target; do
    candidate=$(apt-cache policy "$package" 2>>"$log" | sed -n 's/^ *Candidate: *//p')
    if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
      echo "$me: the package $package, which make $target needs, cannot be installed here: apt has no candidate for it" >&2
      echo "$me: (is the $package package in this machine's apt sources? apt-cache policy $package)" >&2
      echo fail
    fi
  done | grep -q fail && return 1
  return 0
}

install_missing() {
  missing=$1
  packages=$(words "$missing")
  log=$(mktemp "${TMPDIR:-/tmp}/kel-deps.XXXXXX")
  case " $packages" in
    *:i386*)
      if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386 >>"$log" 2>&1 || {
          cat "$log" >&2
          echo "$me: dpkg --add-architecture i386 failed" >&2
          return 1
        }
      fi
      ;;
  esac
  if ! apt-get update >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "$me: apt-get update failed (the whole output: $log)" >&2
    return 1
  fi
  check_candidates "$missing" "$log" || return 1
  echo "$me: installing $packages (for $(needed_by "$missing"))"
  # Recommended packages stay out: what a target needs is in the table, each row checked.
  # shellcheck disable=SC2086 # one word per package
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $packages >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "$me: apt-get install failed (the whole output: $log)" >&2
    return 1
  fi
  rm -f "$log"
}

# ---- The command line ------------------------------------------------------------------
main() {
  table_is_sound || return 2
  goals=0
  list_mode=0
  case ${1-} in
    --table)
      printf '%s\n' "$rows"
      return 0
      ;;
    --list)
      list_mode=1
      shift
      [ $# -gt 0 ] || set -- all
      ;;
    --goals)
      goals=1
      shift
      ;;
  esac
  targets=
  for target in "$@"; do
    if [ "$target" = all ]; then
      targets="$targets $(make_targets | tr '\n' ' ')"
    elif is_target "$target"; then
      targets="$targets $target"
    elif [ "$goals" -eq 0 ]; then
      echo "$me: no such target: $target (the table knows: all ci $(make_targets | tr '\n' ' '| sed 's/ $//'))" >&2
      return 2
    fi
  done
  # shellcheck disable=SC2086 # one word per target
  resolved=$(resolve $targets)
  if [ "$list_mode" -eq 1 ]; then
    printf '%s\n' "$resolved"
    return 0
  fi
  [ -n "$resolved" ] || return 0

  missing=$(missing_of "$resolved")
  [ -n "$missing" ] || return 0

  packages=$(words "$missing")
  if [ "${KEL_NO_INSTALL:-0}" != 0 ] || [ "$(id -u)" -ne 0 ]; then
    if [ "${KEL_NO_INSTALL:-0}" != 0 ]; then why="KEL_NO_INSTALL is set"; else why="not root"; fi
    echo "$me: missing for $(needed_by "$missing"): $packages"
    echo "$me: nothing installed ($why); to install them, run as root:"
    echo "  $(install_line "$packages")"
    return 1
  fi

  # One run at a time installs: two makes started together wait for each other here, and
  # the second finds installed what the first installed.
  lock=${TMPDIR:-/tmp}/kel-deps.lock
  if command -v flock >/dev/null 2>&1; then
    exec 9>"$lock"
    flock 9
    missing=$(missing_of "$resolved")
    [ -n "$missing" ] || return 0
  fi
  install_missing "$missing" || return 1

  # What was installed must now pass its check, or the table is wrong.
  still=$(missing_of "$resolved")
  if [ -n "$still" ]; then
    printf '%s\n' "$still" | while read -r package target; do
      check=$(printf '%s\n' "$resolved" | awk -v p="$package" '$2 == p { print $3; exit }')
      echo "$me: $package is installed, but its check ($check) still fails (make $target)" >&2
    done
    return 1
  fi
  return 0
}

main "$@"
