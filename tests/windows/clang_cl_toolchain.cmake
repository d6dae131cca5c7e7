# clang_cl_toolchain.cmake - CMake's Windows target on this Linux machine, as a Visual
# C++ engine's project builds: clang-cl in MSVC mode for 32-bit Windows, lld-link,
# MinGW-w64's headers in place of the Windows SDK's and, since no Visual C++ runtime
# is here, the Windows build's small runtime (its objects, kernel32 and msvcrt import
# libraries) in place of the CRT. Flags and runtime come from the environment, set by
# test_windows.sh from windows/windows.mk: KEL_WIN_CLFLAGS and KEL_WIN_RUNTIME.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(CMAKE_C_COMPILER clang-cl-14)
set(CMAKE_CXX_COMPILER clang-cl-14)
set(CMAKE_LINKER lld-link-14)
set(CMAKE_AR llvm-lib-14)
set(CMAKE_RC_COMPILER llvm-rc-14)
set(CMAKE_MT llvm-mt-14)
# The compiler checks compile only: a program needs the runtime given below.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
separate_arguments(_kel_flags UNIX_COMMAND "$ENV{KEL_WIN_CLFLAGS}")
list(JOIN _kel_flags " " _kel_flags)
# The whole set, CMake's own defaults (/EHsc, /MD) left out: the runtime has no exceptions.
set(CMAKE_CXX_FLAGS "${_kel_flags}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_DEBUG "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "$ENV{KEL_WIN_RUNTIME}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS "-nodefaultlib -entry:mainCRTStartup -subsystem:console -manifest:no" CACHE STRING "" FORCE)
