"""Compares the Direct3D 9 sample's picture with trailview's software picture of the
same flight, camera and texture, both on black.

A sprite pixel is one that some channel lifts above the background by more than
THRESHOLD (4 of 255) in either picture. Over the sprite pixels of both pictures it
measures the mean absolute difference of each channel and the share of those pixels
a sprite covers in both (the sprites' coverage agreeing); over the whole picture, the
share of pixels that differ by more than 16 in some channel. It passes when
  - every channel's mean difference is at most MEAN_LIMIT (1.5 of 255),
  - the coverage in both is at least COVERAGE_LIMIT (98%),
  - at most FAR_LIMIT (0.2%) of the pixels differ by more than 16.
Why these limits: both draw the same sprites (the same module, the same draw list)
with the same bilinear texture and the same blending formula, but Direct3D blends
into an 8-bit target after every sprite where trailview blends in floats and rounds
once (up to half a level per overlapping sprite, with some 20 sprites overlapping),
Direct3D samples the texture at its texel centres with its own filtering precision,
and the rasterisers' rules for pixels on a quad's edge differ. Those move pixels by a
few levels and the outline by a pixel (measured: below 0.4 level a channel, 99.5%
covered in both, no pixel off by more than 16). A wrong size, angle, colour, position
or blending moves whole sprites: the camera moved by one world unit (2 pixels) already
gives 3.4 levels, 96% and 0.4%, another seed 19 levels and 78%.

usage: compare_pictures.py DIRECT3D.png TRAILVIEW.png
"""
import struct
import sys
import zlib

THRESHOLD = 4
MEAN_LIMIT = 1.5
COVERAGE_LIMIT = 0.98
FAR = 16
FAR_LIMIT = 0.002


def read_png(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as stream:
        data = stream.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        size, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8 : at + 8 + size]
        at += 12 + size
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA, not interlaced")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels : x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def main():
    d3d_path, soft_path = sys.argv[1], sys.argv[2]
    w1, h1, d3d = read_png(d3d_path)
    w2, h2, soft = read_png(soft_path)
    if (w1, h1) != (w2, h2):
        print(f"compare_pictures: {d3d_path} is {w1}x{h1}, {soft_path} {w2}x{h2}")
        return 1
    union = both = far = 0
    sums = [0, 0, 0]
    for y in range(h1):
        for x in range(w1):
            a, b = d3d[y][x], soft[y][x]
            lit_a, lit_b = max(a) > THRESHOLD, max(b) > THRESHOLD
            if max(abs(a[c] - b[c]) for c in range(3)) > FAR:
                far += 1
            if not (lit_a or lit_b):
                continue
            union += 1
            both += lit_a and lit_b
            for c in range(3):
                sums[c] += abs(a[c] - b[c])
    if union == 0:
        print("compare_pictures: no sprite pixels in either picture")
        return 1
    means = [s / union for s in sums]
    coverage = both / union
    far_share = far / (w1 * h1)
    print(f"compare_pictures: {w1}x{h1}, {union} sprite pixels; mean difference per channel "
          f"R {means[0]:.2f} G {means[1]:.2f} B {means[2]:.2f} of 255 (limit {MEAN_LIMIT}); "
          f"covered in both {100 * coverage:.2f}% (limit {100 * COVERAGE_LIMIT:.0f}%); "
          f"pixels off by more than {FAR}: {100 * far_share:.3f}% (limit {100 * FAR_LIMIT:.1f}%)")
    ok = max(means) <= MEAN_LIMIT and coverage >= COVERAGE_LIMIT and far_share <= FAR_LIMIT
    if not ok:
        print("compare_pictures: the pictures differ beyond the tolerance")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
