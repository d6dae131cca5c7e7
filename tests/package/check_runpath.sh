#!/bin/sh
# Every library of an installed package searches its own folder ($ORIGIN) and nothing
# else: no RPATH, and $ORIGIN as its one RUNPATH.
#
# usage: check_runpath.sh PREFIX   (the libraries are in PREFIX/lib)
set -eu
prefix=$1

fail() {
  echo "package: $*" >&2
  exit 1
}

for lib in "$prefix"/lib/*.so*; do
  [ -L "$lib" ] && continue
  dynamic=$(readelf -d "$lib")
  name=${lib#"$prefix"/}
  echo "$dynamic" | grep -q '(RPATH)' && fail "$name has an RPATH"
  runpath=$(echo "$dynamic" | sed -n 's/.*(RUNPATH).*Library runpath: \[\(.*\)\]$/\1/p')
  [ "$runpath" = '$ORIGIN' ] || fail "$name searches '$runpath', not \$ORIGIN alone"
done
