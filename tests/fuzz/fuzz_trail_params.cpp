// fuzz_trail_params.cpp - any bit pattern in any of the parameters, changed while
// trails run, with owners that move, stand, jump and go away at any time.
//
// The input is a script: a raw 32-bit value for each parameter (the shader text is
// picked from a few hostile forms), then commands of a few bytes each: step a frame
// of some ticks, move, teleport or remove an owner, attach a trail to a new owner,
// render, set one parameter to a raw value with ParamChanged. After every update each
// trail's ring must keep its promises; at the end every owner goes away, every trail
// must remove itself, and no tracked block may be left once the class is deleted.
//
// Inputs are kept cheap, so the fuzzer tries many: a few owners, 80 commands,
// rings of at most a few hundred sprites (a trail gains one sprite per update at
// most, so a larger ring only costs the zeroing of its memory here; the larger sizes
// are the unit tests' to try), huge frame steps now and then rather than half the time.
#include <cstring>
#include <vector>

#include "flySpriteTrail.h"
#include "fuzz_support.h"
#include "kelHelpers.h"

namespace {

constexpr int kMaxOwners = 3;
constexpr int kMaxCommands = 80;
constexpr int kMaxRing = 512;

const char* const kShaderTexts[] = {
    "",          "smoke",        "'0'7'smoke%d", "'1'64'f%04x", "'-5'5'%+d", "'1'3'%s%n", "'7'3'x%d",
    "'''''",     "'1'2'%99d",    "'0'2'%%%d%%",  "'1'3'%.2d",     "'2147483646'2147483647'%u"};

void CheckRings() {
  for (int i = 0; kelVEntityRef* entity = kelHost_Entity(i); ++i) {
    if (entity->proc != TrailEntityProc) continue;
    const auto* trail = static_cast<const kelSTrail*>(entity->user);
    FUZZ_CHECK(trail != nullptr);
    FUZZ_CHECK(trail->capacity >= 1 && trail->capacity <= KEL_TRAIL_MAX_POINTS);
    FUZZ_CHECK(trail->numPoints >= 0 && trail->numPoints <= trail->capacity);
    FUZZ_CHECK(trail->firstPoint >= 0 && trail->firstPoint < trail->capacity);
    FUZZ_CHECK(trail->state >= TRAIL_WAITING && trail->state <= TRAIL_DYING);
  }
}

void SetRaw(kelSTrailClass& trailClass, int index, uint32_t raw) {
  kelParam* param = trailClass.GetParam(index);
  if (param == nullptr) return;
  if (param->type == PT_STRING) {
    const char* text = kShaderTexts[raw % (sizeof kShaderTexts / sizeof *kShaderTexts)];
    kelCopyText(static_cast<char*>(param->data), KEL_NAME_SIZE, text);
    trailClass.ParamChanged(param);
    return;
  }
  uint32_t before;
  std::memcpy(&before, param->data, sizeof before);
  std::memcpy(param->data, &raw, sizeof raw);  // int, float or colour: any 32 bits
  trailClass.ParamChanged(param);
  if (trailClass.maxPoints <= kMaxRing) return;
  std::memcpy(param->data, &before, sizeof before);  // a ring too large for here: taken back
  trailClass.ParamChanged(param);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Bytes bytes(data, size);
  fuzz::FreshEngine();
  kelHost_SetDestroyMode(bytes.Byte() & 1 ? KEL_DESTROY_DEFERRED : KEL_DESTROY_IMMEDIATE);
  kelSTrailClass* trailClass = static_cast<kelSTrailClass*>(CreateObjClass());
  FUZZ_CHECK(trailClass != nullptr);
  trailClass->Setup("Fuzz", "", "", nullptr);
  trailClass->Create();
  for (int i = 0; i < trailClass->numParams; ++i) SetRaw(*trailClass, i, bytes.Word());

  std::vector<kelVEntityRef*> owners;
  for (int command = 0; command < kMaxCommands && bytes.Left() > 0; ++command) {
    const uint8_t op = bytes.Byte();
    const uint8_t arg = bytes.Byte();
    kelVEntityRef* owner = owners.empty() ? nullptr : owners[arg % owners.size()];
    switch (op % 8) {
      case 0:
      case 1: {  // a frame: 1 to 64 ticks mostly, now and then a huge step
        const uint32_t ticks = (op & 0xF0) == 0xF0 ? bytes.Word() % (1u << 30) : 1u + arg % 64u;
        kelHost_StepFrame(ticks);
        kelHost_WorldUpdate();
        CheckRings();
        break;
      }
      case 2:
        kelHost_WorldRender();
        kelHost_DrawListClear();
        break;
      case 3:
        if (owners.size() < kMaxOwners) {
          owners.push_back(kelHost_CreateFlyer(0.0f, 0.0f, 0.0f));
          const int attached = trailClass->CreateFlyEffect(owners.back());
          FUZZ_CHECK(attached == 0 || attached == 1);
        }
        break;
      case 4:
        if (owner != nullptr) {
          owner->pos.x += static_cast<float>(static_cast<int8_t>(bytes.Byte()));
          owner->pos.z += static_cast<float>(static_cast<int8_t>(bytes.Byte()));
        }
        break;
      case 5:
        if (owner != nullptr) {  // a jump to any position, not-a-number included
          const uint32_t x = bytes.Word();
          float fx;
          std::memcpy(&fx, &x, sizeof fx);
          kelHost_MoveFlyer(owner, fx, owner->pos.y, -fx);
        }
        break;
      case 6:
        if (owner != nullptr) {
          if (arg & 1) {
            kelHost_ReuseFlyer(owner);
          } else {
            kelHost_SetFlyerStatus(owner, (arg & 2) ? ENTITY_STATUS_REMOVED : ENTITY_STATUS_DYING);
          }
        }
        break;
      case 7:
        SetRaw(*trailClass, arg % trailClass->numParams, bytes.Word());
        break;
    }
  }

  // Everyone goes; whatever life the sprites were given, big steps run it out.
  for (kelVEntityRef* owner : owners) kelHost_SetFlyerStatus(owner, ENTITY_STATUS_REMOVED);
  for (int frame = 0; frame < 8 && kelHost_EntityCount() > 0; ++frame) {
    kelHost_StepFrame(1u << 29);
    kelHost_WorldUpdate();
    CheckRings();
  }
  FUZZ_CHECK(kelHost_EntityCount() == 0);
  FUZZ_CHECK(trailClass->GetRefCount() == 0);
  // A set loaded by a change while no trail held the class stays until the class goes.
  FUZZ_CHECK(kelHost_ShadersLoaded() == trailClass->numShaders);
  delete trailClass;
  FUZZ_CHECK(kelHost_ShadersLoaded() == 0);
  fuzz::ExpectNothingLeft();
  return 0;
}
