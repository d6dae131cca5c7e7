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

class kelObj;

class KEL_EXPORT kelObjClass : public kelModuleClass {
 public:
  kelObjClass();
  kelObjClass(const kelObjClass&) = delete;
  kelObjClass& operator=(const kelObjClass&) = delete;
  ~kelObjClass() override;

  void AddRef() override;   // the first reference prints "\n  Creating object: '%s'"
  void Release() override;  // never deletes
  long Create() override;

  // Added after the module class's twenty, in the engine's slot order.
  virtual kelObj* CreateObj();
  virtual int Identify(const char* typeName);
  virtual void ParamChanged(kelParam* param);
  virtual void PrintInfo();
  virtual void LoadData(unsigned char* data);
  virtual void SaveData(unsigned char* data);
  virtual unsigned long GetDataSize();
  virtual unsigned long GetClassID();
  virtual void SetClassID(unsigned long id);

  uint32_t reserved1;
  uint32_t dataSize;
  uint32_t reserved2;
};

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
  virtual ~kelObj();  // gives the reference back
  virtual char* GetName();
  virtual kelObjClass* GetClass();
  virtual void LoadData(unsigned char** data);
  virtual void SaveData(unsigned char** data);
  virtual unsigned long GetDataSize();
  virtual void LoadData_2(unsigned char** data);
  virtual void SaveData_2(unsigned char** data);
  virtual unsigned long GetDataSize_2();

  kelObjClass* objClass;
};

// The one factory every effect module exports, by this plain name: each call makes a
// new class, or answers null when memory runs out. A host that opens the library
// looks it up as a kelCreateObjClassProc; the class it answers belongs to the host.
typedef kelObjClass* (*kelCreateObjClassProc)(void);
extern "C" KEL_EXPORT kelObjClass* CreateObjClass(void);
