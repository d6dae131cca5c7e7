// zrWorld.cpp - the world: entities with callbacks, updated and rendered in creation
// order, destroyed at once or after the pass, and the host's flying entities.
//
// The records lie in arrays, as an engine keeps its entities: chunks of 512 records
// side by side, each chunk one heap block that never moves, so a record's address
// stays put for its whole life and a pass walks records that lie together however
// aged the heap is. A destroyed record's slot is handed out again, the most recently
// freed first, and until then AddressSanitizer sees it as freed memory (poisoned),
// as it saw a freed block when each record was a block of its own. The world keeps
// the records in a vector of pointers in creation order. A destroyed entity leaves a null hole there; holes
// are squeezed out after each pass (never during one, so a pass can walk the vector
// by index while callbacks create and destroy entities).
#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "engine_internal.h"
#include "kelHost.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEL_WORLD_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KEL_WORLD_ASAN 1
#endif
#ifdef KEL_WORLD_ASAN
#include <sanitizer/asan_interface.h>
#define KEL_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define KEL_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define KEL_POISON(at, bytes) ((void)(at), (void)(bytes))
#define KEL_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace {

struct Entity {
  kelVEntityRef ref;  // first, so the record's address is the entity's
  std::size_t index;  // its place in the world's list
  bool queued;        // destroyed in deferred mode; its ENTITY_DESTROY is still to come
};
static_assert(offsetof(Entity, ref) == 0);

Entity* EntityOf(kelVEntityRef* ref) { return reinterpret_cast<Entity*>(ref); }

// The records' arrays. A free slot holds only the link to the next free one.
class EntityStore {
 public:
  static constexpr std::size_t kChunkRecords = 512;

  EntityStore() = default;
  EntityStore(const EntityStore&) = delete;
  EntityStore& operator=(const EntityStore&) = delete;
  ~EntityStore() { Release(); }

  // A value-initialised record, or null when the heap has no room for a new chunk.
  Entity* Take() {
    void* slot = freed_;
    if (slot != nullptr) {
      KEL_UNPOISON(slot, sizeof(Entity));
      freed_ = *static_cast<void**>(slot);
    } else {
      if (chunks_.empty() || used_ == kChunkRecords) {
        auto* chunk = static_cast<Slot*>(::operator new(sizeof(Slot) * kChunkRecords, std::nothrow));
        if (chunk == nullptr) return nullptr;
        chunks_.push_back(chunk);
        KEL_POISON(chunk, sizeof(Slot) * kChunkRecords);
        used_ = 0;
      }
      slot = &chunks_.back()[used_++];
      KEL_UNPOISON(slot, sizeof(Entity));
    }
    return new (slot) Entity{};
  }

  void Give(Entity* entity) {
    entity->~Entity();
    *reinterpret_cast<void**>(entity) = freed_;
    freed_ = entity;
    KEL_POISON(entity, sizeof(Entity));
  }

  // Every record gone: the chunks go back to the heap, so a reset world starts afresh.
  void Release() {
    for (Slot* chunk : chunks_) {
      KEL_UNPOISON(chunk, sizeof(Slot) * kChunkRecords);
      ::operator delete(chunk);
    }
    chunks_.clear();
    freed_ = nullptr;
    used_ = 0;
  }

 private:
  union Slot {
    Entity entity;
    void* next;
  };
  static_assert(sizeof(Slot) == sizeof(Entity));
  std::vector<Slot*> chunks_;
  std::size_t used_ = 0;
  void* freed_ = nullptr;
};

struct World {
  // A host that ends without a reset leaves records behind; they go quietly with their
  // chunks, since the module that owns their callbacks may be gone by then.
  std::vector<Entity*> list;  // creation order; null where one was destroyed
  EntityStore store;
  std::unordered_set<const void*> known;  // every record not yet freed
  std::vector<Entity*> queue;             // deferred destroys, in the order asked
  std::size_t holes = 0;
  int live = 0;       // in the list and not queued
  int passDepth = 0;  // inside an update, a render or a reset
  int destroyMode = KEL_DESTROY_IMMEDIATE;
  int failNext = 0;
  uint64_t created = 0;
};
// A host may keep more than one world (a benchmark runs its floors' trails and records
// beside the module's, in the same frames): the module's calls and the passes reach the
// selected one.
World worlds[KEL_HOST_WORLDS];
World* world = &worlds[0];

void Compact() {
  if (world->holes == 0 || world->passDepth > 0) return;
  std::size_t kept = 0;
  for (Entity* entity : world->list) {
    if (entity == nullptr) continue;
    entity->index = kept;
    world->list[kept++] = entity;
  }
  world->list.resize(kept);
  world->holes = 0;
}

// The record leaves the world first, so that nothing its callback does can reach it
// again; then the callback hears ENTITY_DESTROY; then the record is freed.
void Finish(Entity* entity) {
  world->known.erase(entity);
  world->list[entity->index] = nullptr;
  ++world->holes;
  if (kelVEntityProc proc = entity->ref.proc) proc(&entity->ref, 0, ENTITY_DESTROY);
  world->store.Give(entity);
}

void DestroyNow(Entity* entity) {
  --world->live;
  Finish(entity);
}

void Queue(Entity* entity) {
  entity->queued = true;
  --world->live;
  world->queue.push_back(entity);
}

// Callbacks may queue more destroys while the queue is being worked off.
void FinishQueued() {
  for (std::size_t i = 0; i < world->queue.size(); ++i) Finish(world->queue[i]);
  world->queue.clear();
}

void Send(int code) {
  const std::size_t count = world->list.size();  // entities created from here on wait for the next pass
  for (std::size_t i = 0; i < count; ++i) {
    Entity* entity = world->list[i];
    if (entity == nullptr || entity->queued) continue;
    if (kelVEntityProc proc = entity->ref.proc) proc(&entity->ref, 0, code);
  }
}

}  // namespace

// ---- Module side ----

kelVEntityRef* kelVWorld_CreateEntity(uint32_t, int32_t, uint32_t) {
  kelLogCall(KEL_CALL_CREATE_ENTITY);
  if (world->failNext > 0) {
    --world->failNext;
    return nullptr;
  }
  Entity* entity = world->store.Take();
  if (entity == nullptr) return nullptr;
  entity->index = world->list.size();
  world->list.push_back(entity);
  world->known.insert(entity);
  ++world->live;
  ++world->created;
  return &entity->ref;
}

// A record the world does not know, or one already on its way out, is ignored.
void kelVWorld_DestroyEntity(kelVEntityRef* ref) {
  kelLogCall(KEL_CALL_DESTROY_ENTITY);
  if (ref == nullptr || world->known.count(ref) == 0) return;
  Entity* entity = EntityOf(ref);
  if (entity->queued) return;
  if (world->destroyMode == KEL_DESTROY_DEFERRED) {
    Queue(entity);
    return;
  }
  DestroyNow(entity);
  if (world->holes * 2 > world->list.size()) Compact();
}

// ---- Passes ----
// A pass asked for from inside a callback is refused: the outer pass is still walking.

void kelHost_WorldUpdate(void) {
  if (world->passDepth > 0) return;
  ++world->passDepth;
  Send(ENTITY_UPDATE);
  FinishQueued();
  --world->passDepth;
  Compact();
}

void kelHost_WorldRender(void) {
  if (world->passDepth > 0) return;
  ++world->passDepth;
  Send(ENTITY_RENDER);
  --world->passDepth;
  Compact();
}

// Refused from inside a pass, whose walk would lose its world, and for an index out of range.
void kelHost_WorldSelect(int index) {
  if (index < 0 || index >= KEL_HOST_WORLDS || world->passDepth > 0) return;
  world = &worlds[index];
}

void kelHost_SetDestroyMode(int mode) {
  world->destroyMode = mode == KEL_DESTROY_DEFERRED ? KEL_DESTROY_DEFERRED : KEL_DESTROY_IMMEDIATE;
}

// An entity waiting for its deferred ENTITY_DESTROY no longer counts as live.
int kelHost_EntityCount(void) { return world->live; }

kelVEntityRef* kelHost_Entity(int index) {
  if (index < 0 || index >= world->live) return nullptr;
  Compact();
  if (world->holes == 0 && world->queue.empty()) return &world->list[static_cast<std::size_t>(index)]->ref;
  int seen = 0;
  for (Entity* entity : world->list) {  // inside a pass: holes and queued entities are skipped, not counted
    if (entity == nullptr || entity->queued) continue;
    if (seen++ == index) return &entity->ref;
  }
  return nullptr;
}

uint64_t kelHost_EntitiesCreated(void) { return world->created; }
void kelHost_FailNextEntity(int count) { world->failNext = count > 0 ? count : 0; }

// ---- Flying entities ----
// Host-owned records in a deque, which never moves what it holds.

namespace {

struct Flyers {
  std::deque<kelVEntityRef> records;
  std::unordered_set<const void*> known;
  uint32_t lastSerial = 0;
};
Flyers flyers;

uint32_t NextSerial() {
  if (++flyers.lastSerial == 0) ++flyers.lastSerial;  // 0 means "no live entity"
  return flyers.lastSerial;
}

kelVEntityRef* FlyerOf(kelVEntityRef* flyer) { return flyers.known.count(flyer) != 0 ? flyer : nullptr; }

}  // namespace

kelVEntityRef* kelHost_CreateFlyer(float x, float y, float z) {
  kelVEntityRef& flyer = flyers.records.emplace_back();
  flyer.pos = {x, y, z};
  flyer.serial = NextSerial();
  flyers.known.insert(&flyer);
  return &flyer;
}

void kelHost_MoveFlyer(kelVEntityRef* flyer, float x, float y, float z) {
  if (kelVEntityRef* record = FlyerOf(flyer)) record->pos = {x, y, z};
}

void kelHost_SetFlyerStatus(kelVEntityRef* flyer, uint32_t status) {
  if (kelVEntityRef* record = FlyerOf(flyer)) record->status = status;
}

void kelHost_ReuseFlyer(kelVEntityRef* flyer) {
  if (kelVEntityRef* record = FlyerOf(flyer)) record->serial = NextSerial();
}

// ---- Reset ----
// Deferred destroys go first, in their order, then every other entity in creation
// order; entities that callbacks create on the way are destroyed too.

namespace {

void DestroyAllEntities() {
  ++world->passDepth;
  FinishQueued();
  for (std::size_t i = 0; i < world->list.size(); ++i) {
    Entity* entity = world->list[i];
    if (entity == nullptr || entity->queued) continue;
    DestroyNow(entity);
    FinishQueued();
  }
  FinishQueued();
  --world->passDepth;
  world->list.clear();
  world->holes = 0;
  world->store.Release();
}

}  // namespace

// Refused from inside a pass, whose walk would lose its list.
void kelHost_WorldReset(void) {
  for (const World& w : worlds)
    if (w.passDepth > 0) return;
  for (World& w : worlds) {
    world = &w;
    DestroyAllEntities();
    world->live = 0;
    world->created = 0;
  }
  world = &worlds[0];
  flyers = Flyers{};
  kelInternal_KernelReset();
  kelInternal_ShaderFrameReset();
}
