// engine_heap_host.cpp - an engine with a heap of its own, as one built against
// another C runtime (ucrt, /MT) or with its own allocator has: every global new and
// delete of this program goes to a private heap (HeapCreate), counted. Compiled as
// Visual C++ compiles an engine (clang-cl, the installed headers only) and linked
// against fly_spritetrail.lib. It adds parameters it made with new, one of a class
// of its own among them, deletes a parameter itself, and deletes the class: the
// parameters must come from and go back to the module's heap, so the engine's heap
// ends with no block left and is never handed a block it did not give. test_windows.sh
// also runs it with Wine's heap warnings on and fails on any.
// Prints each failed check and "engine_heap_host: N passed, M failed"; exit status 1 on any.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "check_runner.h"
#include "kelHost.h"
#include "kelVObjClass.h"

const char* const kCheckProgram = "engine_heap_host.cpp";

namespace {

HANDLE engineHeap = nullptr;
int engineBlocks = 0;  // live blocks of the engine's heap
int foreignFrees = 0;  // deletes of a block the engine's heap did not give

void* EngineAlloc(std::size_t bytes) {
  if (engineHeap == nullptr) engineHeap = HeapCreate(0, 0, 0);
  void* block = engineHeap != nullptr ? HeapAlloc(engineHeap, 0, bytes != 0 ? bytes : 1) : nullptr;
  if (block != nullptr) ++engineBlocks;
  return block;
}

void EngineFree(void* block) {
  if (block == nullptr) return;
  if (engineHeap != nullptr && HeapFree(engineHeap, 0, block))
    --engineBlocks;
  else
    ++foreignFrees;
}

}  // namespace

void* operator new(std::size_t bytes) {
  void* block = EngineAlloc(bytes);
  if (block == nullptr) std::abort();
  return block;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return EngineAlloc(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return EngineAlloc(bytes); }
void operator delete(void* block) noexcept { EngineFree(block); }
void operator delete[](void* block) noexcept { EngineFree(block); }
void operator delete(void* block, std::size_t) noexcept { EngineFree(block); }
void operator delete[](void* block, std::size_t) noexcept { EngineFree(block); }

namespace {

// An engine's own kind of parameter, deleted by the class through its virtual destructor.
class EngineParam : public kelParam {
 public:
  EngineParam(const char* name, int32_t* value, int* deaths)
      : kelParam(name, value, KEL_NO_CONVERTER), deaths_(deaths) {}
  ~EngineParam() override { ++*deaths_; }

 private:
  int* deaths_;
};

void KEL_CDECL CountLine(const char* text, void* lines) {
  if (std::strchr(text, ':') != nullptr) ++*static_cast<int*>(lines);
}

}  // namespace

int main() {
  kelHost_WorldReset();
  kelHost_LeakReset();
  kelHost_ConsoleCapture(1);
  // The engine's heap is in use before the module is asked for anything (a call, not
  // a new-expression, which the compiler may leave out).
  void* const engineOwn = ::operator new(16);
  CHECK(engineBlocks == 1);

  kelObjClass* const objClass = CreateObjClass();
  CHECK(objClass != nullptr);
  if (objClass == nullptr) return 1;
  objClass->Setup("Trailflyeffect", "engine_heap_host.par", "fly_spritetrail", nullptr);
  CHECK(objClass->Create() == 0);

  int32_t extra = 7;
  kelParam* const param = new kelParam("engine_extra", &extra, KEL_NO_CONVERTER);
  CHECK(param != nullptr);
  CHECK(engineBlocks == 1);  // the parameter is the module's block, not the engine's
  objClass->AddParam(param);
  CHECK(objClass->GetParam("engine_extra") == param);
  char text[KEL_PATH_SIZE] = {};
  param->GetValueText(text);
  CHECK(std::strcmp(text, "7") == 0);

  int deaths = 0;
  objClass->AddParam(new EngineParam("engine_own_kind", &extra, &deaths));
  CHECK(engineBlocks == 1);

  // A parameter the engine makes and deletes itself never reaches the class.
  delete new kelParam("engine_scratch", &extra, KEL_NO_CONVERTER);
  CHECK(engineBlocks == 1 && foreignFrees == 0);

  // The leak report without a FILE* of the engine DLLs' runtime: a line per live block.
  int lines = 0;
  const int live = kelHost_LeakReportLines(CountLine, &lines);
  CHECK(live == kelHost_LiveBlocks() && live > 0 && lines == live);

  delete objClass;
  CHECK(deaths == 1);
  CHECK(foreignFrees == 0);  // the module handed the engine's heap nothing
  ::operator delete(engineOwn);
  CHECK(engineBlocks == 0);
  CHECK(kelHost_LiveBlocks() == 0);
  CHECK(kelHost_LeakReportLines(nullptr, nullptr) == 0);
  std::printf("engine_heap_host: %d blocks left on the engine's heap, %d foreign frees: %d passed, %d failed\n",
              engineBlocks, foreignFrees, passed, failed);
  return failed == 0 ? 0 : 1;
}
