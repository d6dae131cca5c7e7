// trail_pool.cpp - slabs of trail slots (trail_pool.h).
//
// Slots of one size live in slabs of their own; a size class is one ring size. A
// class keeps the slabs that still have room in a list, so a trail finds its slot
// at once: a slot given back in the newest slab with room, else the next one never
// used. A slab that fills leaves the list and comes back when a slot is given back;
// one left with no trail at all is freed, so a world torn down leaves no block.
#include "trail_pool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kelHelpers.h"
#include "trail.h"

namespace kelTrailPool {
namespace {

constexpr std::size_t kAlign = 16;
constexpr std::size_t kSlabBytes = 64 * 1024;  // the slots of a slab, about; one slot at least
constexpr int kClasses = 16;                   // ring sizes alive at once before slots go solo

constexpr std::size_t RoundUp(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

struct SizeClass;

// At the start of each slab, then the slots.
struct alignas(kAlign) Slab {
  Slab* prev;
  Slab* next;
  SizeClass* sizeClass;  // null for a slab of one slot outside every class
  void* givenBack;       // slots given back, linked through their first word
  uint32_t slotBytes;
  uint32_t slots;
  uint32_t carved;  // slots handed out at least once
  uint32_t live;
};

// Before each trail: its slab and the ring room behind it.
struct alignas(kAlign) SlotHeader {
  Slab* slab;
  int32_t ringRoom;  // records
};

struct SizeClass {
  int32_t ringRoom = 0;  // 0: unused
  Slab* open = nullptr;  // slabs with a slot to give
  int slabs = 0;
};

SizeClass classes[kClasses];
int32_t expectedRing = 1;

constexpr std::size_t kTrailOffset = sizeof(SlotHeader);

SlotHeader* HeaderOf(const void* trail) {
  return reinterpret_cast<SlotHeader*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(trail)) -
                                       kTrailOffset);
}
std::size_t TrailBytes() { return RoundUp(sizeof(kelSTrail)); }
kelSTrailPoint* RoomBehind(const void* trail) {
  return reinterpret_cast<kelSTrailPoint*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(trail)) +
                                           TrailBytes());
}
unsigned char* SlotAt(Slab* slab, uint32_t index) {
  return reinterpret_cast<unsigned char*>(slab) + sizeof(Slab) + std::size_t{index} * slab->slotBytes;
}

void Unlink(SizeClass& c, Slab* slab) {
  if (slab->prev != nullptr) slab->prev->next = slab->next;
  if (slab->next != nullptr) slab->next->prev = slab->prev;
  if (c.open == slab) c.open = slab->next;
  slab->prev = slab->next = nullptr;
}

void LinkFirst(SizeClass& c, Slab* slab) {
  slab->prev = nullptr;
  slab->next = c.open;
  if (c.open != nullptr) c.open->prev = slab;
  c.open = slab;
}

bool Full(const Slab* slab) { return slab->givenBack == nullptr && slab->carved == slab->slots; }

// The class of a ring size, made on first use; null when every class is taken.
SizeClass* ClassFor(int32_t ringRoom) {
  SizeClass* unused = nullptr;
  for (SizeClass& c : classes) {
    if (c.ringRoom == ringRoom) return &c;
    if (c.ringRoom == 0 && unused == nullptr) unused = &c;
  }
  if (unused != nullptr) unused->ringRoom = ringRoom;
  return unused;
}

Slab* NewSlab(SizeClass* c, std::size_t slotBytes) {
  const std::size_t slots = c != nullptr ? std::max<std::size_t>(1, kSlabBytes / slotBytes) : 1;
  void* block = KEL_ALLOC(sizeof(Slab) + slots * slotBytes);
  if (block == nullptr) return nullptr;
  auto* slab = new (block) Slab{};
  slab->sizeClass = c;
  slab->slotBytes = static_cast<uint32_t>(slotBytes);
  slab->slots = static_cast<uint32_t>(slots);
  if (c != nullptr) {
    LinkFirst(*c, slab);
    ++c->slabs;
  }
  return slab;
}

// A slot from the slab: one given back first, else the next never used.
unsigned char* Carve(Slab* slab) {
  unsigned char* slot;
  if (slab->givenBack != nullptr) {
    slot = static_cast<unsigned char*>(slab->givenBack);
    std::memcpy(&slab->givenBack, slot, sizeof(void*));
    std::memset(slot, 0, slab->slotBytes);  // the trail and its ring start zero-filled
  } else {
    slot = SlotAt(slab, slab->carved++);  // a slab comes zero-filled
  }
  ++slab->live;
  if (slab->sizeClass != nullptr && Full(slab)) Unlink(*slab->sizeClass, slab);
  return slot;
}

}  // namespace

void ExpectRing(int32_t records) { expectedRing = std::max(records, 1); }

void* TakeTrail(std::size_t bytes, const char* file, int line) {
  if (bytes > TrailBytes()) {  // only kelSTrail itself has a slot's room
    kelMemLeak_AllocFailed(bytes, file, line);
    return nullptr;
  }
  const int32_t ringRoom = expectedRing;
  const std::size_t slotBytes = RoundUp(kTrailOffset + TrailBytes() + std::size_t(ringRoom) * sizeof(kelSTrailPoint));
  SizeClass* const c = ClassFor(ringRoom);
  Slab* slab = c != nullptr ? c->open : nullptr;
  if (slab == nullptr) slab = NewSlab(c, slotBytes);
  if (slab == nullptr) return nullptr;  // TrackedAlloc has told the leak tracker
  unsigned char* const slot = Carve(slab);
  auto* const header = reinterpret_cast<SlotHeader*>(slot);
  header->slab = slab;
  header->ringRoom = ringRoom;
  void* const trail = slot + kTrailOffset;
  kelMemLeak_Alloc(trail, file, line);
  return trail;
}

kelSTrailPoint* TakeRing(const void* trail, int32_t records, const char* file, int line) {
  if (records > HeaderOf(trail)->ringRoom)
    return static_cast<kelSTrailPoint*>(
        TrackedAllocArray(static_cast<std::size_t>(records), sizeof(kelSTrailPoint), file, line));
  kelSTrailPoint* const ring = RoomBehind(trail);
  kelMemLeak_Alloc(ring, file, line);
  return ring;
}

void GiveRing(const void* trail, kelSTrailPoint* ring) {
  if (ring != RoomBehind(trail)) {
    TrackedFree(ring);
    return;
  }
  kelMemLeak_Free(ring);
}

void GiveTrail(void* trail) {
  if (trail == nullptr) return;
  // The tracker forgets the trail before its slot can be handed out again.
  kelMemLeak_Free(trail);
  unsigned char* const slot = static_cast<unsigned char*>(trail) - kTrailOffset;
  Slab* const slab = reinterpret_cast<SlotHeader*>(slot)->slab;
  SizeClass* const c = slab->sizeClass;
  const bool wasFull = Full(slab);
  std::memcpy(slot, &slab->givenBack, sizeof(void*));
  slab->givenBack = slot;
  --slab->live;
  if (c != nullptr && wasFull) LinkFirst(*c, slab);
  if (slab->live != 0) return;
  if (c != nullptr) {
    Unlink(*c, slab);
    if (--c->slabs == 0) c->ringRoom = 0;  // the class is free for another ring size
  }
  TrackedFree(slab);
}

}  // namespace kelTrailPool
