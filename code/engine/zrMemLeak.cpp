// zrMemLeak.cpp - the leak tracker: every block the module's tracked allocation
// registers, under the file and line that asked for it, until it is freed.
//
// The file names are the module's string literals, so only their pointers are kept.
// Block sizes come from global memory when the block is registered.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine_internal.h"
#include "kelHost.h"
#include "win32.h"  // GlobalSize of a block

namespace {

struct LiveBlock {
  const char* file;
  int line;
  std::size_t bytes;
  uint64_t order;  // registration order, for a report that reads the same every run
};

struct LeakTracker {
  std::unordered_map<const void*, LiveBlock> live;
  std::size_t liveBytes = 0;
  uint64_t registrations = 0;
  int failedAllocs = 0;
  int unknownFrees = 0;
};
LeakTracker tracker;

std::size_t SizeOf(const void* block) { return GlobalSize(GlobalHandle(block)); }

}  // namespace

// ---- Module side ----

int kelMemLeak_Alloc(void* block, const char* file, int line) {
  kelLogCall(KEL_CALL_MEMLEAK_ALLOC);
  if (block == nullptr) return 0;
  const LiveBlock entry{file, line, SizeOf(block), tracker.registrations++};
  auto [where, added] = tracker.live.try_emplace(block, entry);
  if (!added) {  // registered twice without a free: the later registration counts
    tracker.liveBytes -= where->second.bytes;
    where->second = entry;
  }
  tracker.liveBytes += entry.bytes;
  return 1;
}

int kelMemLeak_Free(void* block) {
  kelLogCall(KEL_CALL_MEMLEAK_FREE);
  if (block == nullptr) return 0;
  auto where = tracker.live.find(block);
  if (where == tracker.live.end()) {
    ++tracker.unknownFrees;
    return 0;
  }
  tracker.liveBytes -= where->second.bytes;
  tracker.live.erase(where);
  return 1;
}

int kelMemLeak_AllocFailed(std::size_t, const char*, int) {
  kelLogCall(KEL_CALL_MEMLEAK_ALLOC_FAILED);
  ++tracker.failedAllocs;
  return 1;
}

// ---- Host side ----

int kelHost_LiveBlocks(void) { return static_cast<int>(tracker.live.size()); }
std::size_t kelHost_LiveBytes(void) { return tracker.liveBytes; }
int kelHost_FailedAllocs(void) { return tracker.failedAllocs; }
int kelInternal_UnknownFrees(void) { return tracker.unknownFrees; }

namespace {

// The live entity, by its place in creation order, whose object an effect's block is:
// a trail the host never ended is still the object of its own effect entity. -1 if none.
int EffectEntityHolding(const void* block) {
  const int count = kelHost_EntityCount();
  for (int i = 0; i < count; ++i) {
    const kelVEntityRef* entity = kelHost_Entity(i);
    if (entity->user == block && (entity->flags & ENTITY_FLAGS_EFFECT) != 0 && entity->proc != nullptr) return i;
  }
  return -1;
}

}  // namespace

// One line per live block, oldest registration first; a trail left in the world says so.
int kelHost_LeakReportLines(kelHostConsoleSink line, void* user) {
  std::vector<std::pair<const void*, const LiveBlock*>> blocks;
  blocks.reserve(tracker.live.size());
  for (const auto& [block, entry] : tracker.live) blocks.emplace_back(block, &entry);
  std::sort(blocks.begin(), blocks.end(),
            [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
  if (line != nullptr) {
    for (const auto& [block, entry] : blocks) {
      std::string text = std::string(entry->file != nullptr ? entry->file : "(unknown)") + ":" +
                         std::to_string(entry->line) + " " + std::to_string(entry->bytes);
      const int entity = EffectEntityHolding(block);
      if (entity >= 0) text += " (a trail left in the world: the object of live entity " + std::to_string(entity) + ")";
      line(text.c_str(), user);
    }
  }
  return static_cast<int>(blocks.size());
}

namespace {
void KEL_CDECL WriteLeakLine(const char* text, void* stream) {
  std::fputs(text, static_cast<FILE*>(stream));
  std::fputc('\n', static_cast<FILE*>(stream));
}
}  // namespace

int kelHost_LeakReport(FILE* stream) {
  return kelHost_LeakReportLines(stream != nullptr ? WriteLeakLine : nullptr, stream);
}

void kelHost_LeakReset(void) {
  tracker.live.clear();
  tracker.liveBytes = 0;
  tracker.registrations = 0;
  tracker.failedAllocs = 0;
  tracker.unknownFrees = 0;
}
