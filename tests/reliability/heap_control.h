// heap_control.h - the ordinary heap of a test binary, counted and made to fail.
//
// A test executable that links heap_control.cpp has its global operator new and
// delete replaced by ones that go to malloc and free. Every allocation is counted;
// the non-throwing forms (the ones that may answer null, as parameter creation does)
// can be made to fail at the nth call from now. The throwing forms are counted but
// never fail: whatever fails through them would throw, and the module throws nothing.
#pragma once

#include <cstdint>

namespace heap {

struct Counts {
  uint64_t nothrowCalls;   // operator new(size, nothrow) and new[](size, nothrow)
  uint64_t throwingCalls;  // operator new(size) and new[](size)
};

Counts Snapshot();
// The nth non-throwing allocation from now answers null (1: the next one); 0: none.
void FailNothrow(uint64_t nth);

}  // namespace heap
