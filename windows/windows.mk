# The Windows build: fly_spritetrail.dll for 32-bit Windows with the Microsoft C++ ABI,
# the stand-in engine as four DLLs, and the programs that test them under Wine.
# Included by the Makefile; `make windows` and `make test-windows`.
#
# The module, the check host and the differential dump are built by clang for
# i686-pc-windows-msvc (thiscall, the Microsoft vtable layout and name decoration)
# and linked by lld-link against import libraries made with llvm-dlltool from .def
# files: kernel32 and msvcrt from windows/, the engine DLLs from the .def each one's
# link writes. No vendor runtime exists here: runtime_windows.cpp is the little the
# compiler needs. The engine DLLs have a C interface and are built by clang for
# MinGW-w64's target with MinGW's C++ library linked in statically, and linked by lld
# with a PDB each.

WIN         := build/windows
WIN_OBJ     := $(WIN)/obj
WIN_CLANG   ?= clang-14
WIN_LINK    ?= lld-link-14
WIN_DLLTOOL ?= llvm-dlltool-14
WIN_GXX     ?= i686-w64-mingw32-g++-win32
# The engine DLLs' compiler: clang for MinGW-w64's target, with MinGW's C++ library,
# so that lld writes a PDB for each (the debugger and the samples load them too).
WIN_ENGINE_CXX ?= clang++-14
WIN_ENGINE_LD  ?= ld.lld-14
WIN_MINGW_GCC = $(patsubst %/include/c++,%,$(WIN_MINGW_CXX))
# The C++ headers of MinGW-w64's GCC, whichever version the package brings (the newest if several).
WIN_MINGW_CXX := $(shell ls -d /usr/lib/gcc/i686-w64-mingw32/*-win32/include/c++ 2>/dev/null | sort -V | tail -n 1)
WINE        ?= wine
WIN_TOOLS   := $(WIN_CLANG) $(WIN_ENGINE_CXX) $(WIN_ENGINE_LD) $(WIN_LINK) $(WIN_DLLTOOL) $(WIN_GXX) llvm-rc-14 llvm-readobj-14 llvm-pdbutil-14

WIN_WARN := -Wall -Wextra -Wpedantic $(if $(filter ON,$(WERROR)),-Werror)
# SSE2 arithmetic with no multiply-add fused, as the Linux build does it, so both
# compute the same bits (code/platform/trig.cpp relies on it).
WIN_MATH := -msse2 -mfpmath=sse -ffp-contract=off
WIN_CXXFLAGS := --target=i686-pc-windows-msvc -std=c++20 -O2 $(WIN_MATH) -fno-exceptions \
  -fno-threadsafe-statics -fgnuc-version=12 -nostdinc++ \
  -isystem $(WIN_MINGW_CXX) -isystem $(WIN_MINGW_CXX)/i686-w64-mingw32 -isystem /usr/share/mingw-w64/include \
  -D_ALLOCA_S_MARKER_SIZE=8 -fmacro-prefix-map=$(CURDIR)/= $(WIN_WARN) \
  -D_X86_ -DKEL_D3DX_GLOBAL_NAMES -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
  -Icode/_INCLUDE -Icode/platform -Icode/objects/flySpriteTrail -Icode/engine
WIN_GXXFLAGS := --target=i686-w64-mingw32 -nostdinc++ -isystem $(WIN_MINGW_CXX) -isystem $(WIN_MINGW_CXX)/i686-w64-mingw32 \
  -g -gcodeview -fdebug-prefix-map=$(CURDIR)/= -std=c++20 -O2 $(WIN_MATH) -fmacro-prefix-map=$(CURDIR)/= $(WIN_WARN) -DKEL_D3DX_GLOBAL_NAMES \
  -Icode/_INCLUDE -Icode/platform -Icode/engine -DKEL_BUILDING_ENGINE
WIN_LDFLAGS := -nologo -machine:x86 -nodefaultlib -opt:ref -merge:.CRT=.rdata

# ---- The package's version, debug information and oldest Windows ----
# The version is the top CMakeLists.txt's project() VERSION, read from there: the
# version resource carries all three numbers, the image version major.minor.
WIN_VERSION := $(shell sed -n 's/^project(fly_spritetrail VERSION \([0-9]*\.[0-9]*\.[0-9]*\)[ )].*/\1/p' CMakeLists.txt)
WIN_VERSION_WORDS := $(subst ., ,$(WIN_VERSION))
WIN_RCFLAGS := /D KEL_VERSION_MAJOR=$(word 1,$(WIN_VERSION_WORDS)) /D KEL_VERSION_MINOR=$(word 2,$(WIN_VERSION_WORDS)) \
  /D KEL_VERSION_PATCH=$(word 3,$(WIN_VERSION_WORDS))
WIN_RC ?= llvm-rc-14
# CodeView in the objects and a PDB beside the DLL, named in its debug directory by
# file name alone (no build path); the time stamp a hash of the image, so a build is
# reproducible. Subsystem 5.01: the DLL loads on Windows XP SP3 (docs/integration.md).
WIN_MODULE_DEBUG := -g -gcodeview -fdebug-prefix-map=$(CURDIR)/=
WIN_MODULE_LINK = -debug -pdb:$(WIN)/fly_spritetrail.pdb -pdbaltpath:%_PDB% -Brepro \
  -version:$(word 1,$(WIN_VERSION_WORDS)).$(word 2,$(WIN_VERSION_WORDS)) -subsystem:windows,5.01

$(WIN_OBJ)/fly_spritetrail.res: windows/fly_spritetrail.rc CMakeLists.txt
	@mkdir -p $(@D)
	@test $(words $(WIN_VERSION_WORDS)) -eq 3 || { echo "windows: no project() VERSION x.y.z in CMakeLists.txt"; exit 1; }
	$(WIN_RC) $(WIN_RCFLAGS) /FO $@ windows/fly_spritetrail.rc

# ---- Sources ----
# The runtime the DLL and the programs each carry.
WIN_RUNTIME_SRC := code/platform/runtime_windows.cpp
WIN_MODULE_SRC := $(wildcard code/framework/*.cpp) $(wildcard code/objects/flySpriteTrail/*.cpp) \
  code/platform/d3dx.cpp code/platform/trig.cpp $(WIN_RUNTIME_SRC) code/platform/dll_entry_windows.cpp
WIN_PROGRAM_SRC := $(WIN_RUNTIME_SRC) tests/windows/exe_entry_windows.cpp
WIN_DUMP_SRC := tests/differential/dump_main.cpp tests/differential/scenario.cpp \
  tests/differential/plugin_loader_windows.cpp
WIN_CHECK_SRC := tests/windows/check_host.cpp tests/windows/runtime_check.cpp \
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
	  command -v $$tool > /dev/null || { echo "windows: $$tool not found (packages clang-14, clang-tools-14, lld-14, llvm-14, g++-mingw-w64-i686-win32)"; exit 1; }; \
	done
	@test -n "$(WIN_MINGW_CXX)" && test -d "$(WIN_MINGW_CXX)" || \
	  { echo "windows: no MinGW-w64 C++ headers in /usr/lib/gcc/i686-w64-mingw32/*-win32/include/c++ (package g++-mingw-w64-i686-win32)"; exit 1; }

# ---- Compiling ----
$(WIN_OBJ)/module/%.obj: %.cpp windows/windows.mk
	@mkdir -p $(@D)
	@echo "windows: $<"
	@$(WIN_CLANG) $(WIN_CXXFLAGS) $(WIN_MODULE_DEBUG) -frtti -DKEL_BUILDING_MODULE -MMD -MP -c $< -o $@

$(WIN_OBJ)/host/%.obj: %.cpp windows/windows.mk
	@mkdir -p $(@D)
	@echo "windows: $< (host)"
	@$(WIN_CLANG) $(WIN_CXXFLAGS) -fno-rtti -Itests/differential -Itests/support -MMD -MP -c $< -o $@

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
WIN_ENGINE_LINK = @echo "windows: $@"; $(WIN_ENGINE_CXX) --ld-path=$(WIN_ENGINE_LD) -shared -L$(WIN_MINGW_GCC) -static-libgcc \
  -static-libstdc++ -Wl,--output-def,$(WIN)/lib/$(basename $(@F)).def -Wl,--pdb=$(basename $@).pdb \
  -Wl,-Xlink=-pdbaltpath:%_PDB% -Wl,-Xlink=-Brepro
WIN_ENGINE_HEADERS := $(wildcard code/engine/*.h code/_INCLUDE/*.h code/platform/*.h) windows/windows.mk
# Each DLL links the ones it calls; the leak report reads the world.
$(WIN)/zrKernel.dll: code/engine/zrKernel.cpp $(WIN_ENGINE_HEADERS)
	@mkdir -p $(WIN)/lib
	$(WIN_ENGINE_LINK) $(WIN_GXXFLAGS) $< -o $@
$(WIN)/zrsh.dll: code/engine/zrsh.cpp $(WIN)/lib/zrKernel.lib $(WIN_ENGINE_HEADERS)
	$(WIN_ENGINE_LINK) $(WIN_GXXFLAGS) $< $(WIN)/lib/zrKernel.lib -o $@
$(WIN)/zrWorld.dll: code/engine/zrWorld.cpp $(WIN)/lib/zrKernel.lib $(WIN)/lib/zrsh.lib $(WIN_ENGINE_HEADERS)
	$(WIN_ENGINE_LINK) $(WIN_GXXFLAGS) $< $(WIN)/lib/zrKernel.lib $(WIN)/lib/zrsh.lib -o $@
$(WIN)/zrMemLeak.dll: code/engine/zrMemLeak.cpp $(WIN)/lib/zrKernel.lib $(WIN)/lib/zrWorld.lib $(WIN_ENGINE_HEADERS)
	$(WIN_ENGINE_LINK) $(WIN_GXXFLAGS) $< $(WIN)/lib/zrKernel.lib $(WIN)/lib/zrWorld.lib -o $@

# ---- The module ----
$(WIN)/fly_spritetrail.dll: $(WIN_MODULE_OBJ) $(WIN_OBJ)/fly_spritetrail.res $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
	$(WIN_LINK) $(WIN_LDFLAGS) -dll -entry:_DllMainCRTStartup -out:$@ -implib:$(WIN)/lib/fly_spritetrail.lib \
	  $(WIN_MODULE_LINK) $(WIN_MODULE_OBJ) $(WIN_OBJ)/fly_spritetrail.res $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)

# ---- Programs ----
WIN_EXE_LINK = $(WIN_LINK) $(WIN_LDFLAGS) -subsystem:console -entry:mainCRTStartup -out:$@
$(WIN)/differential_dump.exe: $(WIN_DUMP_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
	$(WIN_EXE_LINK) $(WIN_DUMP_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
$(WIN)/check_host.exe: $(WIN_CHECK_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
	$(WIN_EXE_LINK) $(WIN_CHECK_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)

# ---- The sine sweep ----
# tests/differential/trig_sweep.cpp: code/platform/trig.cpp's sin, cos and sinf as the
# DLL compiles them against the Linux build's over every binade, compared under Wine
# with a table the Linux build writes.
WIN_SWEEP_OBJ := $(call win_obj,host,tests/differential/trig_sweep.cpp code/platform/trig.cpp) $(WIN_PROGRAM_OBJ)
windows: $(WIN)/trig_sweep.exe
$(WIN)/trig_sweep.exe: $(WIN_SWEEP_OBJ) $(WIN_SYSTEM_LIB)
	$(WIN_EXE_LINK) $(WIN_SWEEP_OBJ) $(WIN_SYSTEM_LIB)

# ---- A Visual C++ engine's side: the installed headers under clang-cl ----
# The package's headers (code/installed_headers.txt) staged as install-windows installs
# them; the hosts see nothing else of the tree. msvc_strict.cpp is compiled only: the
# headers as Visual C++ itself reads them. msvc_host.cpp in each include order with
# RTTI, and once more with /Gz, is linked and run under Wine by test_windows.sh.
WIN_CL ?= clang-cl-14
WIN_TOOLS += $(WIN_CL)
WIN_HEADERS := $(shell sed -n '/^[^\#]/p' code/installed_headers.txt)
WIN_INCLUDE := $(WIN)/include/fly_spritetrail
WIN_STAGED_HEADERS := $(addprefix $(WIN_INCLUDE)/,$(notdir $(WIN_HEADERS))) $(WIN_INCLUDE)/kelVersion.h
WIN_CLFLAGS := --target=i686-pc-windows-msvc /nologo /W4 /WX /std:c++17 /O1 /Zl /GS- /EHs-c- -fgnuc-version=12 -D_X86_ \
  /clang:-nostdinc++ -imsvc $(WIN_MINGW_CXX) -imsvc $(WIN_MINGW_CXX)/i686-w64-mingw32 \
  -imsvc /usr/share/mingw-w64/include -D_ALLOCA_S_MARKER_SIZE=8 -I$(WIN_INCLUDE)
WIN_MSVC_HOSTS := $(patsubst %,$(WIN)/msvc_host_%.exe,order1 order2 order3 order4 gz zp1)

# kelVersion.h from the template CMake's configure_file reads, with the same numbers.
$(WIN_INCLUDE)/kelVersion.h: code/_INCLUDE/kelVersion.h.in CMakeLists.txt
	@mkdir -p $(@D)
	@test $(words $(WIN_VERSION_WORDS)) -eq 3 || { echo "windows: no project() VERSION x.y.z in CMakeLists.txt"; exit 1; }
	@sed -e 's/@PROJECT_VERSION_MAJOR@/$(word 1,$(WIN_VERSION_WORDS))/g' \
	  -e 's/@PROJECT_VERSION_MINOR@/$(word 2,$(WIN_VERSION_WORDS))/g' \
	  -e 's/@PROJECT_VERSION_PATCH@/$(word 3,$(WIN_VERSION_WORDS))/g' -e 's/@PROJECT_VERSION@/$(WIN_VERSION)/g' $< > $@
$(WIN_INCLUDE)/%.h: $(WIN_HEADERS) code/installed_headers.txt
	@mkdir -p $(@D)
	@cp $(filter %/$(@F),$(WIN_HEADERS)) $@

$(WIN)/obj/msvc/strict.stamp: tests/windows/msvc_strict.cpp $(WIN_STAGED_HEADERS)
	@mkdir -p $(@D)
	@echo "windows: $< (clang-cl, as Visual C++ reads the headers)"
	@$(WIN_CL) $(WIN_CLFLAGS) /Zs $<
	@touch $@
$(WIN)/obj/msvc/host_order%.obj: tests/windows/msvc_host.cpp tests/windows/check_runner.h $(WIN_STAGED_HEADERS) windows/windows.mk
	@mkdir -p $(@D)
	@echo "windows: $< (clang-cl, include order $*)"
	@$(WIN_CL) $(WIN_CLFLAGS) /GR -DKEL_INCLUDE_ORDER=$* /c $< /Fo$@
$(WIN)/obj/msvc/host_gz.obj: tests/windows/msvc_host.cpp tests/windows/check_runner.h $(WIN_STAGED_HEADERS) windows/windows.mk
	@mkdir -p $(@D)
	@echo "windows: $< (clang-cl, /Gz)"
	@$(WIN_CL) $(WIN_CLFLAGS) /GR /Gz -DKEL_HOST_STDCALL -DKEL_INCLUDE_ORDER=2 /c $< /Fo$@
# /Zp1: the headers pin their own packing, so the engine's layout holds. With the
# pins taken out, their static_asserts must stop the same compile.
$(WIN)/obj/msvc/host_zp1.obj: tests/windows/msvc_host.cpp tests/windows/check_runner.h $(WIN_STAGED_HEADERS) windows/windows.mk
	@mkdir -p $(@D)/unpinned
	@echo "windows: $< (clang-cl, /Zp1; and with the headers' packing pins taken out, refused)"
	@for h in $(WIN_STAGED_HEADERS); do sed '/^#pragma pack/d' $$h > $(@D)/unpinned/$$(basename $$h); done
	@if $(WIN_CL) -I$(@D)/unpinned $(WIN_CLFLAGS) /GR /Zp1 -DKEL_HOST_PACK1 -DKEL_INCLUDE_ORDER=2 /Zs $< \
	  > $(@D)/unpinned/compile.log 2>&1; then \
	  echo "windows: /Zp1 without the packing pins compiled: the headers' layout checks did not stop it"; exit 1; fi
	@grep -q "not the engine's layout" $(@D)/unpinned/compile.log || \
	  { cat $(@D)/unpinned/compile.log; echo "windows: /Zp1 without the pins failed, but not on a layout check"; exit 1; }
	@$(WIN_CL) $(WIN_CLFLAGS) /GR /Zp1 -DKEL_HOST_PACK1 -DKEL_INCLUDE_ORDER=2 /c $< /Fo$@
$(WIN)/msvc_host_%.exe: $(WIN)/obj/msvc/host_%.obj $(WIN)/obj/msvc/strict.stamp $(WIN_PROGRAM_OBJ) $(WIN_ENGINE_LIB) \
  $(WIN_SYSTEM_LIB)
	$(WIN_EXE_LINK) $< $(WIN_PROGRAM_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
windows: $(WIN_MSVC_HOSTS)
.SECONDARY: $(patsubst $(WIN)/msvc_host_%.exe,$(WIN)/obj/msvc/host_%.obj,$(WIN_MSVC_HOSTS))

# An engine with a heap of its own: its global new and delete on a private heap, so
# the runtime's operators stay out; linked against the module's import library.
WIN_HEAP_HOST_RUNTIME := $(WIN_OBJ)/heaphost/runtime_windows.obj $(filter-out %/runtime_windows.obj,$(WIN_PROGRAM_OBJ))
$(WIN_OBJ)/heaphost/runtime_windows.obj: code/platform/runtime_windows.cpp windows/windows.mk
	@mkdir -p $(@D)
	@echo "windows: $< (without the allocation operators)"
	@$(WIN_CLANG) $(WIN_CXXFLAGS) -fno-rtti -DKEL_RUNTIME_HOST_OPERATORS -MMD -MP -c $< -o $@
$(WIN)/obj/msvc/engine_heap_host.obj: tests/windows/engine_heap_host.cpp tests/windows/check_runner.h \
  $(WIN_STAGED_HEADERS) windows/windows.mk
	@mkdir -p $(@D)
	@echo "windows: $< (clang-cl)"
	@$(WIN_CL) $(WIN_CLFLAGS) /c $< /Fo$@
$(WIN)/engine_heap_host.exe: $(WIN)/obj/msvc/engine_heap_host.obj $(WIN_HEAP_HOST_RUNTIME) $(WIN)/fly_spritetrail.dll \
  $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
	$(WIN_EXE_LINK) $< $(WIN_HEAP_HOST_RUNTIME) $(WIN)/lib/fly_spritetrail.lib $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
windows: $(WIN)/engine_heap_host.exe

# ---- The Direct3D 9 sample engine (examples/d3d9host/) ----
# Built by clang-cl as the engine hosts above, against the staged package headers,
# with Direct3D 9 and user32 through import libraries of their own.
WIN_D3D9_LIB := $(WIN)/lib/d3d9.lib $(WIN)/lib/user32.lib
$(WIN)/obj/msvc/d3d9host.obj: examples/d3d9host/d3d9host.cpp $(WIN_STAGED_HEADERS) windows/windows.mk
	@mkdir -p $(@D)
	@echo "windows: $< (clang-cl)"
	@$(WIN_CL) $(WIN_CLFLAGS) /GR /c $< /Fo$@
$(WIN)/d3d9host.exe: $(WIN)/obj/msvc/d3d9host.obj $(WIN_PROGRAM_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB) $(WIN_D3D9_LIB)
	$(WIN_EXE_LINK) $< $(WIN_PROGRAM_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB) $(WIN_D3D9_LIB)
windows: $(WIN)/d3d9host.exe

# ---- The Windows package: make install-windows PREFIX=DIR ----
# bin/: fly_spritetrail.dll and its PDB, with the stand-in engine's DLLs for the
# samples; lib/: the import libraries; include/fly_spritetrail/: the headers of
# code/installed_headers.txt; share/doc/fly_spritetrail/: the docs component of the
# CMake package (one list of the docs, installed from a tree configured for it alone).
# PREFIX is asked for, not assumed.
.PHONY: install-windows
install-windows: windows
	@if [ -z "$(PREFIX)" ]; then echo "install-windows: say where: make install-windows PREFIX=DIR"; exit 2; fi
	@mkdir -p "$(PREFIX)/bin" "$(PREFIX)/lib" "$(PREFIX)/include/fly_spritetrail"
	cp $(WIN)/fly_spritetrail.dll $(WIN)/fly_spritetrail.pdb $(WIN_ENGINE_DLL) $(WIN_ENGINE_DLL:.dll=.pdb) "$(PREFIX)/bin/"
	cp $(WIN)/lib/fly_spritetrail.lib $(WIN_ENGINE_LIB) "$(PREFIX)/lib/"
	cp $(WIN_STAGED_HEADERS) "$(PREFIX)/include/fly_spritetrail/"
	$(CMAKE) -S . -B $(WIN)/docs -DKEL_TESTS=OFF -DKEL_TOOLS=OFF -DKEL_BENCH=OFF -DKEL_PACKAGE_WINDOWS=ON > /dev/null
	cmake --install $(WIN)/docs --component docs --prefix "$(PREFIX)" > /dev/null
	cmake --install $(WIN)/docs --component config --prefix "$(PREFIX)" > /dev/null
	@echo "install-windows: the Windows package is in $(PREFIX)"

# The Windows package as a .zip with its checksum file (make dist in the Makefile).
dist-windows: windows
	rm -rf $(DIST)/$(DIST_WINDOWS) $(DIST)/$(DIST_WINDOWS).zip*
	$(MAKE) --no-print-directory install-windows PREFIX=$(CURDIR)/$(DIST)/$(DIST_WINDOWS) > /dev/null
	cd $(DIST) && /usr/bin/python3 -m zipfile -c $(DIST_WINDOWS).zip $(DIST_WINDOWS) && \
	  sha256sum $(DIST_WINDOWS).zip > $(DIST_WINDOWS).zip.sha256
	rm -rf $(DIST)/$(DIST_WINDOWS)
	sh tests/package/dist_check.sh $(DIST)/$(DIST_WINDOWS).zip windows
	@echo "dist-windows: $(DIST)/$(DIST_WINDOWS).zip and its .sha256"

# ---- Tests under Wine ----
# Skipped, with the reason, where Wine or the cross tools are missing.
test-windows:
	@if ! command -v $(WINE) > /dev/null; then \
	  echo "test-windows: skipped: wine not found (packages wine and wine32:i386)"; exit 0; fi; \
	for tool in $(WIN_TOOLS); do \
	  if ! command -v $$tool > /dev/null; then echo "test-windows: skipped: $$tool not found"; exit 0; fi; \
	done; \
	$(MAKE) --no-print-directory build windows dist-windows && rm -rf $(WIN)/package $(WIN)/unpacked && \
	UNPACKED=$(CURDIR)/$(WIN)/unpacked sh tests/package/dist_check.sh $(DIST)/$(DIST_WINDOWS).zip windows && \
	mv $(WIN)/unpacked/$(DIST_WINDOWS) $(WIN)/package && rmdir $(WIN)/unpacked && \
	WINE=$(WINE) WIN_CL=$(WIN_CL) WIN_LINK=$(WIN_LINK) KEL_WIN_CLFLAGS="$(filter-out -I$(WIN_INCLUDE),$(WIN_CLFLAGS))" \
	  KEL_WIN_EXE_LINK="$(WIN_LDFLAGS) -subsystem:console -entry:mainCRTStartup" \
	  KEL_WIN_RUNTIME="$(abspath $(WIN_PROGRAM_OBJ) $(WIN_SYSTEM_LIB) $(WIN_D3D9_LIB))" \
	  sh tests/windows/test_windows.sh build/debug/bin $(WIN)

# ---- The DLL's own speed ----
# The plug-in's frame timed under Wine (frame_timing.exe loading fly_spritetrail.dll)
# beside the same sources built for Linux with -m32 and loaded as a shared library,
# each run pinned to one core, the two sides alternating run by run, at 1,000 and
# 10,000 trails; bench/dll/compare.sh prints the medians and the ratio.
WIN_TIMING_OBJ := $(call win_obj,host,bench/dll/frame_timing.cpp tests/differential/plugin_loader_windows.cpp) \
  $(WIN_PROGRAM_OBJ)
M32_BENCH := build/m32-bench
# The Linux side is a 32-bit build, as tools/test_m32.sh makes it: 4-byte pointers and
# SSE2 arithmetic, like the DLL's.
M32_FLAGS := -m32 -msse2 -mfpmath=sse
BENCH_CPU ?= 2
.PHONY: bench-windows
$(WIN)/frame_timing.exe: $(WIN_TIMING_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
	$(WIN_EXE_LINK) $(WIN_TIMING_OBJ) $(WIN_ENGINE_LIB) $(WIN_SYSTEM_LIB)
bench-windows:
	@if ! command -v $(WINE) > /dev/null; then \
	  echo "bench-windows: skipped: wine not found (packages wine and wine32:i386)"; exit 0; fi; \
	if ! echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null; then \
	  echo "bench-windows: skipped: g++ cannot build 32-bit programs (needs gcc-multilib and g++-multilib)"; exit 0; fi; \
	set -e; \
	$(MAKE) --no-print-directory windows $(WIN)/frame_timing.exe; \
	$(CMAKE) -S . -B $(M32_BENCH) -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$(M32_FLAGS)" \
	  -DCMAKE_CXX_FLAGS="$(M32_FLAGS)" -DKEL_TESTS=OFF -DKEL_TOOLS=OFF -DKEL_BENCH=OFF -DKEL_DLL_TIMING=ON \
	  -DKEL_WERROR=$(WERROR) > /dev/null; \
	cmake --build $(M32_BENCH) -j $(JOBS) --target kel_dll_frame_timing; \
	WINE=$(WINE) sh bench/dll/compare.sh $(WIN) $(M32_BENCH)/bin $(BENCH_CPU)
