#!/bin/sh
# dist_check.sh ARCHIVE [linux|windows] - an archive of make dist or make dist-windows
# as a user takes it: its checksum file checked, unpacked somewhere else, and the
# sample host built from the unpacked package by the README's line and run.
#   linux:   the sample host (examples/host/host.cpp) with c++, run on the plug-in;
#   windows: the archive unpacked and its file list checked; the Direct3D 9 sample is
#            built from it and run by test_windows.sh (UNPACKED=DIR keeps the copy).
set -eu
archive=$1
kind=${2:-linux}
fail() {
  echo "dist: $*" >&2
  exit 1
}
[ -f "$archive" ] && [ -f "$archive.sha256" ] || fail "no $archive with its $archive.sha256"
(cd "$(dirname "$archive")" && sha256sum --quiet -c "$(basename "$archive").sha256") ||
  fail "$archive does not match its checksum file"

where=${UNPACKED:-$(mktemp -d "${TMPDIR:-/tmp}/kel-dist.XXXXXX")}
[ -n "${UNPACKED:-}" ] || trap 'rm -rf "$where"' EXIT INT TERM
mkdir -p "$where"
case $archive in
  *.tar.gz) tar -C "$where" -xzf "$archive" ;;
  *.zip) /usr/bin/python3 -m zipfile -e "$archive" "$where" ;;
  *) fail "$archive: neither .tar.gz nor .zip" ;;
esac
top=$(find "$where" -mindepth 1 -maxdepth 1 -type d)
[ "$(echo "$top" | wc -l)" -eq 1 ] || fail "$archive does not unpack into one folder"
for file in share/doc/fly_spritetrail/README.md share/doc/fly_spritetrail/CHANGES.md \
  share/doc/fly_spritetrail/headers.txt include/fly_spritetrail/kelVersion.h lib/cmake/fly_spritetrail/fly_spritetrailConfig.cmake; do
  [ -f "$top/$file" ] || fail "$archive holds no $file"
done

if [ "$kind" = linux ]; then
  cd "$top"
  mkdir -p bin
  # The README's line, as it stands there.
  line=$(sed -n '/^c++ -std=c++20 share\/doc/,/-o bin\/host$/p' share/doc/fly_spritetrail/README.md | sed 's/\\$//' | tr '\n' ' ')
  [ -n "$line" ] || fail "the README gives no build line for the sample host"
  sh -c "$line" || fail "the sample host did not build from the unpacked archive: $line"
  bin/host >host.log 2>&1 || { cat host.log >&2; fail "the sample host failed in the unpacked archive"; }
  rm -rf bin host.log
  echo "dist: $(basename "$archive"): checksum good, unpacked, the sample host built by the README's line and ran"
else
  for file in bin/fly_spritetrail.dll bin/fly_spritetrail.pdb lib/fly_spritetrail.lib \
    share/doc/fly_spritetrail/examples/d3d9host/d3d9host.cpp; do
    [ -f "$top/$file" ] || fail "$archive holds no $file"
  done
  echo "dist: $(basename "$archive"): checksum good, unpacked into $top"
fi
