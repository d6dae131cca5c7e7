// trig_constants.h - written by tools/trig/generate.py; do not edit, run the script.
// Every number here is computed by that script with mpmath from the definitions of
// pi, sin and cos (and the polynomials fitted there, see tools/trig/fit_report.txt);
// nothing is taken from another library. Included by trig.cpp alone.
#pragma once
#include <cstdint>

namespace kelTrigConstants {

// 2/pi times 2^1216, most significant word first: bit 64 of the words is the first
// bit after the point.
constexpr int kTwoOverPiWords = 40;
constexpr uint32_t kTwoOverPi[kTwoOverPiWords] = {
    0x00000000, 0x00000000, 0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0,
    0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561, 0xb7246e3a, 0x424dd2e0,
    0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484,
    0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b,
    0x1ff897ff, 0xde05980f, 0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7,
    0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea,
    0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab,
};

// pi/2 = kHalfPi1 + kHalfPi2 + kHalfPi3 + kHalfPi4 to about 2^-152: the first three
// carry 33 significant bits, so that k times each is exact for k < 2^20.
constexpr double kHalfPi1 = 0x1.921fb54400000p+0;
constexpr double kHalfPi2 = 0x1.0b4611a600000p-34;
constexpr double kHalfPi3 = 0x1.3198a2e000000p-69;
constexpr double kHalfPi4 = 0x1.b839a252049c1p-104;
constexpr double kHalfPi34 = 0x1.3198a2e037073p-69;  // pi/2 - kHalfPi1 - kHalfPi2, rounded
constexpr double kHalfPiHi = 0x1.921fb54442d18p+0, kHalfPiLo = 0x1.1a62633145c07p-54;
constexpr double kTwoOverPiRounded = 0x1.45f306dc9c883p-1;

// sin(i/64), cos(i/64) and -sin(i/64), each as a rounded value and its
// rounded rest: the sine of a + d reads the first two pairs, the cosine the last two.
constexpr int kTableStep = 64, kTableSize = 52;
constexpr double kTable[kTableSize][6] = {
    {0x0.0p+0, 0x0.0p+0, 0x1.0000000000000p+0, 0x0.0p+0, -0x0.0p+0, -0x0.0p+0},
    {0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63, 0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55, -0x1.fffaaaaeeeed5p-7, 0x1.2ab639a9f0776p-63},
    {0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60, 0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55, -0x1.ffeaaaeeee86fp-6, 0x1.cd406fb224ae2p-60},
    {0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59, 0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56, -0x1.7fdc01032fba9p-5, 0x1.599bdf46e997ap-59},
    {0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59, 0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55, -0x1.ffaaaeeed4edbp-5, 0x1.2d16d32684b69p-59},
    {0x1.3facb12d1755bp-4, -0x1.921915299468bp-58, 0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57, -0x1.3facb12d1755bp-4, 0x1.921915299468bp-58},
    {0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60, 0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55, -0x1.7f701032550e4p-4, -0x1.afc2d1800501ap-60},
    {0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58, 0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57, -0x1.bf1b78568391dp-4, -0x1.e91841dea4cc8p-58},
    {0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59, 0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55, -0x1.feaaeee86ee36p-4, 0x1.afcb2bcc6f03bp-59},
    {0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57, 0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58, -0x1.1f0d3d7afceafp-3, 0x1.6ef95099769a5p-57},
    {0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57, 0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55, -0x1.3eb312c5d66cbp-3, -0x1.47d666b66cb91p-57},
    {0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57, 0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55, -0x1.5e44fcfa126f3p-3, 0x1.6f443063f89b6p-57},
    {0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59, 0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55, -0x1.7dc102fbaf2b5p-3, -0x1.5ab50e23c97c3p-59},
    {0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58, 0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57, -0x1.9d252d0cec312p-3, -0x1.9c43d80b1137dp-58},
    {0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57, 0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57, -0x1.bc6f84edc6199p-3, -0x1.9c1a56a7b0cabp-57},
    {0x1.db9e15fb5a5d0p-3, -0x1.32e20d6cc6fc2p-57, 0x1.f20073086649fp-1, 0x1.b940416c1984bp-56, -0x1.db9e15fb5a5d0p-3, 0x1.32e20d6cc6fc2p-57},
    {0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57, 0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55, -0x1.faaeed4f31577p-3, 0x1.15d88508e32b8p-57},
    {0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56, 0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59, -0x1.0cd00cef36436p-2, 0x1.9fb0a0c93e2b4p-56},
    {0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56, 0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55, -0x1.1c37d64c6b876p-2, -0x1.46076fe0dcff4p-56},
    {0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57, 0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55, -0x1.2b8ddc43eb49fp-2, -0x1.1553899f2d807p-57},
    {0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63, 0x1.e733ea0193d40p-1, -0x1.6428b3546ce13p-55, -0x1.3ad129769d3d8p-2, -0x1.03d550487839ap-63},
    {0x1.4a00c9b0f3d20p-2, 0x1.823ba6bb08eadp-56, 0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55, -0x1.4a00c9b0f3d20p-2, -0x1.823ba6bb08eadp-56},
    {0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57, 0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58, -0x1.591bc9fa2f597p-2, -0x1.7c74bac3fe0cbp-57},
    {0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56, 0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55, -0x1.682138a38d7f7p-2, 0x1.d889202444aadp-56},
    {0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57, 0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58, -0x1.7710255764214p-2, 0x1.6ead7314bb6cep-57},
    {0x1.85e7a12826949p-2, 0x1.8a40e9b5face0p-56, 0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55, -0x1.85e7a12826949p-2, -0x1.8a40e9b5face0p-56},
    {0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56, 0x1.d653f073e4040p-1, -0x1.76236434bec37p-55, -0x1.94a6be9f546c5p-2, 0x1.69ce13e683f58p-56},
    {0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58, 0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56, -0x1.a34c91cc50ccap-2, 0x1.a310e3b50cecdp-58},
    {0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56, 0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55, -0x1.b1d8305321617p-2, 0x1.ae242cb99f519p-56},
    {0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57, 0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57, -0x1.c048b17b140a3p-2, -0x1.19fe6757e9fa7p-57},
    {0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57, 0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56, -0x1.ce9d2e3d4a51fp-2, 0x1.2fc8a12dae298p-57},
    {0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56, 0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa880p-57, -0x1.dcd4c15329c9ap-2, -0x1.0d4c6e171fd9ap-56},
    {0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58, 0x1.c1528065b7d50p-1, -0x1.892111312e828p-55, -0x1.eaee8744b05f0p-2, 0x1.789b43c9b027dp-58},
    {0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58, 0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56, -0x1.f8e99e76abc97p-2, -0x1.9d950af2d00a3p-58},
    {0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55, 0x1.b96eeef58840ep-1, 0x1.45a3cc78fade0p-58, -0x1.0362939c69955p-1, 0x1.2d8cd78397b01p-55},
    {0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55, 0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58, -0x1.0a4021e9e1001p-1, 0x1.6f643a13914f6p-55},
    {0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55, 0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56, -0x1.110d0c4b69c3bp-1, -0x1.d918998809981p-55},
    {0x1.17c8e5f2eedb0p-1, 0x1.35e57102e2488p-57, 0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55, -0x1.17c8e5f2eedb0p-1, -0x1.35e57102e2488p-57},
    {0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56, 0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57, -0x1.1e7343236574cp-1, -0x1.22a3fa4f41d5ap-56},
    {0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56, 0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55, -0x1.250bb93788bbbp-1, -0x1.ea3d02457bccep-56},
    {0x1.2b91dea88421ep-1, -0x1.fa371db216ab0p-55, 0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55, -0x1.2b91dea88421ep-1, 0x1.fa371db216ab0p-55},
    {0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55, 0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55, -0x1.32054b148bc4fp-1, -0x1.f6b42095a135bp-55},
    {0x1.386597456282bp-1, -0x1.10fada93b07a8p-56, 0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55, -0x1.386597456282bp-1, 0x1.10fada93b07a8p-56},
    {0x1.3eb25d36cd53ap-1, -0x1.be570e1570fc0p-58, 0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56, -0x1.3eb25d36cd53ap-1, 0x1.be570e1570fc0p-58},
    {0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55, 0x1.8bb105a5dc900p-1, 0x1.863e03e9474c1p-55, -0x1.44eb381cf386bp-1, 0x1.3ed6c1e6a5505p-55},
    {0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61, 0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56, -0x1.4b0fc46aab761p-1, -0x1.0da05738cc59cp-61},
    {0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55, 0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57, -0x1.511f9fd7b351cp-1, 0x1.5c0e861c48831p-55},
    {0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58, 0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57, -0x1.571a6966d59b3p-1, -0x1.c843b4d0fb197p-58},
    {0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55, 0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57, -0x1.5cffc16bf8f0dp-1, -0x1.96cb370eb578ap-55},
    {0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55, 0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55, -0x1.62cf49921ac79p-1, 0x1.edd9855b6241ap-55},
    {0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55, 0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56, -0x1.6888a4e134b2fp-1, 0x1.6b7d37644d5e6p-55},
    {0x1.6e2b77c40bde1p-1, -0x1.0e729857fad53p-56, 0x1.65dc1fdeb8cbap-1, -0x1.97c1b47337c77p-58, -0x1.6e2b77c40bde1p-1, 0x1.0e729857fad53p-56},
};

// Beside the table, |d| <= 1/128: sin d - d = d^3 (s0 + s1 d^2 + s2 d^4),
// cos d - 1 = d^2 (c0 + c1 d^2 + c2 d^4).
constexpr double kSmallSin[] = {-0x1.5555555555555p-3, 0x1.111111110f754p-7, -0x1.a019d5389b1e9p-13};
constexpr double kSmallCos[] = {-0x1.0000000000000p-1, 0x1.5555555551b6bp-5, -0x1.6c168f77a892bp-10};

// The float sine, |r| <= 0.786: sin r = r (1 + r^2 P(r^2)), cos r = 1 + r^2 Q(r^2),
// both of degree 7 in r^2, so that one evaluation serves either.
// Row 0 P, row 1 Q: the quadrant's parity picks the row by its address, not by a branch.
constexpr double kSinfPoly[2][8] = {
    {-0x1.5555555555555p-3, 0x1.1111111111111p-7, -0x1.a01a01a01a015p-13, 0x1.71de3a556bc07p-19, -0x1.ae64567da9712p-26, 0x1.61245ee834138p-33, -0x1.ae7b7db52a7cfp-41, 0x1.91e89521b50abp-49},
    {-0x1.0000000000000p-1, 0x1.5555555555555p-5, -0x1.6c16c16c16c0ap-10, 0x1.a01a01a018466p-16, -0x1.27e4fb757ec6fp-22, 0x1.1eed8c2e26c88p-29, -0x1.9392c626b5db5p-37, 0x1.aa98797245bd0p-45},
};

// Floats of [0, inf) whose sine the double evaluation rounds the wrong way, by bits,
// with their correctly rounded sines (computed here at 400 bits). The list of the
// floats is the exhaustive check's (make check-trig), tools/trig/sinf_hard_cases.txt.
struct HardCase {
  uint32_t x, sine;
};
constexpr int kSinfHardCount = 1;
constexpr HardCase kSinfHard[1] = {
    {0x46199998, 0xbeb1fa5d},
};

}  // namespace kelTrigConstants
