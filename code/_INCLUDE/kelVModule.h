// kelVModule.h - named, typed parameters and the module class that owns them.
//
// A kelParam names one field of its owning object and turns its value into text;
// the value lives in the owner. kelModuleClass is the root of every class the module
// hands to the engine: its texts, its link in the engine's list, its reference count
// and its parameter list, which it can list, sort, look up, save and back up.
//
// The order of the virtual operations is the engine's interface: never reorder them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine_services.h"

enum kelParamType : int32_t {
  PT_STRING = 1,  // char buffer, "%s"
  PT_INT = 2,     // int32, "%d"
  PT_FLOAT = 3,   // float, "%.5f"
  PT_COLOR = 4,   // 32-bit ARGB, "a r g b"
  PT_FLOAT2 = 5,  // float lists, "%.2f " each, blank-separated
  PT_FLOAT3 = 6,
  PT_FLOAT4 = 7,
  PT_FLOAT5 = 8,
  PT_INT2 = 9,  // int lists, "%d " each
  PT_INT3 = 10,
  PT_INT4 = 11,
  PT_INT5 = 12,
  PT_NONE = 13,    // writes nothing
  PT_CUSTOM = 14,  // its converter writes the text
};

typedef uint32_t kelColor;  // alpha in bits 24-31, then red, green, blue

// Writes the value's text: (256-byte buffer, the data pointer, 2).
typedef int (*kelParamConverter)(char* text, void* data, int mode);

// The converter word of every parameter this module creates.
constexpr intptr_t KEL_NO_CONVERTER = -1;

constexpr int KEL_NAME_SIZE = 64;   // names and module texts
constexpr int KEL_PATH_SIZE = 256;  // file paths and value texts

class KEL_EXPORT kelParam {
 public:
  kelParam(const char* name, char* value, intptr_t converter);      // PT_STRING
  kelParam(const char* name, int32_t* value, intptr_t converter);   // PT_INT
  kelParam(const char* name, float* value, intptr_t converter);     // PT_FLOAT
  kelParam(const char* name, kelColor* value, intptr_t converter);  // PT_COLOR
  kelParam(const char* name, int32_t type, void* data, intptr_t converter);
  kelParam(const kelParam&) = delete;
  kelParam& operator=(const kelParam&) = delete;
  virtual ~kelParam();

  // The value's text form into a 256-byte buffer; types outside 1..14 and 13 write nothing.
  void GetValueText(char* text) const;

  char name[KEL_NAME_SIZE];
  int32_t type;
  void* data;          // the owner's field; never owned
  intptr_t converter;  // PT_CUSTOM: a kelParamConverter; KEL_NO_CONVERTER otherwise
};

class KEL_EXPORT kelModuleClass {
 public:
  KEL_TRACKED_OPERATORS

  kelModuleClass();
  // Copies would share the parameter list and delete it twice.
  kelModuleClass(const kelModuleClass&) = delete;
  kelModuleClass& operator=(const kelModuleClass&) = delete;

  // Virtual operations, in the engine's slot order.
  virtual ~kelModuleClass();
  virtual void AddParam(kelParam* param);
  virtual void SortParams();
  virtual void SetModule(const char* text);
  virtual char* GetModule();
  virtual void AddRef();
  virtual void Release();
  virtual int GetRefCount();
  virtual kelParam* GetParam(const char* name);
  virtual kelParam* GetParam(int index);
  virtual void PrintParams();
  virtual long Create();
  virtual void Setup(const char* name, const char* file, const char* module, kelModuleClass* next);
  virtual char* GetName();
  virtual kelModuleClass* GetNext();
  virtual void SetNext(kelModuleClass* next);
  virtual void PrintComments(FILE* stream);
  virtual int Save(const char* fileName);
  virtual int Backup();
  virtual int backup_file(const char* fileName);

  uint32_t id;
  char name[KEL_NAME_SIZE];
  char module[KEL_NAME_SIZE];
  char file[KEL_PATH_SIZE];
  kelModuleClass* next;  // not owned
  kelParam** params;     // tracked block; room for the next multiple of ten
  int32_t numParams;
  uint8_t flags;  // bit 0: Create sorts the parameters
  int32_t refCount;
};

constexpr uint8_t KEL_CLASS_SORT_PARAMS = 0x01;
