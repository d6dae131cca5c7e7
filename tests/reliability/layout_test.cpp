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
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "kelLayout.h"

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

// A type's size in the layout table, with 4-byte or with 8-byte pointers; 0 if absent.
std::size_t SizeOf(std::string_view type, bool four) {
#define KEL_SIZE_OF(name, bytes32, bytes64) \
  if (type == #name) return four ? bytes32 : bytes64;
  KEL_LAYOUT_SIZES(KEL_SIZE_OF)
  return 0;
}
std::size_t Size32(std::string_view type) { return SizeOf(type, true); }
std::size_t Size64(std::string_view type) { return SizeOf(type, false); }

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
  EXPECT_EQ(sizeof(kelVEntityRef), kFourBytePointers ? Size32("kelVEntityRef") : Size64("kelVEntityRef"));
  kelVWorld_DestroyEntity(record);
}

TEST_F(LayoutTest, TheParameterAndTheClassFamily) {
  ASSERT_NE(MakeClass(), nullptr);
  const kelSTrailClass& c = *trailClass;
  const kelParam& p = *trailClass->GetParam(0);
#define KEL_ROW_OF_P(field, at) {#field, at, OffsetOf(p, p.field)},
#define KEL_ROW_OF_C(field, at) {#field, at, OffsetOf(c, c.field)},
  ExpectLayout("kelParam", {KEL_LAYOUT_PARAM(KEL_ROW_OF_P)}, Size32("kelParam"), sizeof(kelParam));
  ExpectLayout("kelModuleClass", {KEL_LAYOUT_MODULE_CLASS(KEL_ROW_OF_C)}, Size32("kelModuleClass"),
               sizeof(kelModuleClass));
  ExpectLayout("kelObjClass", {KEL_LAYOUT_OBJ_CLASS(KEL_ROW_OF_C)}, Size32("kelObjClass"), sizeof(kelObjClass));
  EXPECT_EQ(sizeof(kelFlyEffectClass), sizeof(kelObjClass)) << "the fly-effect base adds no field";
  ExpectLayout("kelSTrailClass", {KEL_LAYOUT_TRAIL_CLASS(KEL_ROW_OF_C)}, Size32("kelSTrailClass"),
               sizeof(kelSTrailClass));
}

TEST_F(LayoutTest, TheTrailAndItsSprite) {
  ASSERT_NE(MakeClass(), nullptr);
  kelVEntityRef* owner = kelHost_CreateFlyer(0.0f, 0.0f, 0.0f);
  ASSERT_EQ(trailClass->CreateFlyEffect(owner), 1);
  ASSERT_EQ(LiveTrails().size(), 1u);
  const kelSTrail& t = *LiveTrails()[0];
#define KEL_ROW_OF_T(field, at) {#field, at, OffsetOf(t, t.field)},
  ExpectLayout("kelSTrail", {KEL_LAYOUT_TRAIL(KEL_ROW_OF_T)}, Size32("kelSTrail"), sizeof(kelSTrail));
  EXPECT_EQ(sizeof(kelObj), 2 * sizeof(void*));

  // The sprite record has no pointer in it: the same offsets on either word size.
  const kelSTrailPoint& s = t.points[0];
#define KEL_ROW_OF_S(field, at) EXPECT_EQ(OffsetOf(s, s.field), std::size_t{at}) << #field;
  KEL_LAYOUT_TRAIL_POINT(KEL_ROW_OF_S)
  // The trail lives in the record the world gave it.
  EXPECT_EQ(t.entity->user, &t);
}

// Every size of the table on this word size, the one make test-m32 checks and the
// one make test does.
TEST_F(LayoutTest, EveryClassHasItsSizeForThisWordSize) {
#define KEL_SIZE_ROW(type, bytes32, bytes64) \
  EXPECT_EQ(sizeof(type), std::size_t{kFourBytePointers ? bytes32 : bytes64}) << #type;
  KEL_LAYOUT_SIZES(KEL_SIZE_ROW)
}

// The sizes docs/integration.md gives a host are the table's.
TEST(LayoutDocsTest, TheIntegrationGuideGivesTheTablesSizes) {
  std::ifstream in(KEL_SOURCE_DIR "/docs/integration.md");
  ASSERT_TRUE(in.good());
  std::string page, word;
  while (in >> word) page += word + " ";  // line breaks and indents as single blanks
  auto size = [](const char* type, bool four) { return std::to_string(four ? Size32(type) : Size64(type)); };
  const std::string sentences[] = {
      "`kelSTrailClass` is " + size("kelSTrailClass", false) + " bytes and `kelSTrail` " + size("kelSTrail", false) +
          " with 8-byte pointers (" + size("kelSTrailClass", true) + " and " + size("kelSTrail", true) +
          " on 32-bit Windows, below); a trail's sprite, `kelSTrailPoint`, is " + size("kelSTrailPoint", true) +
          " bytes on both.",
      "`kelModuleClass` is " + size("kelModuleClass", true) + " bytes, `kelSTrailClass` " +
          size("kelSTrailClass", true) + ", `kelSTrail` " + size("kelSTrail", true) + ", `kelParam` " +
          size("kelParam", true) + ".",
      "which is " + size("kelVEntityRef", true) + " bytes with 4-byte pointers (the home platform) and " +
          size("kelVEntityRef", false) + " bytes with 8-byte pointers",
  };
  for (const std::string& sentence : sentences) EXPECT_NE(page.find(sentence), std::string::npos) << sentence;
}

}  // namespace
}  // namespace reliability
