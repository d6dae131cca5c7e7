// kelVModule.h - named, typed parameters and the module class that owns them.
//
// A kelParam names one field of its owning object and turns its value into text;
// the value lives in the owner. kelModuleClass is the root of every class the module
// hands to the engine: its texts, its link in the engine's list, its reference count
// and its parameter list, which it can list, sort, look up, save and back up.
//
// The order of the virtual operations is the engine's interface: never reorder them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine_services.h"
#include "kelLayout.h"

// The engine's packing, whatever the includer's (/Zp, -fpack-struct, #pragma pack), as
// the Windows SDK's headers pin theirs: natural alignment, a pointer's size at most.
// (Clang in Visual C++ mode lets /Zp1 win over a pack of 8 with 4-byte pointers.)
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 4)
#else
#pragma pack(push, 8)
#endif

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
typedef int(KEL_CDECL* kelParamConverter)(char* text, void* data, int mode);

// The converter word of every parameter this module creates.
constexpr intptr_t KEL_NO_CONVERTER = -1;

constexpr int KEL_NAME_SIZE = 64;   // names and module texts
constexpr int KEL_PATH_SIZE = 256;  // file paths and value texts

class KEL_EXPORT kelParam {
 public:
  // A parameter lives on the module's heap whoever makes or deletes it: the engine's
  // `new kelParam(...)` and the class's delete of what AddParam took both come here,
  // so an engine with its own C runtime or heap never hands the module a block of
  // its heap to free. Out of memory answers null (the new-expression then yields
  // null, which AddParam ignores); nothing is thrown, so plain new is the only form.
  static void* operator new(std::size_t bytes) noexcept;
  static void operator delete(void* block) noexcept;

  kelParam(const char* name, char* value, intptr_t converter);      // PT_STRING
  kelParam(const char* name, int32_t* value, intptr_t converter);   // PT_INT
  kelParam(const char* name, float* value, intptr_t converter);     // PT_FLOAT
  kelParam(const char* name, kelColor* value, intptr_t converter);  // PT_COLOR
  kelParam(const char* name, int32_t type, void* data, intptr_t converter);
  kelParam(const kelParam&) = delete;
  kelParam& operator=(const kelParam&) = delete;
  virtual ~kelParam();

  // The value's text form into a 256-byte buffer; types outside 1..14 and 13 write nothing.
  // Not virtual: a host calls it by linking the library, not through an opened one.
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
  // Deletes the parameters and their list; says on the console if users still hold the class.
  virtual ~kelModuleClass();
  // Takes ownership of param and appends it; null is ignored, and param is deleted if the list cannot grow.
  virtual void AddParam(kelParam* param);
  // Orders the parameters by name, case folded.
  virtual void SortParams();
  // Sets the module text, cut to KEL_NAME_SIZE - 1 bytes; null sets it empty.
  virtual void SetModule(const char* text);
  // The module text, in the class's own buffer.
  virtual char* GetModule();
  // One more user; what the first one means is the derived class's to say.
  virtual void AddRef();
  // One user fewer; never deletes the class, whatever the count.
  virtual void Release();
  // The users counted now.
  virtual int GetRefCount();
  // The Microsoft layout gives a name's overloads their slots in reverse order of
  // declaration: declared the other way round there, the by-name lookup keeps the
  // earlier slot on both platforms.
#if defined(_MSC_VER)
  // The parameter at that place in the list, counted from 0; null outside it.
  virtual kelParam* GetParam(int index);
  // The first parameter of that name, in any case; null if none or for null.
  virtual kelParam* GetParam(const char* name);
#else
  // The first parameter of that name, in any case; null if none or for null.
  virtual kelParam* GetParam(const char* name);
  // The parameter at that place in the list, counted from 0; null outside it.
  virtual kelParam* GetParam(int index);
#endif
  // One console line "\n%2d: %s = %s" per parameter: its place from 1, name and value text.
  virtual void PrintParams();
  // Finishes the class after Setup: sorts the parameters when flags bit 0 is set; answers 0.
  virtual long Create();
  // Names the class, sets its parameter file (for Save and Backup) and module text, links it in front of next.
  // A file path longer than 255 characters is kept cut to 255 and marked with KEL_CLASS_FILE_CUT.
  virtual void Setup(const char* name, const char* file, const char* module, kelModuleClass* next);
  // The name from Setup, in the class's own buffer.
  virtual char* GetName();
  // The class behind this one in the engine's list, or null.
  virtual kelModuleClass* GetNext();
  // Relinks the class in front of next, which it does not own.
  virtual void SetNext(kelModuleClass* next);
  // Writes the parameters' comments to stream; the base class has none to write.
  virtual void PrintComments(FILE* stream);
  // Writes the module text and one "name = value" line per parameter to fileName (null: the file of Setup); 1 or 0.
  // 0, with nothing written, for null when Setup cut the file's path.
  // An empty value, or one holding a line break (cut there), is written as the comment "//name = ...".
  virtual int Save(const char* fileName);
  // Copies the file of Setup to a time-stamped name beside it; see backup_file. 0 when Setup cut its path.
  virtual int Backup();
  // Copies fileName to "fileName.<y>y<mm>m<dd>d_<hh>_<mm>_<ss>", never over an earlier backup: a later copy
  // within the same second gets "_001" to "_999" behind that name. 0 if the file is missing, the name would not
  // fit in 255 characters or the copy failed.
  virtual int backup_file(const char* fileName);

  uint32_t id;
  char name[KEL_NAME_SIZE];
  char module[KEL_NAME_SIZE];
  char file[KEL_PATH_SIZE];
  kelModuleClass* next;  // not owned
  kelParam** params;     // tracked block; room for the next multiple of ten
  int32_t numParams;
  uint8_t flags;  // bit 0: Create sorts the parameters; bit 1: Setup cut the file's path
  int32_t refCount;
};

constexpr uint8_t KEL_CLASS_SORT_PARAMS = 0x01;
// Setup keeps the first 255 characters of a longer file path, which name another file
// than the one given: while this bit is set, Save(null) and Backup answer 0 and write
// nothing. Setup sets or clears it each time.
constexpr uint8_t KEL_CLASS_FILE_CUT = 0x02;
#pragma pack(pop)

// The offsets the engine reads, held to the layout table (kelLayout.h): a packing or a
// field that moves one stops the includer's build.
KEL_LAYOUT_CHECKS_BEGIN
#define KEL_PARAM_AT(field, at) KEL_LAYOUT_ASSERT_AT(kelParam, field, at)
#define KEL_MODULE_CLASS_AT(field, at) KEL_LAYOUT_ASSERT_AT(kelModuleClass, field, at)
KEL_LAYOUT_PARAM(KEL_PARAM_AT)
KEL_LAYOUT_MODULE_CLASS(KEL_MODULE_CLASS_AT)
#undef KEL_PARAM_AT
#undef KEL_MODULE_CLASS_AT
KEL_LAYOUT_CHECKS_END
