// sincos_windows.cpp - the double-precision sine and cosine for the Windows build.
//
// The axis rotation of the noise and the random offsets takes the sine and cosine of
// the angle in double and rounds the matrix to float, and the Windows build must draw
// what the Linux build draws for every angle. msvcrt's sin and cos (Wine's, at least)
// differ from the GNU C library's in the last bit for about one argument in fifty,
// and the processor's fsin gives no sine at all beyond 2^63. Nor is the GNU library
// correctly rounded: about one result in eight hundred is the neighbour of the
// nearest double. So this is the library's computation, step for step:
//   - below 2^-26 the sine is x itself, below 2^-27 the cosine is 1;
//   - up to 0.855 a table of sin and cos at multiples of 1/128, each to 106 bits,
//     corrected by short polynomials in the distance to the nearest entry (a Taylor
//     polynomial alone for sines below 0.126);
//   - up to 2.426 the same, reflected about pi/2;
//   - up to 105414336 a reduction by pi/2 in four parts, carrying a low word;
//   - beyond, up to the largest double, the reduction by the digits of 2/pi (1800
//     bits, 24 to a double), in two halves of the argument's mantissa, each taking
//     only the digits whose product with it still has a fraction of a turn.
// The library has a second build of all but the huge reduction, picked on processors
// with FMA and AVX2, compiled with contraction: a product whose every use is a sum is
// fused into each of them. Fused and unfused round differently for many inputs, so
// both forms are written out here (MultiplyAdd is one or the other) and picked the
// same way.
//
// Checked equal to the Linux library over trig_sweep's 4.3 million arguments, both
// forms (the plain one against the library run with
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA).
//
// The tables are mathematical constants: sin and cos of k/128 split into the nearest
// double and the nearest double to the rest, and 2/pi in base 2^24. The polynomial
// coefficients and the limits of the ranges are the GNU C library's (its IBM
// Accurate Mathematical Library), data without which its results cannot be had bit
// for bit; the code around them is this project's own.
#include <bit>
#include <cstdint>

#include "fma_windows.h"

// No contraction beyond the fused operations written out below.
#pragma clang fp contract(off)

namespace {

// ---- Constants ----

// sin and cos of k/128, k = 0 to 109, each as a double and the double nearest the rest.
struct TableEntry {
  double sine, sineRest, cosine, cosineRest;
};
constexpr TableEntry kTable[110] = {
    {0x0.0p+0, 0x0.0p+0, 0x1.0000000000000p+0, 0x0.0p+0},  // 0/128
    {0x1.fffeaaaaeeeefp-8, -0x1.e45e2ec67b77cp-62, 0x1.fffc000155552p-1, 0x1.f4a01a0196daep-55},  // 1/128
    {0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63, 0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55},  // 2/128
    {0x1.7ff7001033255p-6, 0x1.efe2b51527336p-64, 0x1.ffdc006bff7e6p-1, 0x1.ae6dae86977bdp-55},  // 3/128
    {0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60, 0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55},  // 4/128
    {0x1.3feb2b12d45d5p-5, 0x1.4ec54203d1c11p-60, 0x1.ff9c03414a7bap-1, 0x1.991f4be6c59bfp-57},  // 5/128
    {0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59, 0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56},  // 6/128
    {0x1.bfc6d78586dacp-5, 0x1.8e4fd03dbf236p-62, 0x1.ff3c0c8103a31p-1, 0x1.4856dbddc0e66p-56},  // 7/128
    {0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59, 0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55},  // 8/128
    {0x1.1fc343d808befp-4, -0x1.f3d32e6f3be4fp-58, 0x1.febc222a8ef9fp-1, 0x1.7934934f54c77p-58},  // 9/128
    {0x1.3facb12d1755bp-4, -0x1.921915299468bp-58, 0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57},  // 10/128
    {0x1.5f911fd10b737p-4, -0x1.0184f02be9102p-58, 0x1.fe1c4c3c873ebp-1, -0x1.5a9c9057c4a02p-60},  // 11/128
    {0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60, 0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55},  // 12/128
    {0x1.9f4902d55d1f9p-4, 0x1.2696d7eac1dc1p-58, 0x1.fd5c94b43e000p-1, -0x1.2e768cb4f92f9p-57},  // 13/128
    {0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58, 0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57},  // 14/128
    {0x1.dee6f16c1cce6p-4, -0x1.50f8e2fb71673p-59, 0x1.fc7d078d1bc88p-1, 0x1.075d2447db685p-55},  // 15/128
    {0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59, 0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55},  // 16/128
    {0x1.0f3378ddd71d1p-3, 0x1.d8468724f0f9ep-57, 0x1.fb7db2bfe0695p-1, 0x1.21dadf4f65ab1p-55},  // 17/128
    {0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57, 0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58},  // 18/128
    {0x1.2ee285e4ab88fp-3, -0x1.e4d0f05dee058p-57, 0x1.fa5ea641c36f2p-1, 0x1.04da6ed17cc7cp-59},  // 19/128
    {0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57, 0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55},  // 20/128
    {0x1.4e7ea4dc5f27bp-3, 0x1.949db2ac072fcp-58, 0x1.f91ff40374d01p-1, -0x1.7d03f4d3a9e4cp-57},  // 21/128
    {0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57, 0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55},  // 22/128
    {0x1.6e05dc05a4d4cp-3, -0x1.32c5c8b81c919p-66, 0x1.f7c1afeffde24p-1, -0x1.8f55bc47540b1p-56},  // 23/128
    {0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59, 0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55},  // 24/128
    {0x1.8d7632efaa944p-3, -0x1.20fa262cbb953p-57, 0x1.f643efeb82acdp-1, 0x1.6b00ac1fe28acp-56},  // 25/128
    {0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58, 0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57},  // 26/128
    {0x1.accdb297a0765p-3, -0x1.9883b57d6cdeap-58, 0x1.f4a6cbd1e3a79p-1, 0x1.13df0edaebb57p-55},  // 27/128
    {0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57, 0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57},  // 28/128
    {0x1.cc0a6588289a3p-3, -0x1.868d09bc87c6bp-57, 0x1.f2ea5d753ffedp-1, 0x1.cc4215f56d583p-55},  // 29/128
    {0x1.db9e15fb5a5d0p-3, -0x1.32e20d6cc6fc2p-57, 0x1.f20073086649fp-1, 0x1.b940416c1984bp-56},  // 30/128
    {0x1.eb2a57f8ae5a3p-3, -0x1.0be06af572cebp-57, 0x1.f10ec09c5873bp-1, 0x1.d9072762c1283p-55},  // 31/128
    {0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57, 0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55},  // 32/128
    {0x1.0515cbf65155cp-2, -0x1.9b8c29dfd8ec7p-56, 0x1.ef141300d2f26p-1, -0x1.2aa1b08ded372p-55},  // 33/128
    {0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56, 0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59},  // 34/128
    {0x1.14861aa94ddebp-2, -0x1.be881b5b615a4p-57, 0x1.ecfa744d5efa1p-1, -0x1.56d0a4af541d0p-58},  // 35/128
    {0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56, 0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55},  // 36/128
    {0x1.23e52111aaf36p-2, -0x1.4f080334eff18p-56, 0x1.eac2061bbaf4fp-1, 0x1.2c1d53e94658dp-57},  // 37/128
    {0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57, 0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55},  // 38/128
    {0x1.3331e94049f87p-2, 0x1.e0cb6b40c302cp-56, 0x1.e86aebf29a9edp-1, 0x1.9397afdbb58a7p-55},  // 39/128
    {0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63, 0x1.e733ea0193d40p-1, -0x1.6428b3546ce13p-55},  // 40/128
    {0x1.426b7e69ee697p-2, -0x1.f09c75705c59fp-56, 0x1.e5f54b436e9d0p-1, 0x1.7eb0fd02fc8bcp-55},  // 41/128
    {0x1.4a00c9b0f3d20p-2, 0x1.823ba6bb08eadp-56, 0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55},  // 42/128
    {0x1.5190ecf68a77ap-2, 0x1.b357155eef0f3p-56, 0x1.e3614b680d6a5p-1, -0x1.27793aa015237p-56},  // 43/128
    {0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57, 0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58},  // 44/128
    {0x1.60a1429078775p-2, 0x1.b1fd80ba89133p-58, 0x1.e0af15a03dbcep-1, 0x1.fe8e702771ae6p-58},  // 45/128
    {0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56, 0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55},  // 46/128
    {0x1.6f9b8e33a0255p-2, 0x1.42bc14ee9da0dp-56, 0x1.ddded50f228d6p-1, -0x1.e80c8d42ba2bfp-57},  // 47/128
    {0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57, 0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58},  // 48/128
    {0x1.7e7ee03c86d4ep-2, -0x1.b63bcdabf5af2p-56, 0x1.daf0b6b888e83p-1, 0x1.a249e2b5e5ceap-55},  // 49/128
    {0x1.85e7a12826949p-2, 0x1.8a40e9b5face0p-56, 0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55},  // 50/128
    {0x1.8d4a4a774992fp-2, 0x1.44a02ea766326p-56, 0x1.d7e4e97e17b4ap-1, -0x1.3b770352bed94p-57},  // 51/128
    {0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56, 0x1.d653f073e4040p-1, -0x1.76236434bec37p-55},  // 52/128
    {0x1.9bfce02e80510p-2, 0x1.09e39a320b0a4p-56, 0x1.d4bb9e1c619e0p-1, 0x1.f34bb77858f61p-55},  // 53/128
    {0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58, 0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56},  // 54/128
    {0x1.aa95b63a09277p-2, -0x1.6293eb13c0381p-57, 0x1.d1750727d94f0p-1, 0x1.0d52b1ec1a48ep-55},  // 55/128
    {0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56, 0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55},  // 56/128
    {0x1.b913e30dbac43p-2, -0x1.e38ad2f6c3ff1p-56, 0x1.ce115909a82e5p-1, 0x1.1f139bb31109ap-55},  // 57/128
    {0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57, 0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57},  // 58/128
    {0x1.c7767ec7fd19ep-2, -0x1.eb14d1a3d5826p-58, 0x1.ca90c9fc67d0bp-1, -0x1.46a81485e3462p-57},  // 59/128
    {0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57, 0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56},  // 60/128
    {0x1.d5bca34047661p-2, 0x1.28a44a75fc29cp-56, 0x1.c6f39208be53bp-1, -0x1.741dbfbaadb42p-55},  // 61/128
    {0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56, 0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa880p-57},  // 62/128
    {0x1.e3e56c1582a69p-2, -0x1.0a4821099f88fp-58, 0x1.c339eb01ddd81p-1, -0x1.caaf5ee82c5c0p-55},  // 63/128
    {0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58, 0x1.c1528065b7d50p-1, -0x1.892111312e828p-55},  // 64/128
    {0x1.f1eff6bc4f97bp-2, 0x1.17212f8a7525cp-56, 0x1.bf641081e7536p-1, 0x1.b7bd71628a9a1p-55},  // 65/128
    {0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58, 0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56},  // 66/128
    {0x1.ffdb628d2f57ap-2, 0x1.f4a992e905b6ap-57, 0x1.bb723fe630f32p-1, 0x1.72bd2452d0a39p-56},  // 67/128
    {0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55, 0x1.b96eeef58840ep-1, 0x1.45a3cc78fade0p-58},  // 68/128
    {0x1.06d3686946e5bp-1, 0x1.3f5ae4538ff1bp-55, 0x1.b764b84b704c2p-1, -0x1.f5848c21b389bp-55},  // 69/128
    {0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55, 0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58},  // 70/128
    {0x1.0da8b26b5672ep-1, -0x1.a58def0bee909p-55, 0x1.b33bba89c8948p-1, 0x1.ea6a51d1f6ca9p-55},  // 71/128
    {0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55, 0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56},  // 72/128
    {0x1.146d21f8b7f82p-1, 0x1.bf9535e2739a8p-56, 0x1.aef78930bd275p-1, -0x1.f836279746f94p-56},  // 73/128
    {0x1.17c8e5f2eedb0p-1, 0x1.35e57102e2488p-57, 0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55},  // 74/128
    {0x1.1b204acb02fddp-1, -0x1.f190c70cbb5fep-58, 0x1.aa98688308913p-1, -0x1.b83d607cd5072p-63},  // 75/128
    {0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56, 0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57},  // 76/128
    {0x1.21c1c1b0394cfp-1, 0x1.e5b324b23aa31p-58, 0x1.a61e9e72586afp-1, 0x1.58330e2fd453fp-55},  // 77/128
    {0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56, 0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55},  // 78/128
    {0x1.28511c917a067p-1, -0x1.01df1d9a16b70p-55, 0x1.a18a729aee445p-1, 0x1.95e25736c0357p-60},  // 79/128
    {0x1.2b91dea88421ep-1, -0x1.fa371db216ab0p-55, 0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55},  // 80/128
    {0x1.2ecdf279a3082p-1, 0x1.d3557e0e7e37ep-55, 0x1.9cdc2e3f25e5cp-1, 0x1.3f99112993f62p-55},  // 81/128
    {0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55, 0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55},  // 82/128
    {0x1.3537db9be0367p-1, 0x1.b327e7af040f0p-57, 0x1.98141c42e1310p-1, 0x1.d1ff80488f08dp-55},  // 83/128
    {0x1.386597456282bp-1, -0x1.10fada93b07a8p-56, 0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55},  // 84/128
    {0x1.3b8e715a2840ap-1, -0x1.97653a7d2f07ap-56, 0x1.93328926d9e92p-1, -0x1.bb77003600cdap-55},  // 85/128
    {0x1.3eb25d36cd53ap-1, -0x1.be570e1570fc0p-58, 0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56},  // 86/128
    {0x1.41d14e4ba6790p-1, 0x1.4608fd287ecf5p-55, 0x1.8e37c303d9ad1p-1, -0x1.463a4b53d4bf8p-57},  // 87/128
    {0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55, 0x1.8bb105a5dc900p-1, 0x1.863e03e9474c1p-55},  // 88/128
    {0x1.48000e431159fp-1, -0x1.b194a7463ed10p-55, 0x1.89241985d871fp-1, 0x1.c48d9c413ed84p-55},  // 89/128
    {0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61, 0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56},  // 90/128
    {0x1.4e1a4e54ed51bp-1, -0x1.a492f89b7c76ap-55, 0x1.83f7dde701ca0p-1, -0x1.152cf609bc6e8p-59},  // 91/128
    {0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55, 0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57},  // 92/128
    {0x1.541facddbb724p-1, 0x1.232c28520d391p-56, 0x1.7eb362eaa1488p-1, 0x1.a1d65a4a5959fp-58},  // 93/128
    {0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58, 0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57},  // 94/128
    {0x1.5a0fc98813a12p-1, -0x1.d82e2b7d4227bp-55, 0x1.7956fcd7f6543p-1, -0x1.ab276e9d45ae4p-55},  // 95/128
    {0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55, 0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57},  // 96/128
    {0x1.5fea4552a9e57p-1, 0x1.0b6cef7ee20b7p-55, 0x1.73e30174efba1p-1, -0x1.5d3ae3d94ad5fp-57},  // 97/128
    {0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55, 0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55},  // 98/128
    {0x1.65aec2963e755p-1, 0x1.126f96b71053cp-55, 0x1.6e57c800cf55ep-1, 0x1.60286dedbd0a6p-55},  // 99/128
    {0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55, 0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56},  // 100/128
    {0x1.6b5ce50b7821ap-1, -0x1.5d5158f702e0fp-57, 0x1.68b5a92eb6253p-1, -0x1.9a91ad985f89cp-55},  // 101/128
    {0x1.6e2b77c40bde1p-1, -0x1.0e729857fad53p-56, 0x1.65dc1fdeb8cbap-1, -0x1.97c1b47337c77p-58},  // 102/128
    {0x1.70f451d0a8c40p-1, 0x1.97ede3885770dp-57, 0x1.62fcff20191c7p-1, 0x1.d9143895756efp-57},  // 103/128
    {0x1.73b7680dea578p-1, -0x1.2248306dc12a2p-56, 0x1.6018526f563dfp-1, 0x1.46ca5e0e432d0p-55},  // 104/128
    {0x1.7674af6f7b524p-1, 0x1.e9d3f94ac84a8p-56, 0x1.5d2e255f1f17ap-1, 0x1.0314104c8892bp-55},  // 105/128
    {0x1.792c1d0041d52p-1, -0x1.abf05eeb354ebp-55, 0x1.5a3e839824077p-1, 0x1.428aa2759be62p-55},  // 106/128
    {0x1.7bdda5e28b3c2p-1, 0x1.ad1197ccd0392p-59, 0x1.574978d8e83f2p-1, 0x1.f4714af282d23p-55},  // 107/128
    {0x1.7e893f5037959p-1, 0x1.0eefbaa650c4cp-55, 0x1.544f10f592ca5p-1, -0x1.e7ae8e6c7a62fp-55},  // 108/128
    {0x1.812ede9ae4ba4p-1, -0x1.7830adf402ddap-55, 0x1.514f57d7bf3dap-1, 0x1.47a108073c259p-56},  // 109/128
};
// x + kTableRounder keeps x to the nearest 1/128 in its low bits.
constexpr double kTableRounder = 0x1.8p45;

// The Taylor polynomial of sin below 0.126, in powers of x^2 from x^3.
constexpr double kTaylor[5] = {-0x1.5555555555555p-3, 0x1.1111111110ECEp-7, -0x1.A01A019DB08B8p-13,
                               0x1.71DE27B9A7ED9p-19, -0x1.ADDFFC2FCDF59p-26};
constexpr double kTaylorLimit = 0.126;
// The corrections for the distance d to a table entry (|d| <= 1/256):
// sin d ~ d + d^3 (sine3 + sine5 d^2), 1 - cos d ~ d^2 (cosine2 + cosine4 d^2 + cosine6 d^4).
constexpr double kSine3 = -0x1.5555555555515p-3, kSine5 = 0x1.11110e829872fp-7;
constexpr double kCosine2 = 0x1p-1, kCosine4 = -0x1.5555555555535p-5, kCosine6 = 0x1.6c16bedd9e239p-10;

// pi/2 as the nearest double and the rest.
constexpr double kHalfPi = 0x1.921FB54442D18p0, kHalfPiRest = 0x1.1A62633145C07p-54;
// pi/2 in four parts for the middle reduction: the first two of 28 and 26 bits.
constexpr double kHalfPiParts[4] = {0x1.921FB58000000p0, -0x1.DDE973C000000p-27, -0x1.CB3B398000000p-55,
                                    -0x1.d747f23e32ed7p-83};
constexpr double kTwoOverPi = 0x1.45F306DC9C883p-1;
// x + kIntegerRounder keeps x to the nearest integer in its low bits.
constexpr double kIntegerRounder = 0x1.8p52;

// The limits of the ranges: the sine of smaller arguments is the argument, the cosine 1.
constexpr double kSineIsArgument = 0x1p-26, kCosineIsOne = 0x1p-27;
constexpr double kTableLimit = 0x1.b6p-1;           // 0.85546875
constexpr double kReflectedLimit = 0x1.368fdp+1;    // about 2.426
constexpr double kMiddleLimit = 0x1.921fbp+26;      // 105414336
constexpr double kInfinity = __builtin_huge_val();

// 2/pi in base 2^24, from its first digit.
constexpr double kTwoOverPiDigits[75] = {
    10680707.0, 7228996.0, 1387004.0, 2578385.0, 16069853.0, 12639074.0, 9804092.0, 4427841.0,
    16666979.0, 11263675.0, 12935607.0, 2387514.0, 4345298.0, 14681673.0, 3074569.0, 13734428.0,
    16653803.0, 1880361.0, 10960616.0, 8533493.0, 3062596.0, 8710556.0, 7349940.0, 6258241.0,
    3772886.0, 3769171.0, 3798172.0, 8675211.0, 12450088.0, 3874808.0, 9961438.0, 366607.0,
    15675153.0, 9132554.0, 7151469.0, 3571407.0, 2607881.0, 12013382.0, 4155038.0, 6285869.0,
    7677882.0, 13102053.0, 15825725.0, 473591.0, 9065106.0, 15363067.0, 6271263.0, 9264392.0,
    5636912.0, 4652155.0, 7056368.0, 13614112.0, 10155062.0, 1944035.0, 9527646.0, 15080200.0,
    6658437.0, 6231200.0, 6832269.0, 16767104.0, 5075751.0, 3212806.0, 1398474.0, 7579849.0,
    6349435.0, 12618859.0, 4703257.0, 12806093.0, 14477321.0, 2786137.0, 12875403.0, 9837734.0,
    14528324.0, 13719321.0, 343717.0,
};
// 2^27 + 1: x times this, less x times it less x, is x's upper half.
constexpr double kSplitter = 0x1p27 + 1.0;
// The huge reduction's scales.
constexpr double kHugeScaleDown = 0x1p-600;
constexpr int kHugeScaleUpExponent = 576;
constexpr double kDigitStep = 0x1p-24;
constexpr double kHugeIntegerRounder = 0x1.8p54;  // keeps a multiple of 4
// pi/2 for the huge reduction's last product: its first two parts of 28 and 26 bits.
constexpr double kHalfPiHigh = 0x1.921FB58000000p0, kHalfPiLow = -0x1.DDE974p-27;

// ---- Arithmetic ----

// a * b + c, rounded once (Fused) or twice.
template <bool Fused>
[[gnu::always_inline]] inline double MultiplyAdd(double a, double b, double c) {
  if constexpr (Fused) {
    return __builtin_fma(a, b, c);
  } else {
    const double product = a * b;
    return product + c;
  }
}

// The low 32 bits of x, as an integer (after adding a rounder: the rounded value).
[[gnu::always_inline]] inline uint32_t LowWord(double x) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(x)); }

// A reduced argument: x = quadrant pi/2 + value + rest.
struct Reduced {
  double value, rest;
  int quadrant;
};

// ---- Sine and cosine of a small argument with a low part ----

// sin(x + dx) for |x| below 0.126: the Taylor polynomial, with dx folded in linearly.
template <bool Fused>
[[gnu::always_inline]] inline double TaylorSine(double x, double dx) {
  const double xx = x * x;
  double p = kTaylor[4];
  for (int i = 3; i >= 0; --i) p = MultiplyAdd<Fused>(p, xx, kTaylor[i]);
  const double half = 0.5 * dx;
  const double t = MultiplyAdd<Fused>(MultiplyAdd<Fused>(p, x, -half), xx, dx);
  return x + t;
}

// sin(x + dx), |x + dx| up to 0.855: the table entry nearest |x| and its corrections.
template <bool Fused>
[[gnu::always_inline]] inline double TableSine(double x, double dx) {
  if (__builtin_fabs(x) < kTaylorLimit) return TaylorSine<Fused>(x, dx);
  const double sign = x;
  if (x <= 0) dx = -dx;
  const double rounded = kTableRounder + __builtin_fabs(x);
  const TableEntry& e = kTable[LowWord(rounded)];
  const double d = __builtin_fabs(x) - (rounded - kTableRounder);
  const double dd = d * d;
  const double s = d + MultiplyAdd<Fused>(d * dd, MultiplyAdd<Fused>(dd, kSine5, kSine3), dx);
  const double c = MultiplyAdd<Fused>(
      d, dx, dd * MultiplyAdd<Fused>(dd, MultiplyAdd<Fused>(dd, kCosine6, kCosine4), kCosine2));
  double correction = MultiplyAdd<Fused>(s, e.cosineRest, e.sineRest);
  correction = MultiplyAdd<Fused>(-e.sine, c, correction);
  correction = MultiplyAdd<Fused>(e.cosine, s, correction);
  return __builtin_copysign(e.sine + correction, sign);
}

// cos(x + dx), |x + dx| up to 0.855.
template <bool Fused>
[[gnu::always_inline]] inline double TableCosine(double x, double dx) {
  if (x < 0) dx = -dx;
  const double rounded = kTableRounder + __builtin_fabs(x);
  const TableEntry& e = kTable[LowWord(rounded)];
  const double d = (__builtin_fabs(x) - (rounded - kTableRounder)) + dx;
  const double dd = d * d;
  const double s = MultiplyAdd<Fused>(d * dd, MultiplyAdd<Fused>(dd, kSine5, kSine3), d);
  const double c = dd * MultiplyAdd<Fused>(dd, MultiplyAdd<Fused>(dd, kCosine6, kCosine4), kCosine2);
  double correction = MultiplyAdd<Fused>(-s, e.sineRest, e.cosineRest);
  correction = MultiplyAdd<Fused>(-e.cosine, c, correction);
  correction = MultiplyAdd<Fused>(-e.sine, s, correction);
  return e.cosine + correction;
}

// sin (quadrant even) or cos (odd) of the reduced argument, signed by the quadrant.
template <bool Fused>
[[gnu::always_inline]] inline double QuadrantValue(Reduced r) {
  const double value = (r.quadrant & 1) ? TableCosine<Fused>(r.value, r.rest) : TableSine<Fused>(r.value, r.rest);
  return (r.quadrant & 2) ? -value : value;
}

// ---- Reductions ----

// |x| below 105414336: the nearest multiple of pi/2 taken away in four parts.
template <bool Fused>
[[gnu::always_inline]] inline Reduced ReduceMiddle(double x) {
  const double rounded = MultiplyAdd<Fused>(x, kTwoOverPi, kIntegerRounder);
  const double n = rounded - kIntegerRounder;
  const double y = MultiplyAdd<Fused>(-n, kHalfPiParts[1], MultiplyAdd<Fused>(-n, kHalfPiParts[0], x));
  // Two more parts, each taken away with its rounding error kept in the rest.
  const double y2 = MultiplyAdd<Fused>(-n, kHalfPiParts[2], y);
  double rest = MultiplyAdd<Fused>(-n, kHalfPiParts[2], y - y2);
  const double y3 = MultiplyAdd<Fused>(-n, kHalfPiParts[3], y2);
  rest += MultiplyAdd<Fused>(-n, kHalfPiParts[3], y2 - y3);
  return {y3, rest, static_cast<int>(LowWord(rounded) & 3)};
}

// x's upper half, 26 bits (the lower is x less it), so that its products are exact.
double UpperHalf(double x) {
  const double t = x * kSplitter;
  return t - (t - x);
}

// One half of a huge argument's mantissa times 2/pi, modulo 4: the whole turns in
// whole, the fraction as value + rest.
struct Turns {
  double whole, value, rest;
};

Turns HalfTimesTwoOverPi(double half) {
  // Digits before the first are whole multiples of 4 turns for this exponent: skipped.
  const int exponent = static_cast<int>((std::bit_cast<uint64_t>(half) >> 52) & 2047);
  int first = (exponent - 450) / 24;
  if (first < 0) first = 0;
  double scale = std::bit_cast<double>(static_cast<uint64_t>(1023 + kHugeScaleUpExponent - 24 * first) << 52);
  double part[6];
  for (int i = 0; i < 6; ++i) {
    part[i] = half * kTwoOverPiDigits[first + i] * scale;
    scale *= kDigitStep;
  }
  double whole = 0;
  for (int i = 0; i < 3; ++i) {
    const double integer = (part[i] + kIntegerRounder) - kIntegerRounder;
    whole += integer;
    part[i] -= integer;
  }
  double t = 0;
  for (int i = 5; i >= 0; --i) t += part[i];
  double rest = (((((part[0] - t) + part[1]) + part[2]) + part[3]) + part[4]) + part[5];
  const double integer = (t + kIntegerRounder) - kIntegerRounder;
  whole += integer;
  t -= integer;
  const double value = t + rest;
  rest = (t - value) + rest;
  whole -= (whole + kHugeIntegerRounder) - kHugeIntegerRounder;
  return {whole, value, rest};
}

// |x| from 105414336 to the largest double: x 2/pi in two halves of its mantissa,
// the fraction of a quarter turn multiplied back by pi/2. The library builds this
// part once, unfused, for both of its builds.
Reduced ReduceHuge(double x) {
  x *= kHugeScaleDown;
  const double upper = UpperHalf(x);
  const Turns a = HalfTimesTwoOverPi(upper);
  const Turns b = HalfTimesTwoOverPi(x - upper);
  double whole = a.whole + b.whole;
  double value = a.value + b.value;
  double rest = __builtin_fabs(a.value) > __builtin_fabs(b.value) ? (a.value - value) + b.value
                                                                  : (b.value - value) + a.value;
  if (value > 0.5) {
    value -= 1.0;
    whole += 1.0;
  } else if (value < -0.5) {
    value += 1.0;
    whole -= 1.0;
  }
  const double s = value + (rest + a.rest + b.rest);
  const double sRest = ((value - s) + rest) + (a.rest + b.rest);
  // (s + sRest) pi/2, to about 106 bits.
  const double high = UpperHalf(s), low = s - high;
  const double product = s * kHalfPi;
  const double lead = ((high * kHalfPiHigh - product) + high * kHalfPiLow) + low * kHalfPiHigh;
  const double tail = (low * kHalfPiLow + s * kHalfPiRest) + sRest * kHalfPi;
  const double correction = lead + tail;
  const double reduced = product + correction;
  return {reduced, (product - reduced) + correction, static_cast<int>(whole) & 3};
}

// ---- Sine and cosine ----

template <bool Fused>
[[gnu::always_inline]] inline double Sine(double x) {
  const double magnitude = __builtin_fabs(x);
  if (magnitude < kSineIsArgument) return x;
  if (magnitude < kTableLimit) return TableSine<Fused>(x, 0.0);
  if (magnitude < kReflectedLimit) return __builtin_copysign(TableCosine<Fused>(kHalfPi - magnitude, kHalfPiRest), x);
  if (magnitude < kMiddleLimit) return QuadrantValue<Fused>(ReduceMiddle<Fused>(x));
  if (magnitude < kInfinity) return QuadrantValue<Fused>(ReduceHuge(x));
  return x / x;  // NaN for the infinities, NaN itself quieted
}

template <bool Fused>
[[gnu::always_inline]] inline double Cosine(double x) {
  const double magnitude = __builtin_fabs(x);
  if (magnitude < kCosineIsOne) return 1.0;
  if (magnitude < kTableLimit) return TableCosine<Fused>(x, 0.0);
  if (magnitude < kReflectedLimit) {
    const double y = kHalfPi - magnitude;
    const double value = y + kHalfPiRest;
    return TableSine<Fused>(value, (y - value) + kHalfPiRest);
  }
  Reduced r{0.0, 0.0, 0};
  if (magnitude < kMiddleLimit) {
    r = ReduceMiddle<Fused>(x);
  } else if (magnitude < kInfinity) {
    r = ReduceHuge(x);
  } else {
    return x / x;
  }
  ++r.quadrant;
  return QuadrantValue<Fused>(r);
}

__attribute__((target("fma"))) double FusedSine(double x) { return Sine<true>(x); }
__attribute__((target("fma"))) double FusedCosine(double x) { return Cosine<true>(x); }

const bool kFused = kelProcessorFusesMultiplyAdd();

}  // namespace

extern "C" {

double __cdecl sin(double x) { return kFused ? FusedSine(x) : Sine<false>(x); }
double __cdecl cos(double x) { return kFused ? FusedCosine(x) : Cosine<false>(x); }

}  // extern "C"
