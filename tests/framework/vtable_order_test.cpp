// The engine calls the framework classes through their virtual tables, so each
// virtual operation must sit in its agreed slot. Under the Itanium C++ ABI a pointer
// to a virtual member function holds the operation's byte offset in the table, which
// lets these tests read the slot of every operation. The virtual destructor comes
// first and takes two slots (complete and deleting), so the first named operation of
// a class sits in slot 2.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <initializer_list>
#include <type_traits>

#include "kelVObjClass.h"

namespace {

struct MemberFunctionBits {
  std::ptrdiff_t ptr;
  std::ptrdiff_t adj;
};

// The slot of a virtual member function, or -1 for one that is not virtual.
template <class MemberFunction>
std::ptrdiff_t SlotOf(MemberFunction function) {
  static_assert(sizeof(MemberFunction) == sizeof(MemberFunctionBits), "not an Itanium member function pointer");
  const auto bits = std::bit_cast<MemberFunctionBits>(function);
  constexpr auto kSlotBytes = static_cast<std::ptrdiff_t>(sizeof(void*));
#if defined(__arm__) || defined(__aarch64__)
  // The ARM variant marks virtual functions in the adjustment and keeps the plain offset.
  return (bits.adj & 1) != 0 ? bits.ptr / kSlotBytes : -1;
#else
  return (bits.ptr & 1) != 0 ? (bits.ptr - 1) / kSlotBytes : -1;
#endif
}

struct SlotCase {
  const char* operation;
  std::ptrdiff_t actual;
  std::ptrdiff_t expected;
};

void ExpectSlots(const char* className, std::initializer_list<SlotCase> cases) {
  for (const SlotCase& c : cases) {
    EXPECT_EQ(c.actual, c.expected) << className << "::" << c.operation;
  }
}

using GetParamByName = kelParam* (kelModuleClass::*)(const char*);
using GetParamByIndex = kelParam* (kelModuleClass::*)(int);

TEST(VirtualTableOrder, ModuleClass) {
  using C = kelModuleClass;
  ExpectSlots("kelModuleClass", {
                                    {"AddParam", SlotOf(&C::AddParam), 2},
                                    {"SortParams", SlotOf(&C::SortParams), 3},
                                    {"SetModule", SlotOf(&C::SetModule), 4},
                                    {"GetModule", SlotOf(&C::GetModule), 5},
                                    {"AddRef", SlotOf(&C::AddRef), 6},
                                    {"Release", SlotOf(&C::Release), 7},
                                    {"GetRefCount", SlotOf(&C::GetRefCount), 8},
                                    {"GetParam(name)", SlotOf(static_cast<GetParamByName>(&C::GetParam)), 9},
                                    {"GetParam(index)", SlotOf(static_cast<GetParamByIndex>(&C::GetParam)), 10},
                                    {"PrintParams", SlotOf(&C::PrintParams), 11},
                                    {"Create", SlotOf(&C::Create), 12},
                                    {"Setup", SlotOf(&C::Setup), 13},
                                    {"GetName", SlotOf(&C::GetName), 14},
                                    {"GetNext", SlotOf(&C::GetNext), 15},
                                    {"SetNext", SlotOf(&C::SetNext), 16},
                                    {"PrintComments", SlotOf(&C::PrintComments), 17},
                                    {"Save", SlotOf(&C::Save), 18},
                                    {"Backup", SlotOf(&C::Backup), 19},
                                    {"backup_file", SlotOf(&C::backup_file), 20},
                                });
}

TEST(VirtualTableOrder, ObjClassKeepsTheModuleSlotsAndAddsItsOwn) {
  using C = kelObjClass;
  ExpectSlots("kelObjClass", {
                                 // Its own versions stay in the module class's slots.
                                 {"AddRef", SlotOf(&C::AddRef), 6},
                                 {"Release", SlotOf(&C::Release), 7},
                                 {"Create", SlotOf(&C::Create), 12},
                                 {"CreateObj", SlotOf(&C::CreateObj), 21},
                                 {"Identify", SlotOf(&C::Identify), 22},
                                 {"ParamChanged", SlotOf(&C::ParamChanged), 23},
                                 {"PrintInfo", SlotOf(&C::PrintInfo), 24},
                                 {"LoadData", SlotOf(&C::LoadData), 25},
                                 {"SaveData", SlotOf(&C::SaveData), 26},
                                 {"GetDataSize", SlotOf(&C::GetDataSize), 27},
                                 {"GetClassID", SlotOf(&C::GetClassID), 28},
                                 {"SetClassID", SlotOf(&C::SetClassID), 29},
                             });
}

TEST(VirtualTableOrder, FlyEffectClassKeepsTheObjClassSlotsAndAddsCreateFlyEffect) {
  using C = kelFlyEffectClass;
  ExpectSlots("kelFlyEffectClass", {
                                       {"Identify", SlotOf(&C::Identify), 22},
                                       {"SetClassID", SlotOf(&C::SetClassID), 29},
                                       {"CreateFlyEffect", SlotOf(&C::CreateFlyEffect), 30},
                                   });
}

TEST(VirtualTableOrder, Obj) {
  using C = kelObj;
  ExpectSlots("kelObj", {
                            {"GetName", SlotOf(&C::GetName), 2},
                            {"GetClass", SlotOf(&C::GetClass), 3},
                            {"LoadData", SlotOf(&C::LoadData), 4},
                            {"SaveData", SlotOf(&C::SaveData), 5},
                            {"GetDataSize", SlotOf(&C::GetDataSize), 6},
                            {"LoadData_2", SlotOf(&C::LoadData_2), 7},
                            {"SaveData_2", SlotOf(&C::SaveData_2), 8},
                            {"GetDataSize_2", SlotOf(&C::GetDataSize_2), 9},
                        });
}

// The parameter's one virtual operation is its destructor: the table holds nothing
// else, and the text conversion is an ordinary call.
TEST(VirtualTableOrder, ParamHasOnlyItsDestructor) {
  EXPECT_TRUE(std::has_virtual_destructor_v<kelParam>);
  EXPECT_EQ(SlotOf(&kelParam::GetValueText), -1);
}

}  // namespace
