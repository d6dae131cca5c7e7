// kelVObjClass.cpp - object classes, plain objects and the fly-effect base.
//
// An object class announces itself on the console whenever its count of users rises
// from nothing, and makes plain objects; every object holds one reference on its
// class for as long as it lives. A fly-effect class answers to "flyeffect".
#include "kelVObjClass.h"

#include "kelHelpers.h"

// ---- kelObjClass ----

// dataSize and reserved2 belong to whoever fills them; the zero-filled block the
// class lives in makes them read 0 until then.
kelObjClass::kelObjClass() : reserved1(0) {}

kelObjClass::~kelObjClass() = default;

void kelObjClass::AddRef() {
  if (refCount == 0) kelConsole_Print("\n  Creating object: '%s'", name);
  kelModuleClass::AddRef();
}

void kelObjClass::Release() { kelModuleClass::Release(); }

long kelObjClass::Create() { return kelModuleClass::Create(); }

kelObj* kelObjClass::CreateObj() {
  // Out of memory, nothing is constructed and so no reference is taken.
  return KEL_NEW kelObj(this);
}

int kelObjClass::Identify(const char*) { return 0; }

void kelObjClass::ParamChanged(kelParam*) {}
void kelObjClass::PrintInfo() {}
void kelObjClass::LoadData(unsigned char*) {}
void kelObjClass::SaveData(unsigned char*) {}
unsigned long kelObjClass::GetDataSize() { return dataSize; }

unsigned long kelObjClass::GetClassID() { return id; }

void kelObjClass::SetClassID(unsigned long id) {
  // The test is on the value as stored, so an identifier never becomes 0 through
  // here, not even from a wide value whose low 32 bits are all clear.
  const auto stored = static_cast<uint32_t>(id);
  if (stored != 0) this->id = stored;
}

// ---- kelFlyEffectClass ----

kelFlyEffectClass::kelFlyEffectClass() = default;
kelFlyEffectClass::~kelFlyEffectClass() = default;

int kelFlyEffectClass::Identify(const char* typeName) { return kelNameCompare(typeName, "flyeffect") == 0 ? 1 : 0; }

int kelFlyEffectClass::CreateFlyEffect(kelVEntityRef*) { return 0; }

// ---- kelObj ----

kelObj::kelObj(kelObjClass* objClass) : objClass(objClass) { objClass->AddRef(); }

kelObj::~kelObj() { objClass->Release(); }

char* kelObj::GetName() { return objClass->GetName(); }
kelObjClass* kelObj::GetClass() { return objClass; }

void kelObj::LoadData(unsigned char**) {}
void kelObj::SaveData(unsigned char**) {}
unsigned long kelObj::GetDataSize() { return 0; }
void kelObj::LoadData_2(unsigned char**) {}
void kelObj::SaveData_2(unsigned char**) {}
unsigned long kelObj::GetDataSize_2() { return 0; }
