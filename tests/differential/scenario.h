// scenario.h - the seeded flights of the differential dump and their text.
//
// Each flight builds one trail class through the plug-in's factory, flies owners
// through the stand-in world and writes, tick by tick, everything an engine can see
// of the effect: the draws with all their arguments, the trails' own entity records,
// the console, the random draws and the service calls. Floats are written as their
// bit patterns, so two builds that compute the same results write the same bytes;
// only the sign of a NaN and the C runtimes' spellings of the infinities and NaN in
// the console, which differ between platforms by design, are written as one.
//
// The flights and their text use nothing beyond the C runtime's headers and the
// contract, so the same source builds for every platform the plug-in is built for;
// how the plug-in is loaded lives in a file of each platform's own.
#pragma once

#include <cstddef>
#include <cstdint>

class kelObjClass;

namespace kelDiff {

using Factory = kelObjClass* (*)();
// Receives the dump piece by piece, in order.
using Sink = void (*)(const char* text, std::size_t length, void* user);

struct FlightResult {
  uint64_t hash;   // 64-bit FNV-1a of the flight's text
  uint64_t lines;  // lines of text written
};

// Leaves the leak tracker's registrations (kelMemLeak_Alloc and kelMemLeak_Free) out
// of the flights' call lines from now on: the pooled build registers its slabs
// besides the trails and rings, and draws, boxes and every other call as the default
// build does, which a record without them shows.
void LeaveOutLeakCalls(bool leaveOut);

int FlightCount();
const char* FlightName(int index);
// Runs one flight from a clean world and writes its text through sink (which may be null).
FlightResult RunFlight(int index, Factory factory, Sink sink, void* user);

}  // namespace kelDiff
