// zrKernel.cpp - the kernel: console, timer, random numbers, and the call log that
// all four engine libraries write to.
#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine_internal.h"
#include "kelHost.h"

// ---- Call log ----

int kelInternal_callLogOn = 0;

namespace {

// Once full, the log is a ring: the next call overwrites the oldest, and a read puts
// the ring back in order, so the host always sees one array oldest first.
struct CallLog {
  std::vector<int> calls;
  std::size_t oldest = 0;  // where the oldest call stands once the ring is full

  void Append(int code) {
    if (calls.size() < static_cast<std::size_t>(KEL_HOST_CALL_LOG_KEPT)) {
      calls.push_back(code);
      return;
    }
    calls[oldest] = code;
    oldest = oldest + 1 == calls.size() ? 0 : oldest + 1;
  }
  const int* InOrder() {
    std::rotate(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(oldest), calls.end());
    oldest = 0;
    return calls.data();
  }
  void Clear() {
    calls.clear();
    oldest = 0;
  }
};
CallLog callLog;

}  // namespace

void kelInternal_AppendCall(int code) { callLog.Append(code); }

// ---- Console ----
// Output goes to every destination the host has set up: the capture buffer, the
// sink, or, when neither is set, stdout.

namespace {

struct Console {
  bool capture = false;
  std::string captured;
  kelHostConsoleSink sink = nullptr;
  void* sinkUser = nullptr;
};
Console console;

void Emit(const char* text, std::size_t length) {
  if (console.capture) console.captured.append(text, length);
  if (console.sink != nullptr) console.sink(text, console.sinkUser);
  if (!console.capture && console.sink == nullptr) std::fwrite(text, 1, length, stdout);
}

}  // namespace

int kelConsole_Print(const char* format, ...) {
  kelLogCall(KEL_CALL_CONSOLE_PRINT);
  if (format == nullptr) return 0;

  char small[512];
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return length;
  }
  const auto size = static_cast<std::size_t>(length);
  if (size < sizeof small) {
    Emit(small, size);
  } else {
    // Longer texts are formatted a second time into a buffer of their exact size.
    std::unique_ptr<char[]> big(new char[size + 1]);
    std::vsnprintf(big.get(), size + 1, format, again);
    Emit(big.get(), size);
  }
  va_end(again);
  return length;
}

void kelHost_ConsoleCapture(int on) { console.capture = on != 0; }
const char* kelHost_ConsoleText(void) { return console.captured.c_str(); }
void kelHost_ConsoleClear(void) { console.captured.clear(); }
void kelHost_ConsoleSetSink(kelHostConsoleSink sink, void* user) {
  console.sink = sink;
  console.sinkUser = sink != nullptr ? user : nullptr;
}

// ---- Timer ----
// The clock is kept in double so that many small frame steps do not drift.

namespace {

struct Timer {
  uint32_t deltaTicks = 0;
  float deltaSeconds = 0.0f;
  double seconds = 0.0;
  uint64_t totalTicks = 0;
};
Timer timer;

}  // namespace

float kelTimer_GetTime(int) {
  kelLogCall(KEL_CALL_GET_TIME);
  return static_cast<float>(timer.seconds);
}

float kelTimer_GetDeltaTime(int) {
  kelLogCall(KEL_CALL_GET_DELTA_TIME);
  return timer.deltaSeconds;
}

uint32_t kelTimer_GetDeltaTicks(int) {
  kelLogCall(KEL_CALL_GET_DELTA_TICKS);
  return timer.deltaTicks;
}

void kelHost_SetFrame(uint32_t deltaTicks, float deltaSeconds) {
  timer.deltaTicks = deltaTicks;
  timer.deltaSeconds = deltaSeconds;
}

void kelHost_SetTime(float seconds) { timer.seconds = seconds; }

void kelHost_StepFrame(uint32_t ticks) {
  timer.deltaTicks = ticks;
  timer.deltaSeconds = static_cast<float>(ticks / 1000.0);
  timer.seconds += ticks / 1000.0;
  timer.totalTicks += ticks;
}

uint64_t kelHost_TotalTicks(void) { return timer.totalTicks; }

// ---- Random numbers ----
// A 32-bit linear congruential generator (the classic C library constants); each
// draw takes bits 16 to 30 of the state, which gives 0..32767. Queued values are
// served first, as given, in the order queued.

namespace {

constexpr uint32_t kDefaultSeed = 1;

struct Random {
  uint32_t state = kDefaultSeed;
  std::vector<uint32_t> queue;
  std::size_t queueNext = 0;
  uint64_t draws = 0;
};
Random generator;

uint32_t NextGenerated() {
  generator.state = generator.state * 1103515245u + 12345u;
  return (generator.state >> 16) & 0x7FFFu;
}

uint32_t NextQueued() {
  const uint32_t value = generator.queue[generator.queueNext++];
  if (generator.queueNext == generator.queue.size()) {
    generator.queue.clear();
    generator.queueNext = 0;
  }
  return value;
}

// The queue is emptied as its last value is served, so a queue that is not empty
// has a value to serve.
[[gnu::noinline]] uint32_t RandInFull() {
  kelLogCall(KEL_CALL_RAND);
  ++generator.draws;
  if (!generator.queue.empty()) return NextQueued();
  return NextGenerated();
}

}  // namespace

// The common case, the log off and nothing queued, makes no call and sets up no frame.
uint32_t kelRandom_Rand(void) {
  if (kelInternal_callLogOn || !generator.queue.empty()) [[unlikely]]
    return RandInFull();
  ++generator.draws;
  return NextGenerated();
}

void kelHost_SeedRandom(uint32_t seed) { generator.state = seed; }

void kelHost_QueueRandom(const uint32_t* values, int count) {
  if (values == nullptr || count <= 0) return;
  generator.queue.insert(generator.queue.end(), values, values + count);
}

uint64_t kelHost_RandomDraws(void) { return generator.draws; }

// ---- Call log, host side ----

void kelHost_CallLogEnable(int on) { kelInternal_callLogOn = on != 0; }

int kelHost_CallLog(const int** calls) {
  const int* const inOrder = callLog.InOrder();
  if (calls != nullptr) *calls = inOrder;
  return static_cast<int>(callLog.calls.size());
}

void kelHost_CallLogClear(void) { callLog.Clear(); }

// ---- Reset, run by the world ----
// The log is emptied but stays on or off as the host left it.

void kelInternal_KernelReset(void) {
  timer = Timer{};
  generator.state = kDefaultSeed;
  generator.queue.clear();
  generator.queueNext = 0;
  generator.draws = 0;
  callLog.Clear();
}
