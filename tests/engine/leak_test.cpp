// The leak tracker: live blocks with their file, line and size, the report, the
// failed allocations and the frees of blocks it never saw.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_test.h"
#include "host_support.h"
#include "win32.h"

namespace {

// Calls the tracker's allocation, failure and free hooks directly, then compares its live count,
// byte total, report text and counters. Tracked takes a block of global memory, registers it under
// a made-up file and line, and also notes it in the fixture. That second list is needed because
// kelMemLeak_Free here ends just the tracker's record: the memory itself goes back in TearDown,
// whether or not a test reported the block as freed.
class LeakTracker : public EngineTest {
 protected:
  void TearDown() override {
    for (void* block : blocks_) GlobalFree(GlobalHandle(block));
    EngineTest::TearDown();
  }

  // A block of global memory as the tracked allocation gets it, registered.
  void* Tracked(std::size_t bytes, const char* file, int line) {
    // GHND memory is movable, so the handle has to be locked to get an address. The size is not
    // passed on to kelMemLeak_Alloc, so the totals the tests expect show that the tracker finds it
    // from the block.
    void* block = GlobalLock(GlobalAlloc(GHND, bytes));
    blocks_.push_back(block);
    kelMemLeak_Alloc(block, file, line);
    return block;
  }

  static std::string Report() { return kelTest::LeakReport(); }

  std::vector<void*> blocks_;
};

TEST_F(LeakTracker, ReportsEachLiveBlockWithItsFileLineAndSize) {
  Tracked(24, "code/objects/flySpriteTrail/trail.cpp", 120);
  void* ring = Tracked(100, "code/framework/kelVModule.cpp", 88);
  Tracked(7, "code/objects/flySpriteTrail/trail.cpp", 300);
  EXPECT_EQ(kelHost_LiveBlocks(), 3);
  EXPECT_EQ(kelHost_LiveBytes(), 131u);
  EXPECT_EQ(Report(),
            "code/objects/flySpriteTrail/trail.cpp:120 24\n"
            "code/framework/kelVModule.cpp:88 100\n"
            "code/objects/flySpriteTrail/trail.cpp:300 7\n");

  // The form with no FILE*, for a host with another C runtime: the same lines, in order.
  std::vector<std::string> lines;
  EXPECT_EQ(
      kelHost_LeakReportLines(
          [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }, &lines),
      3);
  EXPECT_EQ(lines, (std::vector<std::string>{"code/objects/flySpriteTrail/trail.cpp:120 24",
                                             "code/framework/kelVModule.cpp:88 100",
                                             "code/objects/flySpriteTrail/trail.cpp:300 7"}));
  EXPECT_EQ(kelHost_LeakReportLines(nullptr, nullptr), 3);

  kelMemLeak_Free(ring);
  EXPECT_EQ(kelHost_LiveBlocks(), 2);
  EXPECT_EQ(kelHost_LiveBytes(), 31u);
  EXPECT_EQ(kelHost_LeakReport(nullptr), 2);
  EXPECT_EQ(Report(),
            "code/objects/flySpriteTrail/trail.cpp:120 24\n"
            "code/objects/flySpriteTrail/trail.cpp:300 7\n");
}

TEST_F(LeakTracker, FreesOfUnknownBlocksAreCountedNotFatal) {
  void* block = Tracked(16, "a.cpp", 1);
  int local = 0;
  kelMemLeak_Free(&local);
  kelMemLeak_Free(nullptr);  // null is no block at all
  kelMemLeak_Free(block);
  kelMemLeak_Free(block);  // the second free of the same block
  // One for the address of a local and one for the repeated free; the null adds nothing.
  EXPECT_EQ(kelInternal_UnknownFrees(), 2);
  EXPECT_EQ(kelHost_LiveBlocks(), 0);
  EXPECT_EQ(kelHost_LiveBytes(), 0u);
  EXPECT_EQ(Report(), "");
}

TEST_F(LeakTracker, CountsFailedAllocations) {
  kelMemLeak_AllocFailed(64, "a.cpp", 10);
  kelMemLeak_AllocFailed(1u << 30, "b.cpp", 20);
  EXPECT_EQ(kelHost_FailedAllocs(), 2);
  EXPECT_EQ(kelHost_LiveBlocks(), 0);
}

TEST_F(LeakTracker, ManyBlocksFreedInAnyOrderLeaveNothing) {
  std::vector<void*> live;
  for (int i = 0; i < 5000; ++i) live.push_back(Tracked(static_cast<std::size_t>(i % 97 + 1), "many.cpp", i));
  EXPECT_EQ(kelHost_LiveBlocks(), 5000);
  for (std::size_t step = 0; !live.empty(); ++step) {  // a fixed scramble of the order
    // Step 1 frees index 7919 % 4999 = 2920; the last entry then fills the gap, so each pass
    // shortens the list by one.
    const std::size_t at = (step * 7919) % live.size();
    kelMemLeak_Free(live[at]);
    live[at] = live.back();
    live.pop_back();
  }
  EXPECT_EQ(kelHost_LiveBlocks(), 0);
  EXPECT_EQ(kelHost_LiveBytes(), 0u);
  EXPECT_EQ(kelInternal_UnknownFrees(), 0);
}

TEST_F(LeakTracker, AResetForgetsBlocksAndCounts) {
  Tracked(10, "a.cpp", 1);
  kelMemLeak_AllocFailed(4, "a.cpp", 2);
  int local = 0;
  kelMemLeak_Free(&local);
  // Just the records go; the memory of the block is still TearDown's to free.
  kelHost_LeakReset();
  EXPECT_EQ(kelHost_LiveBlocks(), 0);
  EXPECT_EQ(kelHost_LiveBytes(), 0u);
  EXPECT_EQ(kelHost_FailedAllocs(), 0);
  EXPECT_EQ(kelInternal_UnknownFrees(), 0);
  EXPECT_EQ(Report(), "");
}

}  // namespace
