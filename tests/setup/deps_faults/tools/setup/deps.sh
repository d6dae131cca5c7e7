#!/bin/sh
# The deps table check's fixture: the table of a small build (target, package, check, what it provides).
[ "$1" = --table ] || { echo "usage: deps.sh --table" >&2; exit 2; }
cat <<'TABLE'
configure  cmake         cmd:cmake                   tool:cmake
configure  ninja-build   cmd:ninja                   tool:ninja
configure  g++           cmd:g++                     tool:g++
test       libgtest-dev  file:/usr/include/gtest     find:GTest
preview    libwebp-dev   pkg:libwebp                 pkg:libwebp
TABLE
