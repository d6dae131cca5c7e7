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

// sin(i/64), cos(i/64) and -sin(i/64), each as its 26 leading bits and
// the rounded rest: the sine of a + d reads the first two pairs, the cosine the last two.
constexpr int kTableStep = 64, kTableSize = 52;
constexpr double kTable[kTableSize][6] = {
    {0x0.0p+0, 0x0.0p+0, 0x1.0000000000000p+0, 0x0.0p+0, -0x0.0p+0, -0x0.0p+0},
    {0x1.fffaaa8000000p-7, 0x1.77776a76aa4e3p-34, 0x1.fff0000000000p-1, 0x1.55549f4a28a28p-29, -0x1.fffaaa8000000p-7, -0x1.77776a76aa4e3p-34},
    {0x1.ffeaab0000000p-6, -0x1.11179173501bfp-34, 0x1.ffc0018000000p-1, -0x1.556c16a76a892p-28, -0x1.ffeaab0000000p-6, 0x1.11179173501bfp-34},
    {0x1.7fdc010000000p-5, 0x1.97dd454cc8417p-36, 0x1.ff70068000000p-1, 0x1.fefccf674c4aap-28, -0x1.7fdc010000000p-5, -0x1.97dd454cc8417p-36},
    {0x1.ffaaaf0000000p-5, -0x1.12b1254b45b4dp-33, 0x1.ff00158000000p-1, -0x1.5b059659af8f1p-28, -0x1.ffaaaf0000000p-5, 0x1.12b1254b45b4dp-33},
    {0x1.3facb10000000p-4, 0x1.68baad4dbcdd6p-31, 0x1.fe70340000000p-1, 0x1.29ef6ee340bcdp-29, -0x1.3facb10000000p-4, -0x1.68baad4dbcdd6p-31},
    {0x1.7f70100000000p-4, 0x1.92a8720d7e169p-31, 0x1.fdc06c0000000p-1, -0x1.0328c96737ea5p-30, -0x1.7f70100000000p-4, -0x1.92a8720d7e169p-31},
    {0x1.bf1b788000000p-4, -0x1.4be37142dcf7cp-31, 0x1.fcf0c80000000p-1, 0x1.d33623d47af0ep-34, -0x1.bf1b788000000p-4, 0x1.4be37142dcf7cp-31},
    {0x1.feaaef0000000p-4, -0x1.7911ca35f9658p-32, 0x1.fc01550000000p-1, 0x1.3eade9b6d1e6ap-28, -0x1.feaaef0000000p-4, 0x1.7911ca35f9658p-32},
    {0x1.1f0d3d8000000p-3, -0x1.40c5456ef950ap-33, 0x1.faf2228000000p-1, -0x1.c3b42d0a95671p-29, -0x1.1f0d3d8000000p-3, 0x1.40c5456ef950ap-33},
    {0x1.3eb3130000000p-3, -0x1.d14c9a5705333p-30, 0x1.f9c3408000000p-1, 0x1.3e621438b6d61p-28, -0x1.3eb3130000000p-3, 0x1.d14c9a5705333p-30},
    {0x1.5e44fd0000000p-3, -0x1.7b64356f44306p-33, 0x1.f874c30000000p-1, -0x1.e1130a7194538p-29, -0x1.5e44fd0000000p-3, 0x1.7b64356f44306p-33},
    {0x1.7dc1030000000p-3, -0x1.14352ba952bc7p-33, 0x1.f706be0000000p-1, -0x1.84c791698c80cp-31, -0x1.7dc1030000000p-3, 0x1.14352ba952bc7p-33},
    {0x1.9d252d0000000p-3, 0x1.9d86246710f60p-32, 0x1.f579490000000p-1, -0x1.804c3470e2f96p-28, -0x1.9d252d0000000p-3, -0x1.9d86246710f60p-32},
    {0x1.bc6f850000000p-3, -0x1.239e6698f96a5p-31, 0x1.f3cc7c0000000p-1, 0x1.d9e8b6f6f2e29p-28, -0x1.bc6f850000000p-3, 0x1.239e6698f96a5p-31},
    {0x1.db9e160000000p-3, -0x1.2968c132e20d7p-33, 0x1.f200730000000p-1, 0x1.0cc93e6e50106p-30, -0x1.db9e160000000p-3, 0x1.2968c132e20d7p-33},
    {0x1.faaeed8000000p-3, -0x1.867544a2bb10ap-30, 0x1.f0154a0000000p-1, -0x1.0422bd161f0b3p-30, -0x1.faaeed8000000p-3, 0x1.867544a2bb10ap-30},
    {0x1.0cd00d0000000p-2, -0x1.0c9bca67ec283p-30, 0x1.ee0b1f8000000p-1, 0x1.e0788dfc805b9p-28, -0x1.0cd00d0000000p-2, 0x1.0c9bca67ec283p-30},
    {0x1.1c37d68000000p-2, -0x1.9ca3c4d73f120p-29, 0x1.ebe2150000000p-1, -0x1.1220b0817cf89p-30, -0x1.1c37d68000000p-2, 0x1.9ca3c4d73f120p-29},
    {0x1.2b8ddc8000000p-2, -0x1.e0a5b06eaac76p-29, 0x1.e99a4c0000000p-1, 0x1.d3e6c15bb369dp-28, -0x1.2b8ddc8000000p-2, 0x1.e0a5b06eaac76p-29},
    {0x1.3ad1298000000p-2, -0x1.2c584ffefc2abp-31, 0x1.e733ea0000000p-1, 0x1.93d3fa6f5d32bp-33, -0x1.3ad1298000000p-2, 0x1.2c584ffefc2abp-31},
    {0x1.4a00c98000000p-2, 0x1.879e90304774dp-29, 0x1.e4af148000000p-1, 0x1.95224dd2e6bfap-28, -0x1.4a00c98000000p-2, -0x1.879e90304774dp-29},
    {0x1.591bca0000000p-2, -0x1.7429a341c5a2ap-32, 0x1.e20bf48000000p-1, 0x1.acd6c0f4cfa8ap-29, -0x1.591bca0000000p-2, 0x1.7429a341c5a2ap-32},
    {0x1.6821388000000p-2, 0x1.1c6bfb44eedc0p-29, 0x1.df4ab40000000p-1, -0x1.4278a278b62a0p-29, -0x1.6821388000000p-2, -0x1.1c6bfb44eedc0p-29},
    {0x1.7710258000000p-2, -0x1.44def616ead73p-29, 0x1.dc6b7e8000000p-1, 0x1.ccac89052cd92p-28, -0x1.7710258000000p-2, 0x1.44def616ead73p-29},
    {0x1.85e7a10000000p-2, 0x1.4134a4b1481d3p-29, 0x1.d96e830000000p-1, -0x1.1cac47004f215p-30, -0x1.85e7a10000000p-2, -0x1.4134a4b1481d3p-29},
    {0x1.94a6be8000000p-2, 0x1.f546c4a58c7b0p-30, 0x1.d653f08000000p-1, -0x1.837f80bb11b22p-30, -0x1.94a6be8000000p-2, -0x1.f546c4a58c7b0p-30},
    {0x1.a34c920000000p-2, -0x1.9d799b0d18872p-29, 0x1.d31bf90000000p-1, -0x1.3941fce19f22dp-28, -0x1.a34c920000000p-2, 0x1.9d799b0d18872p-29},
    {0x1.b1d8308000000p-2, -0x1.66f4f4b5c4859p-29, 0x1.cfc6cf8000000p-1, 0x1.2956cfb16b6aap-28, -0x1.b1d8308000000p-2, 0x1.66f4f4b5c4859p-29},
    {0x1.c048b18000000p-2, -0x1.3afd737300cc5p-32, 0x1.cc54aa0000000p-1, 0x1.594b970a770b1p-28, -0x1.c048b18000000p-2, 0x1.3afd737300cc5p-32},
    {0x1.ce9d2e0000000p-2, 0x1.ea528f6d0375fp-29, 0x1.c8c5bf8000000p-1, 0x1.9c35086acf468p-30, -0x1.ce9d2e0000000p-2, -0x1.ea528f6d0375fp-29},
    {0x1.dcd4c18000000p-2, -0x1.66b1b2de56724p-29, 0x1.c51a488000000p-1, 0x1.c58baef72225ep-28, -0x1.dcd4c18000000p-2, 0x1.66b1b2de56724p-29},
    {0x1.eaee878000000p-2, -0x1.da7d080bc4da2p-29, 0x1.c152808000000p-1, -0x1.a482b06248445p-29, -0x1.eaee878000000p-2, 0x1.da7d080bc4da2p-29},
    {0x1.f8e99e8000000p-2, -0x1.2a86d1cc4d5eap-31, 0x1.bd6ea30000000p-1, 0x1.0294f52637799p-29, -0x1.f8e99e8000000p-2, 0x1.2a86d1cc4d5eap-31},
    {0x1.0362938000000p-1, 0x1.c69954b49cca2p-29, 0x1.b96eef0000000p-1, -0x1.4ef7e3eba5c34p-30, -0x1.0362938000000p-1, -0x1.c69954b49cca2p-29},
    {0x1.0a40220000000p-1, -0x1.61efff5bd90e8p-29, 0x1.b553a40000000p-1, 0x1.0c104e0c7fbcap-29, -0x1.0a40220000000p-1, 0x1.61efff5bd90e8p-29},
    {0x1.110d0c8000000p-1, -0x1.a4b1e244dcecdp-28, 0x1.b11d040000000p-1, 0x1.62a4c623baac4p-29, -0x1.110d0c8000000p-1, 0x1.a4b1e244dcecdp-28},
    {0x1.17c8e60000000p-1, -0x1.a2249fd94351ep-30, 0x1.accb528000000p-1, -0x1.09621a9c1255dp-29, -0x1.17c8e60000000p-1, 0x1.a2249fd94351ep-30},
    {0x1.1e73430000000p-1, 0x1.1b2ba6122a3fap-28, 0x1.a85ed40000000p-1, 0x1.b9f0168cdf032p-28, -0x1.1e73430000000p-1, -0x1.1b2ba6122a3fap-28},
    {0x1.250bb90000000p-1, 0x1.bc45dd9ea3d02p-28, 0x1.a3d7d00000000p-1, 0x1.a95ee752e48a2p-28, -0x1.250bb90000000p-1, -0x1.bc45dd9ea3d02p-28},
    {0x1.2b91de8000000p-1, 0x1.44210ec0b91c5p-28, 0x1.9f368f0000000p-1, -0x1.37683da3a4019p-28, -0x1.2b91de8000000p-1, -0x1.44210ec0b91c5p-28},
    {0x1.32054b0000000p-1, 0x1.48bc4f7dad082p-29, 0x1.9a7b5a0000000p-1, 0x1.b5328a2e459fap-28, -0x1.32054b0000000p-1, -0x1.48bc4f7dad082p-29},
    {0x1.3865978000000p-1, -0x1.d4ebea910fadbp-28, 0x1.95a67e0000000p-1, 0x1.963f97a0812efp-34, -0x1.3865978000000p-1, 0x1.d4ebea910fadbp-28},
    {0x1.3eb25d0000000p-1, 0x1.b66a9cf906a3cp-28, 0x1.90b8478000000p-1, 0x1.376bdb780a77bp-31, -0x1.3eb25d0000000p-1, -0x1.b66a9cf906a3cp-28},
    {0x1.44eb380000000p-1, 0x1.cf386ab04a4f8p-29, 0x1.8bb1058000000p-1, 0x1.2ee48030c7c08p-28, -0x1.44eb380000000p-1, -0x1.cf386ab04a4f8p-29},
    {0x1.4b0fc48000000p-1, -0x1.55489efef25fbp-29, 0x1.8691090000000p-1, -0x1.442c9cecc7002p-28, -0x1.4b0fc48000000p-1, 0x1.55489efef25fbp-29},
    {0x1.511fa00000000p-1, -0x1.4265722b81d0cp-28, 0x1.8158a30000000p-1, 0x1.916d5ce21746fp-29, -0x1.511fa00000000p-1, 0x1.4265722b81d0cp-28},
    {0x1.571a698000000p-1, -0x1.92a64cf1bde26p-29, 0x1.7c08280000000p-1, -0x1.ec356238e7adbp-30, -0x1.571a698000000p-1, 0x1.92a64cf1bde26p-29},
    {0x1.5cffc18000000p-1, -0x1.4070f29a4d324p-29, 0x1.769fec8000000p-1, -0x1.aadee11827d5dp-29, -0x1.5cffc18000000p-1, 0x1.4070f29a4d324p-29},
    {0x1.62cf498000000p-1, 0x1.21ac7884899ebp-29, 0x1.7120470000000p-1, -0x1.62261ebda4f5bp-31, -0x1.62cf498000000p-1, -0x1.21ac7884899ebp-29},
    {0x1.6888a50000000p-1, -0x1.ecb4d15adf4dep-29, 0x1.6b898f8000000p-1, 0x1.4f7dae915ac78p-28, -0x1.6888a50000000p-1, 0x1.ecb4d15adf4dep-29},
    {0x1.6e2b780000000p-1, -0x1.dfa10f90e7298p-28, 0x1.65dc200000000p-1, -0x1.0a39a3065f06dp-28, -0x1.6e2b780000000p-1, 0x1.dfa10f90e7298p-28},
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
