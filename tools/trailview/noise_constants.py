#!/usr/bin/env python3
"""The constants of trailview's value-noise hash (tools/trailview/render/texture.cpp),
from the fractional bits of square roots and of the golden ratio: each is the first 32
bits after the point, made odd so that multiplying by it is a bijection of 32-bit words.

    python3 tools/trailview/noise_constants.py    print them as the C++ lines beside Hash
"""
from decimal import Decimal, getcontext

getcontext().prec = 60


def fraction_bits(value):
    """The first 32 bits after the point of value (a Decimal), as an odd word."""
    fraction = value - int(value)
    return int(fraction * (1 << 32)) | 1


def main():
    golden = (1 + Decimal(5).sqrt()) / 2
    rows = [
        ("kNoiseX", "sqrt(2)", fraction_bits(Decimal(2).sqrt())),
        ("kNoiseY", "sqrt(3)", fraction_bits(Decimal(3).sqrt())),
        ("kNoiseSeed", "sqrt(7)", fraction_bits(Decimal(7).sqrt())),
        ("kNoiseMix", "the golden ratio", fraction_bits(golden)),
    ]
    for name, source, word in rows:
        print(f"constexpr uint32_t {name} = {word:#010x}u;  // {source}")


if __name__ == "__main__":
    main()
