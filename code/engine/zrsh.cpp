// zrsh.cpp - the shader service: a registry of named shaders, the shader time, and
// the draw list that records every sprite drawn.
//
// A handle is the address of the record of its name. Every distinct name, folded to
// lower case, has one record; a name the host never registered gets a record too,
// marked unknown, so that every load yields a handle that names what was asked for.
// Records live until the next registry reset.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine_internal.h"
#include "kelHost.h"

namespace {

struct ShaderRecord {
  std::string name;
  bool known = false;
  int loaded = 0;  // loads of this record not yet destroyed
};

struct ShaderRegistry {
  std::vector<std::unique_ptr<ShaderRecord>> records;
  std::unordered_map<std::string, ShaderRecord*> byName;  // folded name -> record
  std::unordered_set<const void*> handles;
  std::vector<std::string> loadNames;  // every load's name as asked, in order
  int loaded = 0;
};
ShaderRegistry registry;

std::string Folded(const char* name) {
  std::string folded = name != nullptr ? name : "";
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

ShaderRecord* FindOrAdd(const char* name) {
  std::string key = Folded(name);
  auto where = registry.byName.find(key);
  if (where != registry.byName.end()) return where->second;
  registry.records.push_back(std::make_unique<ShaderRecord>());
  ShaderRecord* record = registry.records.back().get();
  record->name = name != nullptr ? name : "";
  registry.byName.emplace(std::move(key), record);
  registry.handles.insert(record);
  return record;
}

ShaderRecord* RecordOf(const void* handle) {
  if (handle == nullptr || registry.handles.count(handle) == 0) return nullptr;
  return static_cast<ShaderRecord*>(const_cast<void*>(handle));
}

}  // namespace

// ---- Loading and releasing ----

int kelVShader_CreateShader(const char* name, int, kelVShaderType, void** slot, int) {
  kelLogCall(KEL_CALL_CREATE_SHADER);
  ShaderRecord* record = FindOrAdd(name);
  registry.loadNames.emplace_back(name != nullptr ? name : "");
  ++record->loaded;
  ++registry.loaded;
  if (slot != nullptr) *slot = record;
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
int kelHost_ShaderLoads(void) { return static_cast<int>(registry.loadNames.size()); }

const char* kelHost_ShaderLoadName(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= registry.loadNames.size()) return nullptr;
  return registry.loadNames[static_cast<std::size_t>(index)].c_str();
}

void kelHost_ShaderReset(void) { registry = ShaderRegistry{}; }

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
