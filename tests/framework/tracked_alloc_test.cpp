// The module's tracked allocation: zero-filled blocks that the leak tracker knows
// under the asking file and line, and failures that reach both the tracker and the caller.
#include <cstdint>

#include "framework_test.h"

namespace {

// Several tests compare the whole call log, or expect it empty, so recording has to be on before
// the test body runs; an empty log would otherwise prove nothing.
class TrackedAllocTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    kelHost_CallLogEnable(1);
  }
};

TEST_F(TrackedAllocTest, BlockIsZeroFilledAndRegisteredUntilFreed) {
  auto* block = static_cast<unsigned char*>(KEL_ALLOC(100));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
  EXPECT_EQ(kelHost_LiveBlocks(), 1);

  TrackedFree(block);
  EXPECT_EQ(kelHost_LiveBlocks(), 0);
  EXPECT_EQ(CallLog(), (std::vector<int>{KEL_CALL_MEMLEAK_ALLOC, KEL_CALL_MEMLEAK_FREE}));
}

TEST_F(TrackedAllocTest, BlockIsTaggedWithTheAskingFileAndLine) {
  // KEL_ALLOC is tagged with the line it stands on, so it must stay directly below this one: a
  // line put between them breaks the expected tag.
  const int line = __LINE__ + 1;
  void* block = KEL_ALLOC(24);
  ASSERT_NE(block, nullptr);

  const std::string expected = std::string(__FILE__) + ":" + std::to_string(line);
  EXPECT_NE(LeakReport().find(expected), std::string::npos) << LeakReport();
  TrackedFree(block);
}

TEST_F(TrackedAllocTest, ZeroBytesAnswersNullWithoutAnyCall) {
  const uint64_t before = kelHost_AllocationCount();
  EXPECT_EQ(KEL_ALLOC(0), nullptr);
  EXPECT_EQ(kelHost_AllocationCount(), before);
  EXPECT_TRUE(CallLog().empty());
}

TEST_F(TrackedAllocTest, FreeingNullIsIgnored) {
  TrackedFree(nullptr);
  EXPECT_TRUE(CallLog().empty());
}

TEST_F(TrackedAllocTest, FailedAllocationIsReportedAndAnswersNull) {
  kelHost_FailAllocation(1);
  EXPECT_EQ(KEL_ALLOC(64), nullptr);
  EXPECT_EQ(kelHost_FailedAllocs(), 1);
  EXPECT_EQ(kelHost_LiveBlocks(), 0);
  // A failed request leaves only the failure entry and no allocation entry, so there is nothing to
  // free.
  EXPECT_EQ(CallLog(), (std::vector<int>{KEL_CALL_MEMLEAK_ALLOC_FAILED}));

  // Only the one allocation was made to fail.
  void* block = KEL_ALLOC(64);
  EXPECT_NE(block, nullptr);
  TrackedFree(block);
}

struct ArrayCase {
  std::size_t count;
  std::size_t size;
  bool succeeds;
};

// With a 64-bit size_t, SIZE_MAX / 8 + 2 is 2^61 + 1; times 8 that is 2^64 + 8, which wraps to 8.
// A plain multiplication would hand out 8 bytes for a huge array, so overflow has to be ruled out
// before the product is used.
TEST_F(TrackedAllocTest, ArrayOfCountElements) {
  const ArrayCase cases[] = {
      {10, 8, true},
      {1, 1, true},
      {0, 8, false},                 // nothing to allocate
      {SIZE_MAX / 2 + 1, 2, false},  // the byte count wraps around to 0
      {SIZE_MAX / 8 + 2, 8, false},  // wraps around to a small count
      {SIZE_MAX, SIZE_MAX, false},
  };
  for (const ArrayCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " x " << c.size);
    // Both counters run on from case to case, so only the differences are compared.
    const uint64_t allocations = kelHost_AllocationCount();
    const int failures = kelHost_FailedAllocs();

    auto* block = static_cast<unsigned char*>(TrackedAllocArray(c.count, c.size, __FILE__, __LINE__));
    if (c.succeeds) {
      ASSERT_NE(block, nullptr);
      for (std::size_t i = 0; i < c.count * c.size; ++i) ASSERT_EQ(block[i], 0);
      TrackedFree(block);
    } else {
      EXPECT_EQ(block, nullptr);
    }
    // An overflowing count never reaches global memory, yet the tracker hears of it.
    const bool overflows = c.size != 0 && c.count > SIZE_MAX / c.size;
    EXPECT_EQ(kelHost_AllocationCount() - allocations, c.succeeds ? 1u : 0u);
    // Null alone does not mean failure: 0 x 8 answers null but adds no failure, since a count of 0
    // cannot overflow.
    EXPECT_EQ(kelHost_FailedAllocs() - failures, overflows ? 1 : 0);
  }
}

// Running out must come back as a null pointer, not an exception, so users of KEL_NEW have to test
// the result.
TEST_F(TrackedAllocTest, KelNewConstructsNothingWhenMemoryRunsOut) {
  kelHost_FailAllocation(1);
  kelModuleClass* moduleClass = KEL_NEW kelModuleClass();
  EXPECT_EQ(moduleClass, nullptr);
  EXPECT_EQ(kelHost_FailedAllocs(), 1);
}

TEST_F(TrackedAllocTest, DeletingAClassReturnsItsBlock) {
  kelModuleClass* moduleClass = KEL_NEW kelModuleClass();
  ASSERT_NE(moduleClass, nullptr);
  EXPECT_EQ(kelHost_LiveBlocks(), 1);
  // A plain delete has to give the block back to the tracker, with no TrackedFree from the caller.
  delete moduleClass;
  EXPECT_EQ(kelHost_LiveBlocks(), 0);
}

}  // namespace
