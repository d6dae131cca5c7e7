// kelHelpers.h - the module's own helpers: the tracked allocation and the name and
// text functions, which the framework implements.
//
// They are compiled into the plug-in and hidden there, so they are no part of what a
// host may call: this header lives beside the contract but is not installed. The module's classes reach the
// tracked allocation through their own operators new and delete (kelVModule.h).
#pragma once

#include <cstddef>
#include <cstdio>

#include "engine_services.h"

// ---- The module's tracked allocation. ----
// A zero-filled block from global memory, registered with the leak tracker under the
// asking file and line; null for 0 bytes or when memory runs out (reported).
void* TrackedAlloc(std::size_t bytes, const char* file, int line);
// Unregisters and releases a block from TrackedAlloc; null is ignored.
void TrackedFree(void* block);
// count elements of size bytes each; a count whose byte size overflows is a failure.
void* TrackedAllocArray(std::size_t count, std::size_t size, const char* file, int line);

#define KEL_ALLOC(bytes) TrackedAlloc((bytes), __FILE__, __LINE__)
#define KEL_ALLOC_ARRAY(type, count) static_cast<type*>(TrackedAllocArray((count), sizeof(type), __FILE__, __LINE__))

// KEL_NEW Type(...) takes a tracked block tagged with the creating file and line, and
// yields null (constructing nothing) when memory runs out; delete returns the block
// through TrackedFree. Type is a class with KEL_TRACKED_OPERATORS.
#define KEL_NEW new (__FILE__, __LINE__)

// ---- Names and texts. ----
// Case-folded comparison of two names: A-Z fold to a-z, bytes compare unsigned;
// not locale dependent. Null compares as the empty text.
int kelNameCompare(const char* a, const char* b);
// Copies src into a buffer of size bytes, cut to fit and always terminated; null copies as empty.
void kelCopyText(char* dst, std::size_t size, const char* src);

// ---- The parameter file. ----
class kelModuleClass;
// The text of a class's parameter file, as Save writes it, into an open stream; false
// when a write failed. The stream is neither flushed nor closed.
bool kelWriteParamText(std::FILE* stream, const kelModuleClass& moduleClass);
