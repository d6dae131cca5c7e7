// The kernel: console output, the timer, random numbers and the call log.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine_test.h"

namespace {

// ---- Console ----

class Console : public EngineTest {};

TEST_F(Console, CapturesExactlyWhatIsPrinted) {
  // The return value is the number of characters printed, the leading line break included: 1 for
  // the break, 20 up to and with the opening quote, 14 for the name and 1 for the closing quote
  // make 36.
  EXPECT_EQ(kelConsole_Print("\n  Creating object: '%s'", "Trailflyeffect"), 36);
  EXPECT_EQ(kelConsole_Print("\n%2d: %s = %s", 3, "size", "8.00000"), 19);
  EXPECT_EQ(kelConsole_Print("%s", ""), 0);
  EXPECT_EQ(kelConsole_Print("%c%5.2f|%-4s|%x", 'A', 1.5, "ab", 255u), 14);
  // The captured text is the prints joined with nothing between them, so a line break appears only
  // where a format has one; the empty print leaves no trace.
  EXPECT_STREQ(kelHost_ConsoleText(),
               "\n  Creating object: 'Trailflyeffect'"
               "\n 3: size = 8.00000"
               "A 1.50|ab  |ff");
  kelHost_ConsoleClear();
  EXPECT_STREQ(kelHost_ConsoleText(), "");
}

TEST_F(Console, PrintsTextsOfAnyLength) {
  // With the two brackets the first four lengths print 512 to 515 characters, so they step across
  // a power of two one character at a time; the last two go far beyond it.
  for (std::size_t length : {510u, 511u, 512u, 513u, 4096u, 100000u}) {
    SCOPED_TRACE(length);
    kelHost_ConsoleClear();
    const std::string text(length, 'x');
    EXPECT_EQ(kelConsole_Print("<%s>", text.c_str()), static_cast<int>(length + 2));
    EXPECT_EQ(kelHost_ConsoleText(), "<" + text + ">");
  }
}

TEST_F(Console, ANullFormatPrintsNothing) {
  EXPECT_EQ(kelConsole_Print(nullptr), 0);
  EXPECT_STREQ(kelHost_ConsoleText(), "");
}

struct SinkRecord {
  std::vector<std::string> pieces;
};
// Copies the text into a string of its own, so the record doesn't depend on how long the console
// keeps the piece it passes.
void RecordPiece(const char* text, void* user) { static_cast<SinkRecord*>(user)->pieces.emplace_back(text); }

TEST_F(Console, ASinkGetsEachPrintAsItHappens) {
  SinkRecord record;
  // SetUp turned capture on, so it has to go off here for the sink to be the only receiver.
  kelHost_ConsoleCapture(0);
  kelHost_ConsoleSetSink(RecordPiece, &record);
  kelConsole_Print("\n%s", "one");
  kelConsole_Print("\n%d", 2);
  EXPECT_EQ(record.pieces, (std::vector<std::string>{"\none", "\n2"}));
  EXPECT_STREQ(kelHost_ConsoleText(), "");  // capture is off

  // Capture starts with the next print: the two earlier pieces went to the sink alone and don't
  // turn up in the text.
  kelHost_ConsoleCapture(1);  // both at once
  kelConsole_Print("three");
  EXPECT_EQ(record.pieces.back(), "three");
  EXPECT_STREQ(kelHost_ConsoleText(), "three");
}

TEST_F(Console, GoesToStandardOutputWithoutCaptureOrSink) {
  // The fixture's reset has already removed the sink, so with capture off too, standard output is
  // the only place left.
  kelHost_ConsoleCapture(0);
  ::testing::internal::CaptureStdout();
  kelConsole_Print("\n%s = %d", "count", 7);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\ncount = 7");
  EXPECT_STREQ(kelHost_ConsoleText(), "");
}

// ---- Timer ----

class Timer : public EngineTest {};

TEST_F(Timer, StartsAtZero) {
  EXPECT_EQ(kelTimer_GetDeltaTicks(0), 0u);
  EXPECT_EQ(kelTimer_GetDeltaTime(0), 0.0f);
  EXPECT_EQ(kelTimer_GetTime(0), 0.0f);
  EXPECT_EQ(kelHost_TotalTicks(), 0u);
}

TEST_F(Timer, AnswersTheFrameAndTimeTheHostSets) {
  // Ticks and seconds are handed over separately and the clock is set on its own, so the answers
  // must be these same values and can be compared exactly.
  kelHost_SetFrame(16, 0.016f);
  kelHost_SetTime(2.5f);
  EXPECT_EQ(kelTimer_GetDeltaTicks(0), 16u);
  EXPECT_EQ(kelTimer_GetDeltaTime(0), 0.016f);
  EXPECT_EQ(kelTimer_GetTime(0), 2.5f);
  EXPECT_EQ(kelHost_TotalTicks(), 0u);  // only stepped frames count
}

TEST_F(Timer, StepsFramesOfMilliseconds) {
  kelHost_SetTime(2.5f);
  const uint32_t steps[] = {20, 20, 33, 0, 1000};
  const float seconds[] = {0.02f, 0.02f, 0.033f, 0.0f, 1.0f};
  // The clock goes on from the 2.5 set above: 20 ms gives 2.52, a step of 0 leaves 2.573 as it is,
  // and 1000 ms ends at 3.573. These decimals have no exact float, hence the comparison with a
  // tolerance.
  const float clock[] = {2.52f, 2.54f, 2.573f, 2.573f, 3.573f};
  uint64_t total = 0;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    kelHost_StepFrame(steps[i]);
    total += steps[i];
    EXPECT_EQ(kelTimer_GetDeltaTicks(0), steps[i]);
    EXPECT_FLOAT_EQ(kelTimer_GetDeltaTime(0), seconds[i]);
    EXPECT_FLOAT_EQ(kelTimer_GetTime(0), clock[i]);
    EXPECT_EQ(kelHost_TotalTicks(), total);
  }
}

TEST_F(Timer, ManySmallStepsDoNotDrift) {
  for (int i = 0; i < 360000; ++i) kelHost_StepFrame(1);  // six minutes of 1 ms frames
  // Compared exactly on purpose. A float clock that added 0.001 per step would fail: above 256
  // neighbouring floats lie 2^-15 apart, so each step would be rounded to 33 of those, about
  // 0.001007.
  EXPECT_EQ(kelTimer_GetTime(0), 360.0f);
  EXPECT_EQ(kelHost_TotalTicks(), 360000u);
}

// ---- Random numbers ----

class Random : public EngineTest {
 protected:
  // Each call moves the shared generator on and raises the host's count of draws, so the order of
  // Draw calls within a test matters.
  static std::vector<uint32_t> Draw(int count) {
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i) values.push_back(kelRandom_Rand());
    return values;
  }
};

TEST_F(Random, TheSameSeedGivesTheSameSequence) {
  kelHost_SeedRandom(42);
  const std::vector<uint32_t> first = Draw(1000);
  kelHost_SeedRandom(42);
  EXPECT_EQ(Draw(1000), first);
  kelHost_SeedRandom(43);
  EXPECT_NE(Draw(1000), first);
}

TEST_F(Random, AResetStartsTheDefaultSequenceAgain) {
  // No seed is set, so this is the sequence that the reset in SetUp starts.
  const std::vector<uint32_t> first = Draw(50);
  EXPECT_EQ(kelHost_RandomDraws(), 50u);
  kelHost_WorldReset();
  EXPECT_EQ(kelHost_RandomDraws(), 0u);
  EXPECT_EQ(Draw(50), first);
}

TEST_F(Random, CoversZeroTo32767) {
  kelHost_SeedRandom(7);
  std::set<uint32_t> seen;
  // The OR starts from no bits and the AND from all 15, so a bit stuck at 0 stays missing from the
  // first and a bit stuck at 1 stays in the second.
  uint32_t low = UINT32_MAX, high = 0, anyBits = 0, allBits = 0x7FFF;
  for (uint32_t value : Draw(200000)) {
    ASSERT_LE(value, 32767u);
    seen.insert(value);
    low = std::min(low, value);
    high = std::max(high, value);
    anyBits |= value;
    allBits &= value;
  }
  EXPECT_EQ(anyBits, 0x7FFFu);  // every one of the 15 bits is set sometimes
  EXPECT_EQ(allBits, 0u);       // and clear sometimes
  EXPECT_LT(low, 16u);
  EXPECT_GT(high, 32750u);
  // 200000 even draws over 32768 values are about 6.1 per value, which would leave some 73 values
  // unseen; 32000 allows for far more than that. The fixed seed makes the outcome the same in each
  // run.
  EXPECT_GT(seen.size(), 32000u);
}

TEST_F(Random, QueuedValuesComeFirstInOrderThenTheSequenceGoesOn) {
  kelHost_SeedRandom(5);
  const std::vector<uint32_t> plain = Draw(3);

  kelHost_SeedRandom(5);
  const uint32_t first[] = {0, 32767};
  const uint32_t second[] = {16384};
  kelHost_QueueRandom(first, 2);
  kelHost_QueueRandom(second, 1);
  kelHost_QueueRandom(second, 0);   // nothing
  kelHost_QueueRandom(nullptr, 4);  // nothing
  // Read after the queueing, so the difference covers just the six draws below and not the three
  // made for plain.
  const uint64_t before = kelHost_RandomDraws();
  // The second queue call adds behind the first instead of replacing it, and queued values use up
  // nothing of the seeded sequence: the fourth draw is plain[0], not plain[3].
  EXPECT_EQ(Draw(6), (std::vector<uint32_t>{0, 32767, 16384, plain[0], plain[1], plain[2]}));
  EXPECT_EQ(kelHost_RandomDraws() - before, 6u);  // queued draws count too
}

// ---- Call log ----

class ServiceCalls : public EngineTest {};

TEST_F(ServiceCalls, IsOffByDefault) {
  kelConsole_Print("x");
  kelRandom_Rand();
  // A null pointer is allowed when only the count is wanted.
  EXPECT_EQ(kelHost_CallLog(nullptr), 0);
}

TEST_F(ServiceCalls, RecordsEveryServiceCallInOrder) {
  kelHost_CallLogEnable(1);
  void* shader = nullptr;
  D3DXVECTOR3 pos{1, 2, 3};
  kelConsole_Print("x");
  kelTimer_GetTime(0);
  kelTimer_GetDeltaTime(0);
  kelTimer_GetDeltaTicks(0);
  kelRandom_Rand();
  kelVEntityRef* entity = kelVWorld_CreateEntity(0, 0, 64);
  kelVShader_CreateShader("smoke", 0, DEFAULT_TYPE, &shader, 0);
  kelVShader_SetTime(0.5f);
  kelVShader_DrawSprite(shader, &pos, 1.0f, 0xFFFFFFFFu, 0.0f, 0, 1.0f);
  kelVShader_DestroyShader(&shader);
  kelVWorld_DestroyEntity(entity);
  // The leak tracker is only told of an address here; pos lives on the stack and nothing is
  // allocated or released.
  kelMemLeak_Alloc(&pos, "f.cpp", 1);
  kelMemLeak_Free(&pos);
  kelMemLeak_AllocFailed(8, "f.cpp", 2);
  kelHost_StepFrame(10);  // host controls are not service calls
  kelHost_WorldUpdate();

  EXPECT_EQ(CallLog(),
            (std::vector<int>{KEL_CALL_CONSOLE_PRINT, KEL_CALL_GET_TIME, KEL_CALL_GET_DELTA_TIME,
                              KEL_CALL_GET_DELTA_TICKS, KEL_CALL_RAND, KEL_CALL_CREATE_ENTITY, KEL_CALL_CREATE_SHADER,
                              KEL_CALL_SET_TIME, KEL_CALL_DRAW_SPRITE, KEL_CALL_DESTROY_SHADER, KEL_CALL_DESTROY_ENTITY,
                              KEL_CALL_MEMLEAK_ALLOC, KEL_CALL_MEMLEAK_FREE, KEL_CALL_MEMLEAK_ALLOC_FAILED}));
}

TEST_F(ServiceCalls, ClearEmptiesItAndOffStopsIt) {
  kelHost_CallLogEnable(1);
  kelRandom_Rand();
  kelHost_CallLogClear();
  kelTimer_GetDeltaTicks(0);
  // Clearing leaves the log switched on, so the call after it is recorded; switching it off below
  // stops new entries but keeps this one.
  EXPECT_EQ(CallLog(), (std::vector<int>{KEL_CALL_GET_DELTA_TICKS}));
  kelHost_CallLogEnable(0);
  kelTimer_GetTime(0);
  EXPECT_EQ(CallLog(), (std::vector<int>{KEL_CALL_GET_DELTA_TICKS}));
}

// A long run with the log on keeps the latest calls, oldest first, and no more.
TEST_F(ServiceCalls, AFullLogDropsItsOldestCalls) {
  kelHost_CallLogEnable(1);
  // One short of the room: the random draw then fills the log exactly, and the time call pushes
  // out the first of these entries.
  for (int i = 0; i < KEL_HOST_CALL_LOG_KEPT - 1; ++i) kelTimer_GetDeltaTicks(0);
  kelRandom_Rand();
  kelTimer_GetTime(0);  // the first call past the room: the oldest is dropped
  const std::vector<int> first = CallLog();
  ASSERT_EQ(first.size(), static_cast<std::size_t>(KEL_HOST_CALL_LOG_KEPT));
  EXPECT_EQ(first.end()[-2], KEL_CALL_RAND);
  EXPECT_EQ(first.back(), KEL_CALL_GET_TIME);

  // Reading puts the ring in order; calls after a read go on from there.
  kelTimer_GetDeltaTime(0);
  // A second entry has been dropped by now, yet the front is still one of the many tick calls,
  // while the three newest stand at the end in call order.
  const std::vector<int> second = CallLog();
  ASSERT_EQ(second.size(), static_cast<std::size_t>(KEL_HOST_CALL_LOG_KEPT));
  EXPECT_EQ((std::vector<int>(second.end() - 3, second.end())),
            (std::vector<int>{KEL_CALL_RAND, KEL_CALL_GET_TIME, KEL_CALL_GET_DELTA_TIME}));
  EXPECT_EQ(second.front(), KEL_CALL_GET_DELTA_TICKS);
  // Clearing must also work on a log that has already wrapped: the next call has to be its only
  // entry.
  kelHost_CallLogClear();
  kelRandom_Rand();
  EXPECT_EQ(CallLog(), (std::vector<int>{KEL_CALL_RAND}));
}

TEST_F(ServiceCalls, AWorldResetEmptiesItButLeavesItOn) {
  kelHost_CallLogEnable(1);
  kelRandom_Rand();
  // The reset drops the entries but not the switch, which is why the fixture turns the log off in
  // a separate call.
  kelHost_WorldReset();
  EXPECT_EQ(kelHost_CallLog(nullptr), 0);
  kelRandom_Rand();
  EXPECT_EQ(CallLog(), (std::vector<int>{KEL_CALL_RAND}));
}

}  // namespace
