// zrsh.cpp - the shader service: a registry of named shaders, the shader time, and
// the draw list that records every sprite drawn.
//
// Every distinct name, folded to lower case, has one record; a name the host never
// registered gets a record too, marked unknown, so that every load yields a handle
// that names what was asked for. A registered name's record lives until the next
// registry reset. An unknown name's record, once no load holds it, waits among the
// latest KEL_HOST_SHADER_RELEASED_KEPT released names (a sequence released and loaded
// again gets its handles back) and is forgotten when pushed out, so the registry
// holds no more than what the host registered, what is loaded at once and that many
// more, however many names are ever asked for. The names of the latest loads are kept
// in a ring of fixed size for the same reason.
//
// A handle is a number the service never gives twice, dressed as a pointer: records
// come and go, and a handle kept past its record's end must answer "not ours" rather
// than name whichever record took its place. The numbers are odd, which the address
// of no aligned object is, so a slot pointing at the host's own data is never taken
// for one of ours.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine_internal.h"
#include "kelHost.h"

namespace {

struct ShaderRecord {
  std::string name;
  const void* handle = nullptr;
  bool known = false;
  bool waiting = false;  // among the released names
  int loaded = 0;        // loads of this record not yet destroyed
};

// The names of the latest loads, oldest overwritten first; each slot's string keeps
// its room, so once the ring is full a load of a name no longer than the one it
// replaces allocates nothing.
struct LoadNames {
  std::array<std::string, KEL_HOST_SHADER_LOAD_NAMES_KEPT> names;
  uint64_t count = 0;  // loads since the reset

  void Add(const char* name) { names[count++ % names.size()].assign(name != nullptr ? name : ""); }
  const char* At(uint64_t index) const {
    if (index >= count || count - index > names.size()) return nullptr;
    return names[index % names.size()].c_str();
  }
};

using NameMap = std::unordered_map<std::string, std::unique_ptr<ShaderRecord>>;  // folded name -> record
using HandleMap = std::unordered_map<const void*, ShaderRecord*>;

// A forgotten record with its two map entries, kept to be the next new name's, so a
// long run of names loaded once each does not allocate for every one.
struct SpareRecord {
  NameMap::node_type byName;
  HandleMap::node_type byHandle;
};
constexpr std::size_t kSparesKept = 2048;

struct ShaderRegistry {
  NameMap byName;
  HandleMap byHandle;
  std::vector<SpareRecord> spares;
  std::unique_ptr<LoadNames> loadNames = std::make_unique<LoadNames>();
  std::vector<ShaderRecord*> released = std::vector<ShaderRecord*>(KEL_HOST_SHADER_RELEASED_KEPT);  // a ring
  std::size_t nextReleased = 0;
  std::size_t releasedFilled = 0;  // slots of the ring used since the reset
  int loaded = 0;
};
ShaderRegistry registry;

// Counts on across resets, so no reset makes an old handle ours again.
uintptr_t lastHandle = 1;

const void* NewHandle() {
  lastHandle += 2;
  return reinterpret_cast<const void*>(lastHandle);
}

std::string Folded(const char* name) {
  std::string folded = name != nullptr ? name : "";
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

SpareRecord NewRecord() {
  if (registry.spares.empty()) {
    SpareRecord fresh;
    NameMap one;
    one.emplace(std::string(), std::make_unique<ShaderRecord>());
    fresh.byName = one.extract(one.begin());
    HandleMap other;
    other.emplace(nullptr, nullptr);
    fresh.byHandle = other.extract(other.begin());
    return fresh;
  }
  SpareRecord spare = std::move(registry.spares.back());
  registry.spares.pop_back();
  return spare;
}

ShaderRecord* FindOrAdd(const char* name) {
  std::string key = Folded(name);
  auto where = registry.byName.find(key);
  if (where != registry.byName.end()) return where->second.get();
  SpareRecord nodes = NewRecord();
  ShaderRecord* const record = nodes.byName.mapped().get();
  *record = ShaderRecord{};
  record->name = name != nullptr ? name : "";
  record->handle = NewHandle();
  nodes.byName.key() = std::move(key);
  nodes.byHandle.key() = record->handle;
  nodes.byHandle.mapped() = record;
  registry.byName.insert(std::move(nodes.byName));
  registry.byHandle.insert(std::move(nodes.byHandle));
  return record;
}

// An unknown name pushed out of the released names is forgotten, its handle with it,
// unless a load holds it again; it waits anew at its next release.
void PushedOut(ShaderRecord* record) {
  record->waiting = false;
  if (record->known || record->loaded > 0) return;
  SpareRecord nodes{registry.byName.extract(Folded(record->name.c_str())), registry.byHandle.extract(record->handle)};
  if (registry.spares.size() < kSparesKept) registry.spares.push_back(std::move(nodes));
}

void Released(ShaderRecord* record) {
  if (record->known || record->loaded > 0 || record->waiting) return;
  record->waiting = true;
  ShaderRecord*& slot = registry.released[registry.nextReleased];
  registry.releasedFilled = std::max(registry.releasedFilled, registry.nextReleased + 1);
  registry.nextReleased = (registry.nextReleased + 1) % registry.released.size();
  ShaderRecord* const oldest = slot;
  slot = record;
  if (oldest != nullptr) PushedOut(oldest);
}

ShaderRecord* RecordOf(const void* handle) {
  const auto where = registry.byHandle.find(handle);
  return where != registry.byHandle.end() ? where->second : nullptr;
}

}  // namespace

// ---- Loading and releasing ----

int kelVShader_CreateShader(const char* name, int, kelVShaderType, void** slot, int) {
  kelLogCall(KEL_CALL_CREATE_SHADER);
  ShaderRecord* record = FindOrAdd(name);
  registry.loadNames->Add(name);
  ++record->loaded;
  ++registry.loaded;
  if (slot != nullptr) *slot = const_cast<void*>(record->handle);
  return record->known ? 1 : 0;
}

// A slot that holds no handle of ours is left as it is; a handle of ours is taken
// back and its slot cleared, so a second destroy of the same slot does nothing.
int kelVShader_DestroyShader(void** slot) {
  kelLogCall(KEL_CALL_DESTROY_SHADER);
  if (slot == nullptr) return 0;
  ShaderRecord* record = RecordOf(*slot);
  if (record == nullptr) return 0;
  if (record->loaded > 0) {
    --record->loaded;
    --registry.loaded;
  }
  *slot = nullptr;
  Released(record);
  return 1;
}

void kelHost_RegisterShader(const char* name) { FindOrAdd(name)->known = true; }

const char* kelHost_ShaderName(const void* handle) {
  const ShaderRecord* record = RecordOf(handle);
  return record != nullptr ? record->name.c_str() : nullptr;
}

int kelHost_ShaderKnown(const void* handle) {
  const ShaderRecord* record = RecordOf(handle);
  return record != nullptr && record->known ? 1 : 0;
}

int kelHost_ShadersLoaded(void) { return registry.loaded; }
int kelHost_ShaderRecords(void) { return static_cast<int>(registry.byName.size()); }

int kelHost_ShaderLoads(void) { return static_cast<int>(std::min<uint64_t>(registry.loadNames->count, INT_MAX)); }

const char* kelHost_ShaderLoadName(int index) {
  if (index < 0) return nullptr;
  return registry.loadNames->At(static_cast<uint64_t>(index));
}

// The load-name ring is kept, room and all: a host that resets before every run
// pays for it once.
void kelHost_ShaderReset(void) {
  // Records become spares, as many as are kept; each gets a new handle when reused.
  while (!registry.byName.empty() && registry.spares.size() < kSparesKept) {
    ShaderRecord* const record = registry.byName.begin()->second.get();
    registry.spares.push_back(
        {registry.byName.extract(registry.byName.begin()), registry.byHandle.extract(record->handle)});
  }
  registry.byName.clear();
  registry.byHandle.clear();
  std::fill_n(registry.released.begin(), registry.releasedFilled, nullptr);
  registry.releasedFilled = 0;
  registry.nextReleased = 0;
  registry.loadNames->count = 0;
  registry.loaded = 0;
}

// ---- Drawing ----
// The draw list keeps its room across clears, and starts with room for a large
// frame (benchmarks draw over 100,000 sprites a frame), so recording a frame does
// not allocate. The room is one block whose records are left uninitialised, so
// pages of it that no frame reaches are never touched; the records before next
// are drawn.

namespace {

constexpr float kNoShaderTime = -1.0f;
constexpr std::size_t kFrameOfDraws = std::size_t{1} << 17;

struct DrawList {
  std::unique_ptr<kelHostDraw[]> draws{new kelHostDraw[kFrameOfDraws]};
  kelHostDraw* next = draws.get();
  // The end of the room while recording, next itself while not: the common case
  // then asks one question of the list.
  kelHostDraw* limit = draws.get() + kFrameOfDraws;
  std::size_t room = kFrameOfDraws;
  bool recording = true;
  float shaderTime = kNoShaderTime;

  std::size_t Count() const { return static_cast<std::size_t>(next - draws.get()); }
  void SetLimit() { limit = recording ? draws.get() + room : next; }
};
DrawList drawList;

inline void Record(void* shader, const D3DXVECTOR3& at, float size, uint32_t color, float angle, uint8_t blend,
                   float scale) {
  kelHostDraw& draw = *drawList.next++;
  draw.shader = shader;
  draw.pos = at;
  draw.size = size;
  draw.color = color;
  draw.angle = angle;
  draw.blend = blend;
  draw.scale = scale;
  draw.shaderTime = drawList.shaderTime;
}

// Everything but the common case: the call log on, recording off, no position, or a
// frame larger than any before, which doubles the room.
[[gnu::noinline]] int DrawSpriteInFull(void* shader, const D3DXVECTOR3* pos, float size, uint32_t color, float angle,
                                       uint8_t blend, float scale) {
  kelLogCall(KEL_CALL_DRAW_SPRITE);
  if (!drawList.recording) return 1;
  if (drawList.next == drawList.draws.get() + drawList.room) {
    const std::size_t count = drawList.Count();
    const std::size_t room = drawList.room * 2;
    std::unique_ptr<kelHostDraw[]> draws(new kelHostDraw[room]);
    std::copy(drawList.draws.get(), drawList.next, draws.get());
    drawList.draws = std::move(draws);
    drawList.next = drawList.draws.get() + count;
    drawList.room = room;
    drawList.SetLimit();
  }
  Record(shader, pos != nullptr ? *pos : D3DXVECTOR3{0.0f, 0.0f, 0.0f}, size, color, angle, blend, scale);
  return 1;
}

}  // namespace

void kelVShader_SetTime(float time) {
  kelLogCall(KEL_CALL_SET_TIME);
  drawList.shaderTime = time;
}

// The common case makes no call, so it needs no frame: a few tests and the stores.
int kelVShader_DrawSprite(void* shader, const D3DXVECTOR3* pos, float size, uint32_t color, float angle, uint8_t blend,
                          float scale) {
  if (kelInternal_callLogOn || pos == nullptr || drawList.next == drawList.limit) [[unlikely]]
    return DrawSpriteInFull(shader, pos, size, color, angle, blend, scale);
  Record(shader, *pos, size, color, angle, blend, scale);
  return 1;
}

void kelHost_DrawListRecord(int on) {
  drawList.recording = on != 0;
  drawList.SetLimit();
}

const kelHostDraw* kelHost_DrawList(int* count) {
  if (count != nullptr) *count = static_cast<int>(drawList.Count());
  return drawList.draws.get();
}

void kelHost_DrawListClear(void) {
  drawList.next = drawList.draws.get();
  drawList.SetLimit();
}

void kelInternal_ShaderFrameReset(void) {
  kelHost_DrawListClear();
  drawList.shaderTime = kNoShaderTime;
}
