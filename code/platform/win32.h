// win32.h - the few Win32 services the module uses, as a small layer of our own.
//
// On its home platform the module calls these from the system (kernel32.dll, as the
// Windows build does); on Linux they are implemented by libkelplatform with the same
// names and the behaviour the module relies on. Only what the module calls is declared.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// On Windows these are kernel32's own, imported with its calling convention.
#define KEL_PLATFORM_API __declspec(dllimport)
#define KEL_WINAPI __stdcall
#else
#define KEL_PLATFORM_API __attribute__((visibility("default")))
#define KEL_WINAPI
#endif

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
constexpr uint32_t FILE_ATTRIBUTE_DEVICE = 0x40u;  // neither a folder nor a regular file: a device, a fifo, a socket
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80u;
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400u;  // a symbolic link, beside what it leads to

constexpr std::size_t MAX_PATH = 260;  // the room GetTempFileNameA writes into
constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x1u;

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
KEL_PLATFORM_API HGLOBAL KEL_WINAPI GlobalAlloc(unsigned flags, std::size_t bytes);
KEL_PLATFORM_API void* KEL_WINAPI GlobalLock(HGLOBAL handle);
KEL_PLATFORM_API HGLOBAL KEL_WINAPI GlobalHandle(const void* block);
KEL_PLATFORM_API int KEL_WINAPI GlobalUnlock(HGLOBAL handle);
KEL_PLATFORM_API HGLOBAL KEL_WINAPI GlobalFree(HGLOBAL handle);  // null on success
KEL_PLATFORM_API std::size_t KEL_WINAPI GlobalSize(HGLOBAL handle);

// Files: attributes of a path (INVALID_FILE_ATTRIBUTES when it does not exist),
// and a byte-for-byte copy; CopyFileA answers nonzero on success. With failIfExists
// the copy lands only where nothing stands, in one step: of two copies racing for a
// name, one fails.
KEL_PLATFORM_API uint32_t KEL_WINAPI GetFileAttributesA(const char* path);
KEL_PLATFORM_API int KEL_WINAPI CopyFileA(const char* from, const char* to, int failIfExists);

// A new empty file of a name no other file in folder has, named into name (MAX_PATH
// bytes); answers the number that makes the name unique, 0 on failure. With unique
// nonzero the name is only formed, and nothing is created.
KEL_PLATFORM_API unsigned KEL_WINAPI GetTempFileNameA(const char* folder, const char* prefix, unsigned unique, char* name);
// Renames a file; with MOVEFILE_REPLACE_EXISTING over an existing file in one step,
// so a reader sees the old file or the new one, never neither. Nonzero on success.
KEL_PLATFORM_API int KEL_WINAPI MoveFileExA(const char* from, const char* to, uint32_t flags);
KEL_PLATFORM_API int KEL_WINAPI DeleteFileA(const char* path);  // nonzero on success

// Clock: the local wall-clock time.
KEL_PLATFORM_API void KEL_WINAPI GetLocalTime(SYSTEMTIME* time);
}
