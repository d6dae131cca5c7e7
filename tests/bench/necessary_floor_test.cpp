// necessary_floor_test.cpp - the benchmark's necessary floors (bench/necessary.h) do the
// module's work: over flights from the first tick through births, the first expiries,
// the steady state and owners going away until their trails end, each floor makes the
// module's service calls in the module's order, draws the module's draw records and
// holds the module's boxes, bit for bit. A floor that drifts from the module measures
// something else, and fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "necessary.h"
#include "trail_world.h"

namespace {

using bench::TrailSetup;

enum class Layout { Module, ModuleLayout, Compact };

// Everything a flight shows, as bits: per frame the draw records, then the boxes of
// the live trails; at the end the service calls.
struct Flight {
  std::vector<uint32_t> frames;
  std::vector<int> calls;
};

void Bits(std::vector<uint32_t>& out, const D3DXVECTOR3& v) {
  out.push_back(std::bit_cast<uint32_t>(v.x));
  out.push_back(std::bit_cast<uint32_t>(v.y));
  out.push_back(std::bit_cast<uint32_t>(v.z));
}

void KeepDraws(std::vector<uint32_t>& out) {
  int count = 0;
  const kelHostDraw* draws = kelHost_DrawList(&count);
  out.push_back(static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    const kelHostDraw& d = draws[i];
    out.push_back(static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(d.shader)));
    Bits(out, d.pos);
    out.push_back(std::bit_cast<uint32_t>(d.size));
    out.push_back(d.color);
    out.push_back(std::bit_cast<uint32_t>(d.angle));
    out.push_back(d.blend);
    out.push_back(std::bit_cast<uint32_t>(d.scale));
    out.push_back(std::bit_cast<uint32_t>(d.shaderTime));
  }
}

constexpr int kTrails = 24;
constexpr int kOwnersGoAt = 25;  // frame at which every third owner goes away

// One flight of kTrails trails in the given layout: frames of the given step, owners
// flying their circles; every third owner goes away at kOwnersGoAt.
Flight Fly(Layout layout, TrailSetup setup, uint32_t ticks, int frames) {
  kelSTrailClass* cls = bench::SharedTrailClass(setup);
  kelHost_WorldReset();
  kelHost_SeedRandom(4242);
  kelHost_DrawListRecord(1);
  std::vector<kelVEntityRef*> owners;
  for (int i = 0; i < kTrails; ++i) {
    const D3DXVECTOR3 p = bench::OwnerPosition(i, 0);
    owners.push_back(kelHost_CreateFlyer(p.x, p.y, p.z));
  }
  std::unique_ptr<bench::ModuleLayoutFloor> moduleLayout;
  std::unique_ptr<bench::CompactFloor> compact;
  if (layout == Layout::Module)
    for (kelVEntityRef* owner : owners) cls->CreateFlyEffect(owner);
  if (layout == Layout::ModuleLayout) moduleLayout = std::make_unique<bench::ModuleLayoutFloor>(*cls, setup, owners);
  if (layout == Layout::Compact) compact = std::make_unique<bench::CompactFloor>(*cls, setup, owners);
  kelHost_CallLogEnable(1);
  kelHost_CallLogClear();

  Flight flight;
  for (int f = 1; f <= frames; ++f) {
    kelHost_StepFrame(ticks);
    for (int i = 0; i < kTrails; ++i) {
      const D3DXVECTOR3 p = bench::OwnerPosition(i, f);
      kelHost_MoveFlyer(owners[i], p.x, p.y, p.z);
      if (f == kOwnersGoAt && i % 3 == 0) kelHost_SetFlyerStatus(owners[i], ENTITY_STATUS_REMOVED);
    }
    if (compact) {
      compact->Update();
      compact->Render();
    } else {
      kelHost_WorldUpdate();
      kelHost_WorldRender();
    }
    KeepDraws(flight.frames);
    kelHost_DrawListClear();
    if (compact) {
      for (int i = 0; i < kTrails; ++i) {
        if (compact->Ended(i)) continue;
        Bits(flight.frames, compact->BoxCentre(i));
        Bits(flight.frames, compact->BoxExtent(i));
      }
    } else {
      for (int i = 0; const kelVEntityRef* entity = kelHost_Entity(i); ++i) {
        Bits(flight.frames, entity->pos);
        Bits(flight.frames, entity->extent);
      }
    }
  }
  const int* calls = nullptr;
  const int count = kelHost_CallLog(&calls);
  flight.calls.assign(calls, calls + count);
  kelHost_CallLogEnable(0);
  moduleLayout.reset();
  kelHost_WorldReset();
  return flight;
}

std::vector<int> WithoutTeardown(const std::vector<int>& calls) {
  std::vector<int> kept;
  for (int call : calls)
    if (call != KEL_CALL_DESTROY_ENTITY && call != KEL_CALL_MEMLEAK_FREE && call != KEL_CALL_DESTROY_SHADER)
      kept.push_back(call);
  return kept;
}

struct Case {
  const char* name;
  TrailSetup setup;
  uint32_t ticks;
  int frames;
};

// A step of 100 ticks: a birth and an expiry every frame once the rings are full; a
// step of 16: births every seventh frame, expiries between them, drifting boxes left
// as they are until the next birth or expiry.
const Case kCases[] = {
    {"defaults, 100 ticks", TrailSetup::Defaults, 100, 50},
    {"defaults, 16 ticks", TrailSetup::Defaults, 16, 160},
    {"noise and offset, 100 ticks", TrailSetup::NoiseAndOffset, 100, 50},
    {"noise and offset, 16 ticks", TrailSetup::NoiseAndOffset, 16, 160},
    {"colour and size over life, 100 ticks", TrailSetup::OverLife, 100, 50},
    {"colour and size over life, 16 ticks", TrailSetup::OverLife, 16, 160},
};

TEST(NecessaryFloor, EachLayoutDrawsBoxesAndCallsAsTheModule) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The class keeps its shaders across the flights, so every flight draws with the same handle.
    bench::SharedTrailClass(c.setup)->AddRef();
    const Flight module = Fly(Layout::Module, c.setup, c.ticks, c.frames);
    const Flight moduleLayout = Fly(Layout::ModuleLayout, c.setup, c.ticks, c.frames);
    const Flight compact = Fly(Layout::Compact, c.setup, c.ticks, c.frames);
    bench::SharedTrailClass(c.setup)->Release();

    // The flight reaches what the floors must match: full rings, expiries, trails ending.
    ASSERT_GT(module.frames.size(), static_cast<std::size_t>(kTrails * c.frames * 6));
    EXPECT_TRUE(module.frames == moduleLayout.frames) << "the module's layout drifts from the module";
    EXPECT_TRUE(module.frames == compact.frames) << "the compact layout drifts from the module";
    EXPECT_TRUE(module.calls == moduleLayout.calls);
    // A compact trail that ends has no entity and no tracked block to give back.
    EXPECT_TRUE(WithoutTeardown(module.calls) == WithoutTeardown(compact.calls));
  }
}

// The flights above do reach a full ring and trails that end.
TEST(NecessaryFloor, FlightsCoverFullRingsAndEndingTrails) {
  bench::SharedTrailClass(TrailSetup::Defaults)->AddRef();
  kelSTrailClass* cls = bench::SharedTrailClass(TrailSetup::Defaults);
  kelHost_WorldReset();
  std::vector<kelVEntityRef*> owners;
  for (int i = 0; i < kTrails; ++i) {
    const D3DXVECTOR3 p = bench::OwnerPosition(i, 0);
    owners.push_back(kelHost_CreateFlyer(p.x, p.y, p.z));
    cls->CreateFlyEffect(owners.back());
  }
  int fullest = 0, fewest = kTrails;
  for (int f = 1; f <= 50; ++f) {
    kelHost_StepFrame(100);
    for (int i = 0; i < kTrails; ++i) {
      const D3DXVECTOR3 p = bench::OwnerPosition(i, f);
      kelHost_MoveFlyer(owners[i], p.x, p.y, p.z);
      if (f == kOwnersGoAt && i % 3 == 0) kelHost_SetFlyerStatus(owners[i], ENTITY_STATUS_REMOVED);
    }
    kelHost_WorldUpdate();
    for (int i = 0; const kelVEntityRef* entity = kelHost_Entity(i); ++i)
      fullest = std::max(fullest, static_cast<const kelSTrail*>(entity->user)->numPoints);
    fewest = std::min(fewest, kelHost_EntityCount());
  }
  kelHost_WorldReset();
  bench::SharedTrailClass(TrailSetup::Defaults)->Release();
  EXPECT_EQ(fullest, 11);
  EXPECT_EQ(fewest, kTrails - kTrails / 3);
}

}  // namespace

// The placements move the trails' blocks, not what they do: every placement flies the
// same trails, one per owner in the owners' order, and the module-layout floor made
// beside them follows every owner too.
TEST(BenchPlacement, EveryPlacementFliesTheSameTrailsWithAFloorTrailPerOwner) {
  bench::SharedTrailClass(TrailSetup::Defaults)->AddRef();
  std::vector<uint32_t> flown[3];
  for (const bench::Placement placement : bench::kPlacements) {
    SCOPED_TRACE(bench::PlacementName(placement));
    auto floor = std::make_unique<bench::ModuleLayoutFloor>(*bench::SharedTrailClass(TrailSetup::Defaults),
                                                            TrailSetup::Defaults, 1);
    {
      bench::TrailWorld world(kTrails, TrailSetup::Defaults, placement,
                              {[&](kelVEntityRef* owner) { floor->Follow(owner); }});
      ASSERT_EQ(world.Trails().size(), static_cast<std::size_t>(kTrails));
      ASSERT_EQ(floor->Trails().size(), static_cast<std::size_t>(kTrails));
      for (int i = 0; i < kTrails; ++i) {
        EXPECT_EQ(world.Trails()[i]->owner, world.Owners()[i]);
        EXPECT_EQ(floor->Trails()[i]->owner, world.Owners()[i]);
      }
      std::vector<uint32_t>& out = flown[static_cast<int>(placement)];
      for (int f = 0; f < 3; ++f) {
        world.StepClockAndOwners();
        kelHost_WorldUpdate();
        kelHost_WorldRender();
        KeepDraws(out);
        kelHost_DrawListClear();
      }
      floor.reset();  // in world 1, before the world goes
    }
  }
  bench::SharedTrailClass(TrailSetup::Defaults)->Release();
  ASSERT_GT(flown[0].size(), static_cast<std::size_t>(3 * kTrails * 11));
  EXPECT_TRUE(flown[0] == flown[1]) << "by turns draws other sprites than owners first";
  EXPECT_TRUE(flown[0] == flown[2]) << "the aged heap draws other sprites than owners first";
}
