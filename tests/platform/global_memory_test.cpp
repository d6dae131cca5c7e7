// Global memory: zero-filled, aligned blocks behind handles, and the host's failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kelHost.h"
#include "win32.h"

namespace {

// Injected failures live in the host and would reach the next test's allocations, so both kinds
// are switched off after each test.
class GlobalMemory : public ::testing::Test {
 protected:
  void TearDown() override {
    kelHost_FailAllocation(0);
    kelHost_FailAllAllocations(0);
  }
};

bool AllZero(const void* block, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST_F(GlobalMemory, BlocksAreZeroFilledAlignedAndMapBackToTheirHandle) {
  // Sizes 15, 16 and 17 sit around the 16-byte alignment checked below, where an error in rounding
  // would show.
  for (std::size_t bytes : {1u, 15u, 16u, 17u, 56u, 1000u, 1u << 20}) {
    SCOPED_TRACE(bytes);
    HGLOBAL handle = GlobalAlloc(GHND, bytes);
    ASSERT_NE(handle, nullptr);
    void* block = GlobalLock(handle);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block, handle);  // movable memory: the handle is not the block
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    EXPECT_TRUE(AllZero(block, bytes));
    std::memset(block, 0xA5, bytes);  // the whole block is writable
    EXPECT_EQ(GlobalHandle(block), handle);
    EXPECT_EQ(GlobalSize(handle), bytes);
    // 0 means that the lock count has reached zero, and GlobalFree answers null when it succeeds.
    EXPECT_EQ(GlobalUnlock(handle), 0);
    EXPECT_EQ(GlobalFree(handle), nullptr);
  }
}

TEST_F(GlobalMemory, ReusedMemoryComesBackZeroFilled) {
  constexpr std::size_t kBytes = 4096;
  // Blocks are freed full of 0xFF, so if a later round gets the same memory back, a missing zero
  // fill shows there.
  for (int round = 0; round < 8; ++round) {
    HGLOBAL handle = GlobalAlloc(GHND, kBytes);
    void* block = GlobalLock(handle);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(AllZero(block, kBytes)) << "round " << round;
    std::memset(block, 0xFF, kBytes);
    GlobalUnlock(handle);
    GlobalFree(handle);
  }
}

TEST_F(GlobalMemory, LocksAreCountedAndStrayPointersAreRefused) {
  HGLOBAL handle = GlobalAlloc(GHND, 32);
  void* first = GlobalLock(handle);
  // A second lock gives the same address and raises the count to 2, so of the three unlocks below
  // the first answers nonzero and the others 0.
  EXPECT_EQ(GlobalLock(handle), first);
  EXPECT_NE(GlobalUnlock(handle), 0);  // still locked once
  EXPECT_EQ(GlobalUnlock(handle), 0);
  EXPECT_EQ(GlobalUnlock(handle), 0);  // not locked at all: stays at 0

  EXPECT_EQ(GlobalHandle(nullptr), nullptr);
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  EXPECT_EQ(GlobalSize(nullptr), 0u);
  // The address is inside the 32-byte block and still 16-byte aligned, so alignment alone cannot
  // be the ground for refusing it.
  EXPECT_EQ(GlobalHandle(static_cast<char*>(first) + 16), nullptr);  // inside a block, not its start
  int local = 0;
  EXPECT_EQ(GlobalHandle(&local), nullptr);  // not global memory at all
  EXPECT_EQ(GlobalLock(&local), nullptr);
  EXPECT_EQ(GlobalFree(&local), &local);  // refused: answers the handle

  EXPECT_EQ(GlobalFree(handle), nullptr);
  EXPECT_EQ(GlobalFree(handle), handle);  // freed already: refused, not freed twice
  EXPECT_EQ(GlobalSize(handle), 0u);
  EXPECT_EQ(GlobalHandle(first), nullptr);
}

TEST_F(GlobalMemory, TheNthAllocationFromNowFails) {
  struct Case {
    // Counted from the call that sets it, and good for one failure: with 3, calls one and two
    // succeed, the third fails and the fourth succeeds. 0 asks for no failure.
    uint64_t nth;
    std::vector<bool> expected;  // succeeded, call by call
  };
  const Case cases[] = {
      {1, {false, true, true}},
      {3, {true, true, false, true}},
      {0, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nth);
    kelHost_FailAllocation(c.nth);
    const uint64_t before = kelHost_AllocationCount();
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      HGLOBAL handle = GlobalAlloc(GHND, 8);
      EXPECT_EQ(handle != nullptr, c.expected[i]) << "call " << i;
      if (handle) GlobalFree(handle);
    }
    // Failed calls are counted too: the case with nth 3 makes four calls and the count rises by 4.
    EXPECT_EQ(kelHost_AllocationCount() - before, c.expected.size());
  }
}

TEST_F(GlobalMemory, AllAllocationsFailUntilTurnedOff) {
  kelHost_FailAllAllocations(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GlobalAlloc(GHND, 8), nullptr);
  kelHost_FailAllAllocations(0);
  HGLOBAL handle = GlobalAlloc(GHND, 8);
  EXPECT_NE(handle, nullptr);
  GlobalFree(handle);
}

TEST_F(GlobalMemory, EitherOffCancelsEveryPendingFailure) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*setUpAndTurnOff)();
  };
  const Case cases[] = {
      {"nth, then all off",
       [] {
         kelHost_FailAllocation(2);
         kelHost_FailAllAllocations(0);
       }},
      {"all, then nth off",
       [] {
         kelHost_FailAllAllocations(1);
         kelHost_FailAllocation(0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUpAndTurnOff();
    // Three calls reach past the second, where the first case's failure would strike if turning
    // the other kind off had left it pending.
    for (int i = 0; i < 3; ++i) {
      HGLOBAL handle = GlobalAlloc(GHND, 8);
      EXPECT_NE(handle, nullptr) << "call " << i;
      GlobalFree(handle);
    }
  }
}

TEST_F(GlobalMemory, AnImpossibleSizeFailsInsteadOfWrapping) {
  EXPECT_EQ(GlobalAlloc(GHND, SIZE_MAX), nullptr);
  // Room added for bookkeeping would overflow here: SIZE_MAX - 8 plus 16 wraps round to 7, and a
  // tiny block would pass for a huge one.
  EXPECT_EQ(GlobalAlloc(GHND, SIZE_MAX - 8), nullptr);
}

}  // namespace
