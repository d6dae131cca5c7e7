// win32.h - the few Win32 services the module uses, as a small layer of our own.
//
// On its home platform the module calls these from the system; here they are
// implemented by libkelplatform with the same names and the behaviour the module
// relies on. Only what the module calls is declared.
#pragma once

#include <cstddef>
#include <cstdint>

#define KEL_PLATFORM_API __attribute__((visibility("default")))

typedef void* HGLOBAL;

// GlobalAlloc flags.
enum : unsigned {
  GMEM_FIXED = 0x00,
  GMEM_MOVEABLE = 0x02,
  GMEM_ZEROINIT = 0x40,
  GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,  // 0x42: what the tracked allocation asks for
};

constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10u;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80u;

struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

extern "C" {
// Global memory: a handle that locks to a block; GMEM_ZEROINIT blocks come zero-filled.
KEL_PLATFORM_API HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes);
KEL_PLATFORM_API void* GlobalLock(HGLOBAL handle);
KEL_PLATFORM_API HGLOBAL GlobalHandle(const void* block);
KEL_PLATFORM_API int GlobalUnlock(HGLOBAL handle);
KEL_PLATFORM_API HGLOBAL GlobalFree(HGLOBAL handle);  // null on success
KEL_PLATFORM_API std::size_t GlobalSize(HGLOBAL handle);

// Files: attributes of a path (INVALID_FILE_ATTRIBUTES when it does not exist),
// and a byte-for-byte copy; CopyFileA answers nonzero on success.
KEL_PLATFORM_API uint32_t GetFileAttributesA(const char* path);
KEL_PLATFORM_API int CopyFileA(const char* from, const char* to, int failIfExists);

// Clock: the local wall-clock time.
KEL_PLATFORM_API void GetLocalTime(SYSTEMTIME* time);
}
