// kelVModule.cpp - parameters and the module class.
//
// A parameter points at a field of its owner and knows how to write the field's value
// as text. The module class owns a list of parameters that grows ten entries at a
// time; it lists them on the console, sorts and finds them by name, saves them as a
// text file and copies that file to a time-stamped backup.
#include "kelVModule.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kelHelpers.h"
#include "win32.h"

// ---- Names and texts ----

namespace {

// Only the 26 ASCII capitals fold: names must compare the same whatever the locale.
unsigned char FoldLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

int kelNameCompare(const char* a, const char* b) {
  const auto* left = reinterpret_cast<const unsigned char*>(a != nullptr ? a : "");
  const auto* right = reinterpret_cast<const unsigned char*>(b != nullptr ? b : "");
  for (;; ++left, ++right) {
    const int l = FoldLetter(*left);
    const int r = FoldLetter(*right);
    if (l != r || l == 0) return l - r;
  }
}

void kelCopyText(char* dst, std::size_t size, const char* src) {
  if (dst == nullptr || size == 0) return;
  std::size_t length = 0;
  if (src != nullptr) {
    while (length + 1 < size && src[length] != '\0') ++length;
    std::memcpy(dst, src, length);
  }
  dst[length] = '\0';
}

// ---- kelParam ----

kelParam::kelParam(const char* name, char* value, intptr_t converter) : kelParam(name, PT_STRING, value, converter) {}
kelParam::kelParam(const char* name, int32_t* value, intptr_t converter) : kelParam(name, PT_INT, value, converter) {}
kelParam::kelParam(const char* name, float* value, intptr_t converter) : kelParam(name, PT_FLOAT, value, converter) {}
kelParam::kelParam(const char* name, kelColor* value, intptr_t converter)
    : kelParam(name, PT_COLOR, value, converter) {}

kelParam::kelParam(const char* name, int32_t type, void* data, intptr_t converter)
    : type(type), data(data), converter(converter) {
  kelCopyText(this->name, sizeof this->name, name);
}

kelParam::~kelParam() = default;

// The module's ordinary heap, not the tracked allocation: what the engine lists as
// live tracked blocks stays the module's classes and objects.
void* kelParam::operator new(std::size_t bytes) noexcept { return ::operator new(bytes, std::nothrow); }
void kelParam::operator delete(void* block) noexcept { ::operator delete(block); }

namespace {

// Elements of a list type: how many, and whether they are floats.
struct ListShape {
  int count;
  bool floats;
};

bool ListShapeOf(int32_t type, ListShape* shape) {
  if (type >= PT_FLOAT2 && type <= PT_FLOAT5) {
    *shape = {type - PT_FLOAT2 + 2, true};
    return true;
  }
  if (type >= PT_INT2 && type <= PT_INT5) {
    *shape = {type - PT_INT2 + 2, false};
    return true;
  }
  return false;
}

// Each element is written into a 12-byte scratch text and joined with single blanks.
// The blank goes in separately, so the longest integer (11 characters) keeps every
// digit; a float too large for 11 characters is cut there rather than overflow.
void WriteList(char* text, const void* data, ListShape shape) {
  std::size_t used = 0;
  text[0] = '\0';
  for (int i = 0; i < shape.count; ++i) {
    char element[12];
    if (shape.floats) {
      std::snprintf(element, sizeof element, "%.2f", static_cast<double>(static_cast<const float*>(data)[i]));
    } else {
      std::snprintf(element, sizeof element, "%d", static_cast<const int32_t*>(data)[i]);
    }
    const int written = std::snprintf(text + used, KEL_PATH_SIZE - used, "%s%s", i > 0 ? " " : "", element);
    if (written < 0) break;
    used += static_cast<std::size_t>(written);
    if (used >= KEL_PATH_SIZE - 1) break;
  }
}

}  // namespace

void kelParam::GetValueText(char* text) const {
  ListShape shape{};
  switch (type) {
    case PT_STRING:
      std::snprintf(text, KEL_PATH_SIZE, "%s", static_cast<const char*>(data));
      return;
    case PT_INT:
      std::snprintf(text, KEL_PATH_SIZE, "%d", *static_cast<const int32_t*>(data));
      return;
    case PT_FLOAT:
      std::snprintf(text, KEL_PATH_SIZE, "%.5f", static_cast<double>(*static_cast<const float*>(data)));
      return;
    case PT_COLOR: {
      const kelColor color = *static_cast<const kelColor*>(data);
      std::snprintf(text, KEL_PATH_SIZE, "%d %d %d %d", static_cast<int>((color >> 24) & 0xFFu),
                    static_cast<int>((color >> 16) & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                    static_cast<int>(color & 0xFFu));
      return;
    }
    case PT_CUSTOM:
      // Parameters made here carry no converter: there is nothing to call for them.
      if (converter != 0 && converter != KEL_NO_CONVERTER) {
        reinterpret_cast<kelParamConverter>(converter)(text, data, 2);
      }
      return;
    default:
      if (ListShapeOf(type, &shape)) WriteList(text, data, shape);
      return;
  }
}

// ---- kelModuleClass: life cycle ----

// Classes live in zero-filled tracked blocks, so the texts and the link start out
// empty without being set here.
kelModuleClass::kelModuleClass() : id(1), params(nullptr), numParams(0), flags(KEL_CLASS_SORT_PARAMS), refCount(0) {}

// A class deleted while trails or objects still hold it leaves them pointing at freed
// memory; that is the host's mistake, and it is said on the console, once.
kelModuleClass::~kelModuleClass() {
  if (refCount > 0)
    kelConsole_Print("\n  Warning: class '%s' deleted while %d references to it remain", name, refCount);
  for (int32_t i = 0; i < numParams; ++i) delete params[i];
  TrackedFree(params);
  params = nullptr;
}

void kelModuleClass::Setup(const char* name, const char* file, const char* module, kelModuleClass* next) {
  kelCopyText(this->name, sizeof this->name, name);
  kelCopyText(this->module, sizeof this->module, module);
  kelCopyText(this->file, sizeof this->file, file);
  // The cut path is kept as given, but marked, so that Save and Backup never take it
  // for the file the engine named.
  const bool cut = file != nullptr && std::strlen(file) >= sizeof this->file;
  flags = static_cast<uint8_t>(cut ? flags | KEL_CLASS_FILE_CUT : flags & ~KEL_CLASS_FILE_CUT);
  this->next = next;
  // Each class linked in front of another takes the next identifier up.
  if (next != nullptr) id = next->id + 1;
}

long kelModuleClass::Create() {
  if (flags & KEL_CLASS_SORT_PARAMS) SortParams();
  return 0;
}

// ---- Texts, the engine's list and the reference count ----

void kelModuleClass::SetModule(const char* text) { kelCopyText(module, sizeof module, text); }
char* kelModuleClass::GetModule() { return module; }
char* kelModuleClass::GetName() { return name; }
kelModuleClass* kelModuleClass::GetNext() { return next; }
void kelModuleClass::SetNext(kelModuleClass* next) { this->next = next; }

// The count only counts: derived classes decide what its changes mean.
void kelModuleClass::AddRef() { ++refCount; }
void kelModuleClass::Release() { --refCount; }
int kelModuleClass::GetRefCount() { return refCount; }

// ---- The parameter list ----

void kelModuleClass::AddParam(kelParam* param) {
  // A parameter whose creation failed would sit in the list as a hole that every
  // listing, save, sort and lookup steps on.
  if (param == nullptr) return;

  if (numParams % 10 == 0) {
    auto** grown = KEL_ALLOC_ARRAY(kelParam*, static_cast<std::size_t>(numParams) + 10);
    if (grown == nullptr) {
      // The tracker has been told; the list stays as it was, and the parameter we
      // took ownership of but cannot keep goes back to the heap.
      delete param;
      return;
    }
    if (params != nullptr) std::memcpy(grown, params, static_cast<std::size_t>(numParams) * sizeof *params);
    TrackedFree(params);
    params = grown;
  }
  params[numParams++] = param;
}

namespace {

int CompareParamNames(const void* a, const void* b) {
  return kelNameCompare((*static_cast<kelParam* const*>(a))->name, (*static_cast<kelParam* const*>(b))->name);
}

}  // namespace

void kelModuleClass::SortParams() {
  if (numParams < 2) return;
  std::qsort(params, static_cast<std::size_t>(numParams), sizeof *params, CompareParamNames);
}

kelParam* kelModuleClass::GetParam(const char* name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < numParams; ++i) {
    if (kelNameCompare(params[i]->name, name) == 0) return params[i];
  }
  return nullptr;
}

kelParam* kelModuleClass::GetParam(int index) {
  if (index < 0 || index >= numParams) return nullptr;
  return params[index];
}

// A parameter whose type writes no text shows an empty value rather than the one
// before it, so the buffer is cleared for each.
void kelModuleClass::PrintParams() {
  char text[KEL_PATH_SIZE];
  for (int32_t i = 0; i < numParams; ++i) {
    text[0] = '\0';
    params[i]->GetValueText(text);
    kelConsole_Print("\n%2d: %s = %s", i + 1, params[i]->name, text);
  }
}

void kelModuleClass::PrintComments(FILE*) {}

// ---- The parameter file ----

namespace {

// The folder a path's file lives in, "." for a bare name.
void FolderOf(const char* path, char (&folder)[KEL_PATH_SIZE]) {
  const char* slash = std::strrchr(path, '/');
  if (const char* backslash = std::strrchr(path, '\\'); backslash != nullptr && (slash == nullptr || backslash > slash))
    slash = backslash;
  if (slash == nullptr) {
    kelCopyText(folder, sizeof folder, ".");
    return;
  }
  // "/name" lives in "/", not in "".
  const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  kelCopyText(folder, std::min(sizeof folder, length + 1), path);
}

// A regular file carries attributes such as read-only or archive beside, or in place
// of, FILE_ATTRIBUTE_NORMAL; a folder, a device or a link is marked as such.
bool IsRegularOrMissing(uint32_t attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Whatever failed, a write, the flush or the close, the file is not saved.
bool WriteParamFile(const char* path, const kelModuleClass& moduleClass) {
  FILE* stream = std::fopen(path, "w");
  if (stream == nullptr) return false;
  bool written = kelWriteParamText(stream, moduleClass);
  written = std::fflush(stream) == 0 && written;
  return std::fclose(stream) == 0 && written;
}

}  // namespace

namespace {

// The length of a text up to its first line break: what fits on its line.
int OneLineLength(const char* text) {
  int length = 0;
  while (text[length] != '\0' && text[length] != '\r' && text[length] != '\n') ++length;
  return length;
}

}  // namespace

// Every value stays on its own line. A value with no text is kept as a comment, so a
// reader never sees "name = "; so is one that holds a line break (an engine may
// write any bytes through a parameter's data pointer), cut at the break, so that
// nothing after it becomes a line of its own and the file still reads back whole.
// The module text keeps its line, cut at a break the same way.
bool kelWriteParamText(FILE* stream, const kelModuleClass& moduleClass) {
  std::fputs("// *** Module autosave ***", stream);
  std::fprintf(stream, "\nmodule = %.*s", OneLineLength(moduleClass.module), moduleClass.module);
  char text[KEL_PATH_SIZE];
  for (int32_t i = 0; i < moduleClass.numParams; ++i) {
    const kelParam* const param = moduleClass.params[i];
    text[0] = '\0';
    param->GetValueText(text);
    const int length = OneLineLength(text);
    if (text[0] != '\0' && text[length] == '\0') {
      std::fprintf(stream, "\n%s = %s", param->name, text);
    } else {
      std::fprintf(stream, "\n//%s = %.*s", param->name, length, text);
    }
  }
  return std::ferror(stream) == 0;
}

// A regular file, or a new one, is written whole beside its place and then renamed
// into it, so a save that fails keeps what the file held. A device, a fifo or a link
// is not ours to replace: it is written where it stands.
int kelModuleClass::Save(const char* fileName) {
  if (fileName == nullptr && (flags & KEL_CLASS_FILE_CUT) != 0) return 0;
  const char* const path = fileName != nullptr ? fileName : file;
  if (path[0] == '\0') return 0;
  if (!IsRegularOrMissing(GetFileAttributesA(path))) return WriteParamFile(path, *this) ? 1 : 0;

  char folder[KEL_PATH_SIZE];
  FolderOf(path, folder);
  char temporary[MAX_PATH];
  if (GetTempFileNameA(folder, "kel", 0, temporary) == 0) return 0;
  if (WriteParamFile(temporary, *this) && MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING) != 0) return 1;
  DeleteFileA(temporary);
  return 0;
}

int kelModuleClass::Backup() { return (flags & KEL_CLASS_FILE_CUT) != 0 ? 0 : backup_file(file); }

namespace {

// Copies within one second past the first: NAME.STAMP_001 to NAME.STAMP_999.
constexpr int kMaxCopiesASecond = 999;

}  // namespace

// A backup never replaces an earlier one. The first copy in a second takes the stamped
// name; a later one within the same second, of this process or another, takes the
// first free of NAME.STAMP_001 to NAME.STAMP_999, names that sort after NAME.STAMP and
// before the next second's. Each copy lands only where nothing stands, in one step,
// so copies racing for a name never overwrite each other.
int kelModuleClass::backup_file(const char* fileName) {
  if (fileName == nullptr || GetFileAttributesA(fileName) == INVALID_FILE_ATTRIBUTES) return 0;

  SYSTEMTIME now{};
  GetLocalTime(&now);
  char stamped[KEL_PATH_SIZE];
  const int length = std::snprintf(stamped, sizeof stamped, "%s.%dy%02dm%02dd_%02d_%02d_%02d", fileName, now.wYear,
                                   now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  // A cut name would copy onto some other file than the one asked for.
  if (length < 0 || length >= KEL_PATH_SIZE) return 0;

  // A stamped name of 255 characters at most leaves room for the counter in MAX_PATH.
  char backupName[MAX_PATH];
  for (int copy = 0; copy <= kMaxCopiesASecond; ++copy) {
    if (copy == 0)
      kelCopyText(backupName, sizeof backupName, stamped);
    else
      std::snprintf(backupName, sizeof backupName, "%s_%03d", stamped, copy);
    if (GetFileAttributesA(backupName) != INVALID_FILE_ATTRIBUTES) continue;  // taken: the next
    if (const int copied = CopyFileA(fileName, backupName, 1); copied != 0) return copied;
    // Only a name taken meanwhile sends the copy on; any other failure is the answer.
    if (GetFileAttributesA(backupName) == INVALID_FILE_ATTRIBUTES) return 0;
  }
  return 0;
}
