#!/usr/bin/env python3
"""The constants of the project's own small mixers, from the fractional bits of square
roots and of the golden ratio: each is the first 32 (or 64) bits after the point, made
odd so that multiplying by it is a bijection of the word. Nothing here is another
library's; the numbers are printed as the C++ lines that stand beside each mixer.

    python3 tools/mixing_constants.py

  - trailview's value-noise hash (tools/trailview/render/texture.cpp, Hash);
  - the sine sweep's argument generator (tests/support/trig_arguments.h, Generator);
  - the platform layer's numbers for temporary names (code/platform/win32.cpp).
"""
from decimal import Decimal, getcontext

getcontext().prec = 80


def fraction_bits(value, bits):
    """The first `bits` bits after the point of value (a Decimal), as an odd word."""
    fraction = value - int(value)
    return int(fraction * (1 << bits)) | 1


def root(n):
    return Decimal(n).sqrt()


GOLDEN = (1 + Decimal(5).sqrt()) / 2

GROUPS = [
    ("texture.cpp, Hash", 32, [
        ("kNoiseX", "sqrt(2)", root(2)),
        ("kNoiseY", "sqrt(3)", root(3)),
        ("kNoiseSeed", "sqrt(7)", root(7)),
        ("kNoiseMix", "the golden ratio", GOLDEN),
    ]),
    ("trig_arguments.h, Generator", 64, [
        ("kStep", "the golden ratio", GOLDEN),
        ("kMix1", "sqrt(2)", root(2)),
        ("kMix2", "sqrt(3)", root(3)),
    ]),
    ("win32.cpp, NextTemporaryNumber", 32, [
        ("kTemporaryStep", "the golden ratio", GOLDEN),
        ("kTemporaryMix", "sqrt(5)", root(5)),
    ]),
]


def main():
    for where, bits, rows in GROUPS:
        print(f"// {where}")
        kind, suffix, width = ("uint32_t", "u", 10) if bits == 32 else ("uint64_t", "ull", 18)
        for name, source, value in rows:
            print(f"constexpr {kind} {name} = {fraction_bits(value, bits):#0{width}x}{suffix};  // {source}")


if __name__ == "__main__":
    main()
