#!/usr/bin/env python3
"""The constants of the project's own sine and cosine (code/platform/trig.cpp), computed
with exact arithmetic in mpmath, into code/platform/trig_constants.h; the fit of each
polynomial is printed (tools/trig/fit_report.txt holds the last run's report).

    python3 tools/trig/generate.py            write the header, print the report
    python3 tools/trig/generate.py --check    fail if the checked-in header differs

What is computed here:
  - the bits of 2/pi, for the reduction of large arguments (every bit is exact);
  - pi/2 split in parts of 33, 33, 33 and 53 bits for the reduction of moderate ones,
    and pi/2 and 2/pi rounded;
  - sin and cos at i/64, i = 0..51, each as a pair of doubles (the value rounded to 26
    bits, and the rest rounded);
  - minimax polynomials, by a Remez exchange on the weighted error, their coefficients
    rounded to double and the error measured again after the rounding;
  - the correctly rounded sines of the floats listed in tools/trig/sinf_hard_cases.txt,
    the floats whose sine the double evaluation of sinf rounds the wrong way (found by
    the exhaustive check, `make check-trig`, which lists them with --hard-cases).
Needs python3-mpmath; the header is checked in, so a build does not run this.
"""
import os
import struct
import sys

import mpmath
from mpmath import mp, mpf

mp.prec = 400
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
HEADER = os.path.join(ROOT, "code", "platform", "trig_constants.h")
HARD_CASES = os.path.join(HERE, "sinf_hard_cases.txt")

TWO_OVER_PI_WORDS = 40   # 32-bit words; the first two are zero (see trig.cpp's ReduceLarge)
TABLE_STEP = 64          # sin and cos at i/64
TABLE_SIZE = 52          # i = 0..51 covers |r| <= pi/4 + 1/128
SMALL_REACH = mpf(1) / 128 * (1 + mpf(2) ** -20)    # |d| of the table's remainder
SINF_REACH = mpf("0.786")                            # |r| after the float reduction


def to_double(x):
    """x rounded to the nearest double."""
    with mpmath.workprec(53):
        return float(+x)


def round_bits(x, bits):
    """x rounded to `bits` significant bits (a double when bits <= 53)."""
    with mpmath.workprec(bits):
        return float(+x)


def hexd(x):
    return float.hex(x)


def remez(f, w, a, b, degree, rounds=30):
    """Coefficients c0..c_degree minimising max |w(t) (f(t) - sum c_j t^j)| on [a, b]."""
    n = degree + 2
    ref = [(a + b) / 2 - (b - a) / 2 * mpmath.cos(mpmath.pi * i / (n - 1)) for i in range(n)]
    grid = [a + (b - a) * mpf(i) / 4000 for i in range(4001)]
    coeffs = None
    for _ in range(rounds):
        matrix = mpmath.matrix(n, n)
        rhs = mpmath.matrix(n, 1)
        for i, t in enumerate(ref):
            for j in range(degree + 1):
                matrix[i, j] = t ** j
            matrix[i, n - 1] = (-1) ** i / w(t)
            rhs[i] = f(t)
        solution = mpmath.lu_solve(matrix, rhs)
        coeffs = [solution[j] for j in range(degree + 1)]
        err = lambda t: w(t) * (f(t) - mpmath.polyval(coeffs[::-1], t))
        values = [err(t) for t in grid]
        # The local extrema of the error, endpoints included, then one per run of a sign.
        extrema = [0] + [i for i in range(1, len(grid) - 1)
                         if abs(values[i]) >= abs(values[i - 1]) and abs(values[i]) >= abs(values[i + 1])] \
            + [len(grid) - 1]
        runs = []
        for i in extrema:
            if runs and mpmath.sign(values[i]) == mpmath.sign(values[runs[-1]]):
                if abs(values[i]) > abs(values[runs[-1]]):
                    runs[-1] = i
            else:
                runs.append(i)
        while len(runs) > n:  # drop the smaller end
            runs.pop(0 if abs(values[runs[0]]) < abs(values[runs[-1]]) else -1)
        if len(runs) < n:
            break
        new_ref = [grid[i] for i in runs]
        if all(abs(x - y) < (b - a) * mpf(10) ** -30 for x, y in zip(new_ref, ref)):
            break
        ref = new_ref
    return coeffs


def measure(g, coeffs, a, b, samples=20000):
    """The largest |g(t, p)| with the coefficients as doubles, over a dense grid of [a, b]."""
    worst = mpf(0)
    for i in range(1, samples + 1):
        t = a + (b - a) * mpf(i) / samples
        worst = max(worst, abs(g(t, lambda u: mpmath.polyval([mpf(c) for c in coeffs[::-1]], u))))
    return worst


def fit(name, f, w, a, b, degree, g, report):
    exact = remez(f, w, a, b, degree)
    doubles = [to_double(c) for c in exact]
    error = measure(g, doubles, a, b)
    report.append(f"{name}: degree {degree} in t on [{mpmath.nstr(a, 6)}, {mpmath.nstr(b, 8)}], "
                  f"error after rounding the coefficients 2^{mpmath.nstr(mpmath.log(error, 2), 5)}")
    for j, c in enumerate(doubles):
        report.append(f"  c{j} = {hexd(c)}  ({mpmath.nstr(exact[j], 20)})")
    return doubles


def float_bits_to_value(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def rounded_float_sine(bits):
    x = mpf(float_bits_to_value(bits))
    with mpmath.workprec(24):
        value = +mpmath.sin(x)  # sin at 400 bits, then rounded to 24 (no float is a tie)
    return struct.unpack("<I", struct.pack("<f", float(value)))[0]


def generate():
    report = []
    pi = mp.pi
    half_pi = pi / 2

    # 2/pi, scaled so that its first bit after the point is bit 64 of the words.
    # (at a precision well beyond the bits kept, so that every one of them is exact).
    with mpmath.workprec(32 * TWO_OVER_PI_WORDS + 200):
        scaled = mpmath.floor(2 / mp.pi * mpf(2) ** (32 * TWO_OVER_PI_WORDS - 64))
    words = []
    value = int(scaled)
    for i in range(TWO_OVER_PI_WORDS):
        words.append((value >> (32 * (TWO_OVER_PI_WORDS - 1 - i))) & 0xFFFFFFFF)
    report.append(f"2/pi: {32 * TWO_OVER_PI_WORDS - 64} bits after the point, first word "
                  f"{words[2]:#010x}")

    # pi/2 in parts for the moderate reduction: 33 + 33 + 33 + 53 bits.
    parts, rest = [], half_pi
    for bits in (33, 33, 33, 53):
        part = round_bits(rest, bits)
        parts.append(part)
        rest -= mpf(part)
    report.append(f"pi/2 in parts: {', '.join(hexd(p) for p in parts)}; what is left "
                  f"2^{mpmath.nstr(mpmath.log(abs(rest), 2), 5)}")
    # For the float reduction: what the first two parts leave, in one rounded part.
    half_pi_34 = to_double(half_pi - mpf(parts[0]) - mpf(parts[1]))
    half_pi_hi = to_double(half_pi)
    half_pi_lo = to_double(half_pi - mpf(half_pi_hi))
    two_over_pi = to_double(2 / pi)

    # sin and cos at the table's points, as pairs.
    table = []
    for i in range(TABLE_SIZE):
        a = mpf(i) / TABLE_STEP
        s, c = mpmath.sin(a), mpmath.cos(a)
        # High parts of 26 bits: a product of one with a split double is exact.
        s_hi, c_hi = round_bits(s, 26), round_bits(c, 26)
        s_lo, c_lo = to_double(s - mpf(s_hi)), to_double(c - mpf(c_hi))
        table.append((s_hi, s_lo, c_hi, c_lo, -s_hi, -s_lo))

    # The table's remainder: sin d - d = d^3 P(d^2) and cos d - 1 = d^2 Q(d^2), the
    # error relative to |d| (what the sine of a small argument is).
    t_max = SMALL_REACH ** 2
    tiny = mpf(10) ** -12
    small_sin = fit("sin d - d = d^3 P(d^2), error relative to d",
                    lambda t: (mpmath.sin(mpmath.sqrt(t)) - mpmath.sqrt(t)) / t ** mpf(1.5),
                    lambda t: t, t_max * tiny, t_max, 2,
                    lambda t, p: (mpmath.sqrt(t) + t ** mpf(1.5) * p(t) - mpmath.sin(mpmath.sqrt(t)))
                    / mpmath.sqrt(t), report)
    small_cos = fit("cos d - 1 = d^2 Q(d^2), error absolute",
                    lambda t: (mpmath.cos(mpmath.sqrt(t)) - 1) / t,
                    lambda t: t, t_max * tiny, t_max, 2,
                    lambda t, p: 1 + t * p(t) - mpmath.cos(mpmath.sqrt(t)), report)

    # The float sine's polynomials on the whole reduced range, error relative to the result.
    r_max = SINF_REACH ** 2
    sinf_sin = fit("sinf: sin r = r + r^3 P(r^2), error relative to sin r",
                   lambda t: (mpmath.sin(mpmath.sqrt(t)) - mpmath.sqrt(t)) / t ** mpf(1.5),
                   lambda t: t ** mpf(1.5) / mpmath.sin(mpmath.sqrt(t)), r_max * tiny, r_max, 7,
                   lambda t, p: (mpmath.sqrt(t) + t ** mpf(1.5) * p(t)) / mpmath.sin(mpmath.sqrt(t)) - 1,
                   report)
    sinf_cos = fit("sinf: cos r = 1 + r^2 Q(r^2), error relative to cos r",
                   lambda t: (mpmath.cos(mpmath.sqrt(t)) - 1) / t,
                   lambda t: t / mpmath.cos(mpmath.sqrt(t)), r_max * tiny, r_max, 7,
                   lambda t, p: (1 + t * p(t)) / mpmath.cos(mpmath.sqrt(t)) - 1, report)

    # The floats whose sine the double evaluation rounds the wrong way.
    hard = []
    if os.path.exists(HARD_CASES):
        with open(HARD_CASES) as listed:
            for line in listed:
                line = line.split("#")[0].strip()
                if line:
                    bits = int(line, 16)
                    hard.append((bits, rounded_float_sine(bits)))
    hard.sort()
    report.append(f"sinf hard cases: {len(hard)} (tools/trig/sinf_hard_cases.txt)")

    out = []
    out.append("// trig_constants.h - written by tools/trig/generate.py; do not edit, run the script.")
    out.append("// Every number here is computed by that script with mpmath from the definitions of")
    out.append("// pi, sin and cos (and the polynomials fitted there, see tools/trig/fit_report.txt);")
    out.append("// nothing is taken from another library. Included by trig.cpp alone.")
    out.append("#pragma once")
    out.append("#include <cstdint>")
    out.append("")
    out.append("namespace kelTrigConstants {")
    out.append("")
    out.append("// 2/pi times 2^%d, most significant word first: bit 64 of the words is the first" %
               (32 * TWO_OVER_PI_WORDS - 64))
    out.append("// bit after the point.")
    out.append(f"constexpr int kTwoOverPiWords = {TWO_OVER_PI_WORDS};")
    out.append("constexpr uint32_t kTwoOverPi[kTwoOverPiWords] = {")
    for i in range(0, len(words), 6):
        out.append("    " + " ".join(f"{w:#010x}," for w in words[i:i + 6]))
    out.append("};")
    out.append("")
    out.append("// pi/2 = kHalfPi1 + kHalfPi2 + kHalfPi3 + kHalfPi4 to about 2^-152: the first three")
    out.append("// carry 33 significant bits, so that k times each is exact for k < 2^20.")
    for i, p in enumerate(parts):
        out.append(f"constexpr double kHalfPi{i + 1} = {hexd(p)};")
    out.append(f"constexpr double kHalfPi34 = {hexd(half_pi_34)};  // pi/2 - kHalfPi1 - kHalfPi2, rounded")
    out.append(f"constexpr double kHalfPiHi = {hexd(half_pi_hi)}, kHalfPiLo = {hexd(half_pi_lo)};")
    out.append(f"constexpr double kTwoOverPiRounded = {hexd(two_over_pi)};")
    out.append("")
    out.append(f"// sin(i/{TABLE_STEP}), cos(i/{TABLE_STEP}) and -sin(i/{TABLE_STEP}), each as its 26 leading bits and")
    out.append("// the rounded rest: the sine of a + d reads the first two pairs, the cosine the last two.")
    out.append(f"constexpr int kTableStep = {TABLE_STEP}, kTableSize = {TABLE_SIZE};")
    out.append("constexpr double kTable[kTableSize][6] = {")
    for row in table:
        out.append("    {" + ", ".join(hexd(v) for v in row) + "},")
    out.append("};")
    out.append("")
    out.append("// Beside the table, |d| <= 1/128: sin d - d = d^3 (s0 + s1 d^2 + s2 d^4),")
    out.append("// cos d - 1 = d^2 (c0 + c1 d^2 + c2 d^4).")
    out.append("constexpr double kSmallSin[] = {" + ", ".join(hexd(c) for c in small_sin) + "};")
    out.append("constexpr double kSmallCos[] = {" + ", ".join(hexd(c) for c in small_cos) + "};")
    out.append("")
    out.append("// The float sine, |r| <= 0.786: sin r = r (1 + r^2 P(r^2)), cos r = 1 + r^2 Q(r^2),")
    out.append("// both of degree 7 in r^2, so that one evaluation serves either.")
    out.append("// Row 0 P, row 1 Q: the quadrant's parity picks the row by its address, not by a branch.")
    out.append("constexpr double kSinfPoly[2][8] = {")
    out.append("    {" + ", ".join(hexd(c) for c in sinf_sin) + "},")
    out.append("    {" + ", ".join(hexd(c) for c in sinf_cos) + "},")
    out.append("};")
    out.append("")
    out.append("// Floats of [0, inf) whose sine the double evaluation rounds the wrong way, by bits,")
    out.append("// with their correctly rounded sines (computed here at 400 bits). The list of the")
    out.append("// floats is the exhaustive check's (make check-trig), tools/trig/sinf_hard_cases.txt.")
    out.append("struct HardCase {")
    out.append("  uint32_t x, sine;")
    out.append("};")
    out.append(f"constexpr int kSinfHardCount = {len(hard)};")
    out.append(f"constexpr HardCase kSinfHard[{max(1, len(hard))}] = {{")
    for bits, sine in hard:
        out.append(f"    {{{bits:#010x}, {sine:#010x}}},")
    if not hard:
        out.append("    {0xffffffff, 0},  // none: a row no float's bits match")
    out.append("};")
    out.append("")
    out.append("}  // namespace kelTrigConstants")
    return "\n".join(out) + "\n", "\n".join(report) + "\n"


def main():
    header, report = generate()
    if "--check" in sys.argv[1:]:
        with open(HEADER) as current:
            if current.read() != header:
                print("generate.py: code/platform/trig_constants.h differs from what the script writes")
                return 1
        print("generate.py: code/platform/trig_constants.h is what the script writes")
        return 0
    with open(HEADER, "w") as written:
        written.write(header)
    with open(os.path.join(HERE, "fit_report.txt"), "w") as written:
        written.write(report)
    sys.stdout.write(report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
