# The Windows build: fly_spritetrail.dll for 32-bit Windows with the Microsoft C++ ABI,
# the stand-in engine as four DLLs, and the programs that test them under Wine.
# Included by the Makefile; `make windows` and `make test-windows`.
#
# The module, the check host and the differential dump are built by clang for
# i686-pc-windows-msvc (thiscall, the Microsoft vtable layout and name decoration)
# and linked by lld-link against import libraries made with llvm-dlltool from .def
# files: kernel32 and msvcrt from windows/, the engine DLLs from the .def each one's
# link writes. No vendor runtime exists here: runtime_windows.cpp is the little the
# compiler needs. The engine DLLs have a C interface and are built by MinGW-w64 g++,
# with its C++ library linked in statically.

WIN         := build/windows
WIN_OBJ     := $(WIN)/obj
WIN_CLANG   ?= clang-14
WIN_LINK    ?= lld-link-14
WIN_DLLTOOL ?= llvm-dlltool-14
WIN_GXX     ?= i686-w64-mingw32-g++-win32
WIN_MINGW_CXX := /usr/lib/gcc/i686-w64-mingw32/12-win32/include/c++
WINE        ?= wine
WIN_TOOLS   := $(WIN_CLANG) $(WIN_LINK) $(WIN_DLLTOOL) $(WIN_GXX)

WIN_WARN := -Wall -Wextra -Wpedantic $(if $(filter ON,$(WERROR)),-Werror)
# SSE2 arithmetic, as the Linux build does it, so both compute the same bits.
WIN_MATH := -msse2 -mfpmath=sse
WIN_CXXFLAGS := --target=i686-pc-windows-msvc -std=c++20 -O2 $(WIN_MATH) -fno-exceptions -fno-rtti \
  -fno-threadsafe-statics -fgnuc-version=12 -nostdinc++ \
  -isystem $(WIN_MINGW_CXX) -isystem $(WIN_MINGW_CXX)/i686-w64-mingw32 -isystem /usr/share/mingw-w64/include \
  -D_ALLOCA_S_MARKER_SIZE=8 -fmacro-prefix-map=$(CURDIR)/= $(WIN_WARN) \
  -Icode/_INCLUDE -Icode/platform -Icode/objects/flySpriteTrail -Icode/engine
WIN_GXXFLAGS := -std=c++20 -O2 $(WIN_MATH) -fmacro-prefix-map=$(CURDIR)/= $(WIN_WARN) \
  -Icode/_INCLUDE -Icode/platform -Icode/engine -DKEL_BUILDING_ENGINE
WIN_LDFLAGS := -nologo -machine:x86 -nodefaultlib -opt:ref -merge:.CRT=.rdata

# ---- Sources ----
# The runtime the DLL and the programs each carry.
WIN_RUNTIME_SRC := code/platform/runtime_windows.cpp code/platform/sinf_windows.cpp code/platform/sincos_windows.cpp
WIN_MODULE_SRC := $(wildcard code/framework/*.cpp) $(wildcard code/objects/flySpriteTrail/*.cpp) \
  code/platform/d3dx.cpp $(WIN_RUNTIME_SRC) code/platform/dll_entry_windows.cpp
WIN_PROGRAM_SRC := $(WIN_RUNTIME_SRC) tests/windows/exe_entry_windows.cpp
WIN_DUMP_SRC := tests/differential/dump_main.cpp tests/differential/scenario.cpp \
  tests/differential/plugin_loader_windows.cpp
WIN_CHECK_SRC := tests/windows/check_host.cpp tests/windows/layout_windows.cpp tests/windows/runtime_check.cpp \
  tests/differential/plugin_loader_windows.cpp

win_obj = $(patsubst %.cpp,$(WIN_OBJ)/$(1)/%.obj,$(2))
WIN_MODULE_OBJ := $(call win_obj,module,$(WIN_MODULE_SRC))
WIN_PROGRAM_OBJ := $(call win_obj,host,$(WIN_PROGRAM_SRC))
WIN_DUMP_OBJ := $(call win_obj,host,$(WIN_DUMP_SRC)) $(WIN_PROGRAM_OBJ)
WIN_CHECK_OBJ := $(call win_obj,host,$(WIN_CHECK_SRC)) $(WIN_PROGRAM_OBJ)

WIN_ENGINE := zrKernel zrMemLeak zrsh zrWorld
WIN_ENGINE_DLL := $(patsubst %,$(WIN)/%.dll,$(WIN_ENGINE))
WIN_ENGINE_LIB := $(patsubst %,$(WIN)/lib/%.lib,$(WIN_ENGINE))
WIN_SYSTEM_LIB := $(WIN)/lib/kernel32.lib $(WIN)/lib/msvcrt.lib

.PHONY: windows test-windows windows-check
windows: windows-check $(WIN)/fly_spritetrail.dll $(WIN_ENGINE_DLL) $(WIN)/differential_dump.exe $(WIN)/check_host.exe
	@echo "windows: $(WIN)/fly_spritetrail.dll and the engine DLLs"

# A clear answer when the cross tools are missing (.ci/run installs them).
windows-check:
	@for tool in $(WIN_TOOLS); do \
	  command -v $$tool > /dev/null || { echo "windows: $$tool not found (packages clang-14, lld-14, llvm-14, g++-mingw-w64-i686-win32)"; exit 1; }; \
	done
	@test -d $(WIN_MINGW_CXX) || { echo "windows: no MinGW-w64 C++ headers in $(WIN_MINGW_CXX) (package g++-mingw-w64-i686-win32)"; exit 1; }

# ---- Compiling ----
$(WIN_OBJ)/module/%.obj: %.cpp windows/windows.mk
	@mkdir -p $(@D)
	@echo "windows: $<"
	@$(WIN_CLANG) $(WIN_CXXFLAGS) -DKEL_BUILDING_MODULE -MMD -MP -c $< -o $@

$(WIN_OBJ)/host/%.obj: %.cpp windows/windows.mk
	@mkdir -p $(@D)
	@echo "windows: $< (host)"
	@$(WIN_CLANG) $(WIN_CXXFLAGS) -Itests/differential -MMD -MP -c $< -o $@

-include $(shell find $(WIN_OBJ) -name '*.d' 2>/dev/null)

# ---- Import libraries ----
$(WIN)/lib/%.lib: windows/%.def
	@mkdir -p $(@D)
	$(WIN_DLLTOOL) -m i386 -k -d $< -l $@

# The engine DLLs' own: from the .def their link wrote.
$(WIN)/lib/zr%.lib: $(WIN)/zr%.dll
	@mkdir -p $(@D)
	$(WIN_DLLTOOL) -m i386 -d $(WIN)/lib/zr$*.def -D zr$*.dll -l $@

# ---- The stand-in engine ----
WIN_ENGINE_LINK = @echo "windows: $@"; $(WIN_GXX) -shared -static-libgcc -static-libstdc++ -Wl,--output-def,$(WIN)/lib/$(basename $(@F)).def
WIN_ENGINE_HEADERS := $(wildcard code/engine/*.h code/_INCLUDE/*.h code/platform/*.h) windows/windows.mk
# Each DLL links the ones it calls; the leak report reads the world.
$(WIN)/zrKernel.dll: code/engine/zrKernel.cpp $(WIN_ENGINE_HEADERS)
	@mkdir -p $(WIN)/lib
	$(WIN_ENGINE_LINK) $(WIN_GXXFLAGS) $< -o $@
$(WIN)/zrsh.dll: code/engine/zrsh.cpp $(WIN)/zrKernel.dll $(WIN_ENGINE_HEADERS)
	$(WIN_ENGINE_LINK) $(WIN_GXXFLAGS) $< $(WIN)/zrKernel.dll -o $@
$(WIN)/zrWorld.dll: code/engine/zrWorld.cpp $(WIN)/zrKernel.dll $(WIN)/zrsh.dll $(WIN_ENGINE_HEADERS)
	$(WIN_ENGINE_LINK) $(WIN_GXXFLAGS) $< $(WIN)/zrKernel.dll $(WIN)/zrsh.dll -o $@
$(WIN)/zrMemLeak.dll: code/engine/zrMemLeak.cpp $(WIN)/zrKernel.dll $(WIN)/zrWorld.dll $(WIN_ENGINE_HEADERS)
	$(WIN_ENGINE_LINK) $(WIN_GXXFLAGS) $< $(WIN)/zrKernel.dll $(WIN)/zrWorld.dll -o $@

# ---- The module ----
$(WIN)/fly_spritetrail.dll: $(WIN_MODULE_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
	$(WIN_LINK) $(WIN_LDFLAGS) -dll -entry:_DllMainCRTStartup -out:$@ -implib:$(WIN)/lib/fly_spritetrail.lib \
	  $(WIN_MODULE_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)

# ---- Programs ----
WIN_EXE_LINK = $(WIN_LINK) $(WIN_LDFLAGS) -subsystem:console -entry:mainCRTStartup -out:$@
$(WIN)/differential_dump.exe: $(WIN_DUMP_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
	$(WIN_EXE_LINK) $(WIN_DUMP_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
$(WIN)/check_host.exe: $(WIN_CHECK_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
	$(WIN_EXE_LINK) $(WIN_CHECK_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)

# ---- The sine sweep ----
# tests/differential/trig_sweep.cpp: the runtime's sin, cos and sinf against the Linux
# build's over every binade, compared under Wine with a table the Linux build writes.
WIN_SWEEP_OBJ := $(call win_obj,host,tests/differential/trig_sweep.cpp) $(WIN_PROGRAM_OBJ)
windows: $(WIN)/trig_sweep.exe
$(WIN)/trig_sweep.exe: $(WIN_SWEEP_OBJ) $(WIN_SYSTEM_LIB)
	$(WIN_EXE_LINK) $(WIN_SWEEP_OBJ) $(WIN_SYSTEM_LIB)

# ---- Tests under Wine ----
# Skipped, with the reason, where Wine or the cross tools are missing.
test-windows:
	@if ! command -v $(WINE) > /dev/null; then \
	  echo "test-windows: skipped: wine not found (packages wine and wine32:i386)"; exit 0; fi; \
	for tool in $(WIN_TOOLS); do \
	  if ! command -v $$tool > /dev/null; then echo "test-windows: skipped: $$tool not found"; exit 0; fi; \
	done; \
	$(MAKE) --no-print-directory build windows && WINE=$(WINE) sh tests/windows/test_windows.sh build/debug/bin $(WIN)
