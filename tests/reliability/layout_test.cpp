// layout_test.cpp - where the engine finds each field.
//
// The engine reads the entity record and the exported classes by offset, so their
// layout is part of the interface. On the module's home word size (4-byte pointers)
// every offset is fixed; with 8-byte pointers the entity record's moves are fixed by
// the contract and the classes keep their fields in declared order. The offsets are
// measured on real objects: a class from the factory, a trail it made, a parameter
// of its list and a record from the world.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "trail_world.h"

namespace reliability {
namespace {

constexpr bool kFourBytePointers = sizeof(void*) == 4;

template <class Object, class Field>
std::size_t OffsetOf(const Object& object, const Field& field) {
  return static_cast<std::size_t>(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&object));
}

struct Expected {
  const char* field;
  std::size_t offset;  // with 4-byte pointers
  std::size_t measured;
};

// With 4-byte pointers every offset is the engine's; with 8-byte ones the fields at
// least stand in declared order without overlapping.
void ExpectLayout(const char* type, std::initializer_list<Expected> fields, std::size_t size32, std::size_t size) {
  SCOPED_TRACE(type);
  std::size_t previous = 0;
  bool first = true;
  for (const Expected& f : fields) {
    if (kFourBytePointers) {
      EXPECT_EQ(f.measured, f.offset) << f.field;
    } else if (!first) {
      EXPECT_GT(f.measured, previous) << f.field;
    }
    previous = f.measured;
    first = false;
  }
  if (kFourBytePointers) {
    EXPECT_EQ(size, size32);
  }
}

class LayoutTest : public TrailWorldTest {};

TEST_F(LayoutTest, TheEntityRecord) {
  kelVEntityRef* record = kelVWorld_CreateEntity(0, 0, 64);
  ASSERT_NE(record, nullptr);
  const kelVEntityRef& r = *record;
  struct Row {
    const char* field;
    std::size_t at32, at64, measured;
  };
  const Row rows[] = {
      {"flags", 0, 0, OffsetOf(r, r.flags)},          {"status", 4, 4, OffsetOf(r, r.status)},
      {"pos", 8, 8, OffsetOf(r, r.pos)},              {"extent", 20, 20, OffsetOf(r, r.extent)},
      {"proc", 32, 32, OffsetOf(r, r.proc)},          {"engine36", 36, 40, OffsetOf(r, r.engine36)},
      {"user", 40, 48, OffsetOf(r, r.user)},          {"engine44", 44, 56, OffsetOf(r, r.engine44)},
      {"engine48", 48, 60, OffsetOf(r, r.engine48)},  {"serial", 52, 64, OffsetOf(r, r.serial)},
  };
  for (const Row& row : rows) EXPECT_EQ(row.measured, kFourBytePointers ? row.at32 : row.at64) << row.field;
  EXPECT_EQ(sizeof(kelVEntityRef), kFourBytePointers ? 56u : 72u);
  kelVWorld_DestroyEntity(record);
}

TEST_F(LayoutTest, TheParameterAndTheClassFamily) {
  ASSERT_NE(MakeClass(), nullptr);
  const kelSTrailClass& c = *trailClass;
  const kelParam& p = *trailClass->GetParam(0);
  ExpectLayout("kelParam",
               {{"name", 4, OffsetOf(p, p.name)},
                {"type", 68, OffsetOf(p, p.type)},
                {"data", 72, OffsetOf(p, p.data)},
                {"converter", 76, OffsetOf(p, p.converter)}},
               80, sizeof(kelParam));
  ExpectLayout("kelModuleClass",
               {{"id", 4, OffsetOf(c, c.id)},
                {"name", 8, OffsetOf(c, c.name)},
                {"module", 72, OffsetOf(c, c.module)},
                {"file", 136, OffsetOf(c, c.file)},
                {"next", 392, OffsetOf(c, c.next)},
                {"params", 396, OffsetOf(c, c.params)},
                {"numParams", 400, OffsetOf(c, c.numParams)},
                {"flags", 404, OffsetOf(c, c.flags)},
                {"refCount", 408, OffsetOf(c, c.refCount)}},
               412, sizeof(kelModuleClass));
  ExpectLayout("kelObjClass",
               {{"reserved1", 412, OffsetOf(c, c.reserved1)},
                {"dataSize", 416, OffsetOf(c, c.dataSize)},
                {"reserved2", 420, OffsetOf(c, c.reserved2)}},
               424, sizeof(kelObjClass));
  EXPECT_EQ(sizeof(kelFlyEffectClass), sizeof(kelObjClass)) << "the fly-effect base adds no field";
  ExpectLayout("kelSTrailClass",
               {{"shader", 424, OffsetOf(c, c.shader)},
                {"min_range", 488, OffsetOf(c, c.min_range)},
                {"sprite_duration", 492, OffsetOf(c, c.sprite_duration)},
                {"birth_delay", 496, OffsetOf(c, c.birth_delay)},
                {"size", 500, OffsetOf(c, c.size)},
                {"size_var", 504, OffsetOf(c, c.size_var)},
                {"color", 508, OffsetOf(c, c.color)},
                {"fadealpha", 512, OffsetOf(c, c.fadealpha)},
                {"ang_speed", 516, OffsetOf(c, c.ang_speed)},
                {"grow", 520, OffsetOf(c, c.grow)},
                {"prestep_time", 524, OffsetOf(c, c.prestep_time)},
                {"random_offset", 528, OffsetOf(c, c.random_offset)},
                {"distance", 532, OffsetOf(c, c.distance)},
                {"show_time", 536, OffsetOf(c, c.show_time)},
                {"hide_time", 540, OffsetOf(c, c.hide_time)},
                {"noise", 544, OffsetOf(c, c.noise)},
                {"ns_period", 548, OffsetOf(c, c.ns_period)},
                {"ns_amplitude", 552, OffsetOf(c, c.ns_amplitude)},
                {"ns_angspeed", 556, OffsetOf(c, c.ns_angspeed)},
                {"phase_offset", 560, OffsetOf(c, c.phase_offset)},
                {"animated_shader", 564, OffsetOf(c, c.animated_shader)},
                {"color_over_life", 568, OffsetOf(c, c.color_over_life)},
                {"size_over_life", 632, OffsetOf(c, c.size_over_life)},
                {"shaders", 696, OffsetOf(c, c.shaders)},
                {"maxPoints", 700, OffsetOf(c, c.maxPoints)},
                {"numShaders", 704, OffsetOf(c, c.numShaders)}},
               1612, sizeof(kelSTrailClass));  // the two read key sets (452 bytes each) follow numShaders
}

TEST_F(LayoutTest, TheTrailAndItsSprite) {
  ASSERT_NE(MakeClass(), nullptr);
  kelVEntityRef* owner = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  ASSERT_EQ(trailClass->CreateFlyEffect(owner), 1);
  ASSERT_EQ(LiveTrails().size(), 1u);
  const kelSTrail& t = *LiveTrails()[0];
  ExpectLayout("kelSTrail",
               {{"objClass", 4, OffsetOf(t, t.objClass)},
                {"entity", 8, OffsetOf(t, t.entity)},
                {"owner", 12, OffsetOf(t, t.owner)},
                {"ownerSerial", 16, OffsetOf(t, t.ownerSerial)},
                {"points", 20, OffsetOf(t, t.points)},
                {"lastPos", 24, OffsetOf(t, t.lastPos)},
                {"numPoints", 36, OffsetOf(t, t.numPoints)},
                {"firstPoint", 40, OffsetOf(t, t.firstPoint)},
                {"state", 44, OffsetOf(t, t.state)},
                {"emitTimer", 48, OffsetOf(t, t.emitTimer)},
                {"boundsDirty", 52, OffsetOf(t, t.boundsDirty)},
                {"capacity", 56, OffsetOf(t, t.capacity)}},
               60, sizeof(kelSTrail));
  EXPECT_EQ(sizeof(kelObj), 2 * sizeof(void*));

  // The sprite record has no pointer in it: 40 bytes on either word size.
  const kelSTrailPoint& s = t.points[0];
  EXPECT_EQ(OffsetOf(s, s.pos), 0u);
  EXPECT_EQ(OffsetOf(s, s.vel), 12u);
  EXPECT_EQ(OffsetOf(s, s.life), 24u);
  EXPECT_EQ(OffsetOf(s, s.size), 28u);
  EXPECT_EQ(OffsetOf(s, s.angle), 32u);
  EXPECT_EQ(OffsetOf(s, s.phase), 36u);
  EXPECT_EQ(sizeof(kelSTrailPoint), 40u);
  // The trail lives in the record the world gave it.
  EXPECT_EQ(t.entity->user, &t);
}

}  // namespace
}  // namespace reliability
