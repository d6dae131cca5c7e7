// fastmath.cpp - the lookup tables of the fast square root and reciprocal square root.
//
// Entry i stands for the float 1.0 with bits 14 to 23 replaced by the ten bits of i:
// [0.5, 1) in 512 steps for i below 512, [1, 2) in 512 steps from 512 on. Each entry
// keeps only mantissa bits 13 to 22 of the answer; the lookups supply the exponent.
#include "fastmath.h"

#include <cmath>

uint32_t SqrtTable[1024];
uint32_t RSqrtTable[1024];
int SqrtTableBuilt = 0;
int RSqrtTableBuilt = 0;

namespace {

constexpr uint32_t kOne = 0x3F800000u;  // 1.0f
constexpr uint32_t kIndexBits = 0x3FFu << 14;

float TableSample(uint32_t index) { return std::bit_cast<float>((kOne & ~kIndexBits) | (index << 14)); }

uint32_t KeptMantissa(double value) { return std::bit_cast<uint32_t>(static_cast<float>(value)) & kFastMantissaMask; }

}  // namespace

void BuildSqrtTable() {
  if (SqrtTableBuilt) return;
  SqrtTableBuilt = 1;
  for (uint32_t i = 0; i < 1024; ++i) SqrtTable[i] = KeptMantissa(std::sqrt(static_cast<double>(TableSample(i))));
}

void BuildRSqrtTable() {
  if (RSqrtTableBuilt) return;
  RSqrtTableBuilt = 1;
  for (uint32_t i = 0; i < 1024; ++i) {
    const float root = static_cast<float>(1.0 / std::sqrt(static_cast<double>(TableSample(i))));
    // 1/sqrt(1) is exactly 1.0, whose mantissa is empty; the lookup's exponent is one
    // step low there, so the entry holds every kept bit to land just below 1.
    RSqrtTable[i] = root == 1.0f ? kFastMantissaMask : KeptMantissa(root);
  }
}

namespace {

// Both tables exist before any trail does: built when the library is loaded.
struct TablesAtLoad {
  TablesAtLoad() {
    BuildSqrtTable();
    BuildRSqrtTable();
  }
};
const TablesAtLoad tablesAtLoad;

}  // namespace
