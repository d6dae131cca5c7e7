// kelVObjClass.h - object classes, objects and the fly-effect base.
//
// kelObjClass is the factory and shared settings of one kind of object; it announces
// itself on the console when its first user arrives. kelFlyEffectClass is the base of
// every effect the engine attaches to a flying entity. kelObj is the base of every
// object a class makes, and holds one reference on its class while it lives.
//
// The order of the virtual operations is the engine's interface: never reorder them.
#pragma once

#include "kelVModule.h"

// The engine's packing, whatever the includer's (/Zp, -fpack-struct, #pragma pack), as
// the Windows SDK's headers pin theirs: natural alignment, a pointer's size at most.
// (Clang in Visual C++ mode lets /Zp1 win over a pack of 8 with 4-byte pointers.)
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 4)
#else
#pragma pack(push, 8)
#endif

class kelObj;

class KEL_EXPORT kelObjClass : public kelModuleClass {
 public:
  kelObjClass();
  kelObjClass(const kelObjClass&) = delete;
  kelObjClass& operator=(const kelObjClass&) = delete;
  ~kelObjClass() override;

  void AddRef() override;   // the first reference prints "\n  Creating object: '%s'"
  void Release() override;  // never deletes
  long Create() override;   // as the module class's

  // Added after the module class's twenty, in the engine's slot order.
  // A new plain object that holds one reference on this class, or null; whoever asked deletes it.
  virtual kelObj* CreateObj();
  // 1 if this class is the effect of that name, 0 if not (null and the empty name included).
  virtual int Identify(const char* typeName);
  // The value behind param has been changed through its data pointer; the class catches up.
  virtual void ParamChanged(kelParam* param);
  // Information on the class for the console; the base class prints nothing.
  virtual void PrintInfo();
  // Reads the class's saved state, GetDataSize bytes at data; the base class reads nothing.
  virtual void LoadData(unsigned char* data);
  // Writes the class's state, GetDataSize bytes at data; the base class writes nothing.
  virtual void SaveData(unsigned char* data);
  // The size of the class's saved state: dataSize.
  virtual unsigned long GetDataSize();
  // The class's identifier: 1, one more than the class Setup linked it in front of, or as SetClassID set it.
  virtual unsigned long GetClassID();
  // Sets the identifier; an id whose low 32 bits are 0 is refused.
  virtual void SetClassID(unsigned long id);

  uint32_t reserved1;
  uint32_t dataSize;
  uint32_t reserved2;
};

// A host that opened the library reaches CreateFlyEffect from the kelObjClass* the
// factory answered: the class is a kelFlyEffectClass when it answers
// Identify("flyeffect") with 1, and static_cast converts the pointer (single
// inheritance, no adjustment); that works on every platform. On Windows the classes
// carry Microsoft RTTI, and an engine built with /GR may dynamic_cast and typeid
// them too: the runtime compares type descriptors by their decorated names, so the
// engine's own descriptor of kelFlyEffectClass matches the library's. On Linux a host
// that opened the library has no type information of these classes to cast with.
class KEL_EXPORT kelFlyEffectClass : public kelObjClass {
 public:
  kelFlyEffectClass();
  kelFlyEffectClass(const kelFlyEffectClass&) = delete;
  kelFlyEffectClass& operator=(const kelFlyEffectClass&) = delete;
  ~kelFlyEffectClass() override;

  int Identify(const char* typeName) override;  // "flyeffect", any case
  // Attaches the effect to a flying entity: 1 if attached, 0 if not. The base attaches nothing.
  virtual int CreateFlyEffect(kelVEntityRef* entity);
};

class KEL_EXPORT kelObj {
 public:
  KEL_TRACKED_OPERATORS

  explicit kelObj(kelObjClass* objClass);  // takes one reference on the class
  // A copy would give back a reference it never took.
  kelObj(const kelObj&) = delete;
  kelObj& operator=(const kelObj&) = delete;

  // Virtual operations, in the engine's slot order.
  // Gives the reference on the class back.
  virtual ~kelObj();
  // The name of its class.
  virtual char* GetName();
  // The class it holds a reference on.
  virtual kelObjClass* GetClass();
  // Reads the object's saved state at *data and moves *data past it; the base object has none.
  virtual void LoadData(unsigned char** data);
  // Writes the object's state at *data and moves *data past it; the base object has none.
  virtual void SaveData(unsigned char** data);
  // The bytes SaveData writes; 0 for the base object.
  virtual unsigned long GetDataSize();
  // The same three for the second form of saved state.
  virtual void LoadData_2(unsigned char** data);
  virtual void SaveData_2(unsigned char** data);
  virtual unsigned long GetDataSize_2();

  kelObjClass* objClass;
};

// The one factory every effect module exports, by this plain name: each call makes a
// new class, or answers null when memory runs out. A host that opens the library
// looks it up as a kelCreateObjClassProc; the class it answers belongs to the host.
#pragma pack(pop)

typedef kelObjClass*(KEL_CDECL* kelCreateObjClassProc)(void);
extern "C" KEL_EXPORT kelObjClass* KEL_CDECL CreateObjClass(void);

// The offsets the engine reads, held to the layout table (see kelVModule.h).
KEL_LAYOUT_CHECKS_BEGIN
#define KEL_OBJ_CLASS_AT(field, at) KEL_LAYOUT_ASSERT_AT(kelObjClass, field, at)
#define KEL_OBJ_AT(field, at) KEL_LAYOUT_ASSERT_AT(kelObj, field, at)
KEL_LAYOUT_OBJ_CLASS(KEL_OBJ_CLASS_AT)
KEL_LAYOUT_OBJ(KEL_OBJ_AT)
#undef KEL_OBJ_CLASS_AT
#undef KEL_OBJ_AT
KEL_LAYOUT_CHECKS_END
