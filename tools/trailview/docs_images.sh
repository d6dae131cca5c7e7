#!/bin/sh
# Renders the pictures of docs/trailview.md with trailview itself: make docs-images.
set -eu
tv=${1:-build/debug/bin/trailview}
out=docs/images
mkdir -p "$out"
run() { "$tv" --no-progress "$@" >/dev/null; }
run examples/smoke.trail --size 640x400 -o "$out/smoke.png"
run examples/smoke.trail --frames 6 --remove-at 1.5 --size 260x200 -o "$out/smoke-filmstrip.png"
run examples/fire.trail --path arc --view side --duration 2 --size 640x400 -o "$out/fire.png"
run examples/magic.trail --path helix --duration 2 --size 640x400 -o "$out/magic.png"
run examples/fade.trail --path circle --view top --size 640x400 -o "$out/fade.png"
run examples/exhaust.trail --path line --view side --fit trail --duration 1.5 --size 640x300 -o "$out/exhaust.png"
run examples/plume.trail --view side --size 640x400 -o "$out/plume.png"
run examples/smoke.trail --view side --path zigzag --overlay all --size 640x400 -o "$out/overlays.png"
run examples/fire.trail --compare-steps 7,16,33,66 --path zigzag --view side --size 260x200 -o "$out/compare-steps.png"
run examples/smoke.trail --vary size=4,8,16 --vary grow=1,4 --view side --size 220x150 -o "$out/vary.png"
run examples/fire.trail --path arc --view side --animate "$out/fire-follow.webp" --fps 20 --follow --zoom 2 --size 320x200
run examples/magic.trail --path helix --frames 12 --columns 4 --fit trail --size 200x150 -o "$out/magic-filmstrip.png"
run -p shader=nosuch -p grow=1 --size 320x200 -o "$out/missing-shader.png" 2>/dev/null
echo "docs-images: $(ls "$out" | tr '\n' ' ')"
