// trail_pool.h - the pooled build's allocation of trails (cmake -DKEL_POOLED_TRAILS=ON).
//
// An engine with many trails pays for one tracked block per trail and one per ring
// wherever the heap happens to have room: after an hour of play a game's heap puts
// them far apart, and a frame waits on memory for most of its time. The pool carves
// trails and their rings from slabs instead, each slab one TrackedAlloc block: a
// slot is a trail object with its ring right behind it, slot after slot in slab
// order, so the frame walks its trails through neighbouring memory.
//
// The leak tracker still sees every trail and every ring: each is registered with
// kelMemLeak_Alloc under the file and line that asked for it, as the tracked
// allocation registers its own blocks, and unregistered with kelMemLeak_Free when
// it goes. A slab goes back through TrackedFree once its last slot is given back.
#pragma once

#include <cstddef>
#include <cstdint>

struct kelSTrailPoint;

namespace kelTrailPool {

// The ring the next trail will ask for, so that its slot has the room behind it.
void ExpectRing(int32_t records);
// A zero-filled block for a trail object of `bytes`, registered under file and line;
// null (reported to the leak tracker) when no slab can be had.
void* TakeTrail(std::size_t bytes, const char* file, int line);
// The ring of a trail from TakeTrail, zero-filled and registered under file and line:
// right behind the trail when its slot has the room, else a tracked block of its own.
kelSTrailPoint* TakeRing(const void* trail, int32_t records, const char* file, int line);
// Unregisters the ring (and gives back its block if it had one of its own).
void GiveRing(const void* trail, kelSTrailPoint* ring);
// Unregisters the trail and gives its slot back; the last slot of a slab frees the slab.
void GiveTrail(void* trail);

}  // namespace kelTrailPool
