#!/bin/sh
# check_tables.sh WINDOWS_BUILD_DIR - the export and import tables of fly_spritetrail.dll
# and the imports of the engine DLLs, read with llvm-readobj.
#
# The DLL must be PE32 for i386; export CreateObjClass undecorated and every class
# whole with Microsoft decoration (its vftable, constructor, destructor and each of its
# operations); import from the four engine DLLs, kernel32 and msvcrt only, by plain C
# names, and nothing of another compiler's C++ runtime; and from the system only what
# Windows XP SP3 has (windows/windows_xp_sp3.txt), with subsystem version 5.01. Prints
# the tables' figures; exits 1 on the first kind of mismatch, after naming every missing or unexpected entry.
set -u
dir=${1:?usage: check_tables.sh WINDOWS_BUILD_DIR}
here=$(dirname "$0")
readobj=${READOBJ:-llvm-readobj-14}
dll=$dir/fly_spritetrail.dll
failures=0
fail() { echo "check_tables: $*"; failures=$((failures + 1)); }

headers=$($readobj --file-headers "$dll") || { echo "check_tables: cannot read $dll"; exit 1; }
echo "$headers" | grep -q 'Machine: IMAGE_FILE_MACHINE_I386' || fail "$dll is not an i386 image"
echo "$headers" | grep -q 'IMAGE_FILE_DLL' || fail "$dll is not a DLL"
echo "$headers" | grep -q 'Magic: 0x10B' || fail "$dll is not PE32"

exports=$($readobj --coff-exports "$dll" | sed -n 's/^ *Name: //p' | sort)

# Exact names: the factory, each class's vftable, destructor and default constructor
# or constructor from its class, and the two GetParam overloads.
for name in \
  CreateObjClass \
  '??_7kelModuleClass@@6B@' '??_7kelObjClass@@6B@' '??_7kelFlyEffectClass@@6B@' \
  '??_7kelObj@@6B@' '??_7kelSTrailClass@@6B@' '??_7kelSTrail@@6B@' '??_7kelParam@@6B@' \
  '??0kelModuleClass@@QAE@XZ' '??0kelObjClass@@QAE@XZ' '??0kelFlyEffectClass@@QAE@XZ' \
  '??0kelSTrailClass@@QAE@XZ' '??0kelObj@@QAE@PAVkelObjClass@@@Z' '??0kelSTrail@@QAE@PAVkelObjClass@@@Z' \
  '??1kelModuleClass@@UAE@XZ' '??1kelObjClass@@UAE@XZ' '??1kelFlyEffectClass@@UAE@XZ' \
  '??1kelSTrailClass@@UAE@XZ' '??1kelObj@@UAE@XZ' '??1kelSTrail@@UAE@XZ' \
  '?GetParam@kelModuleClass@@UAEPAVkelParam@@PBD@Z' '?GetParam@kelModuleClass@@UAEPAVkelParam@@H@Z'; do
  echo "$exports" | grep -qxF -- "$name" || fail "export missing: $name"
done

# Every operation of every class, by its decorated name's start: ?Operation@Class@@.
check_members() {
  class=$1
  shift
  for member in "$@"; do
    echo "$exports" | grep -qF -- "?$member@$class@@" || fail "export missing: $class::$member"
  done
}
check_members kelModuleClass AddParam SortParams SetModule GetModule AddRef Release GetRefCount GetParam \
  PrintParams Create Setup GetName GetNext SetNext PrintComments Save Backup backup_file
check_members kelObjClass AddRef Release Create CreateObj Identify ParamChanged PrintInfo LoadData SaveData \
  GetDataSize GetClassID SetClassID
check_members kelFlyEffectClass Identify CreateFlyEffect
check_members kelObj GetName GetClass LoadData SaveData GetDataSize LoadData_2 SaveData_2 GetDataSize_2
check_members kelSTrailClass AddRef Release Create Identify ParamChanged CreateFlyEffect
check_members kelSTrail TrailClass
check_members kelParam GetValueText

# Nothing but the factory and the classes.
stray=$(echo "$exports" | grep -vx 'CreateObjClass' | grep -v '^?*?[^@]*@*kel[A-Za-z]*@@\|^??_[0-9A-Z]kel[A-Za-z]*@@')
[ -z "$stray" ] || fail "unexpected exports: $(echo "$stray" | tr '\n' ' ')"

# Imports: DLL by DLL.
imports() { $readobj --coff-imports "$1" | awk '/^ *Name: /{dll=$2} /^ *Symbol: /{print dll, $2}'; }
module_imports=$(imports "$dll")
dlls=$(echo "$module_imports" | awk '{print $1}' | sort -u | tr '\n' ' ')
[ "$dlls" = "kernel32.dll msvcrt.dll zrKernel.dll zrMemLeak.dll zrWorld.dll zrsh.dll " ] ||
  fail "fly_spritetrail.dll imports from: $dlls(want kernel32, msvcrt and the four engine DLLs)"
decorated=$(echo "$module_imports" | awk '$2 ~ /^\?/')
[ -z "$decorated" ] || fail "C++ names imported: $(echo "$decorated" | tr '\n' ' ')"
for name in GlobalAlloc GlobalLock GlobalHandle GlobalUnlock GlobalFree GetFileAttributesA GetLocalTime CopyFileA \
  GetTempFileNameA MoveFileExA DeleteFileA; do
  echo "$module_imports" | grep -qx "kernel32.dll $name" || fail "kernel32 import missing: $name"
done
for name in kelConsole_Print kelRandom_Rand kelTimer_GetTime kelTimer_GetDeltaTime kelTimer_GetDeltaTicks \
  kelMemLeak_Alloc kelMemLeak_Free kelMemLeak_AllocFailed kelVWorld_CreateEntity kelVWorld_DestroyEntity \
  kelVShader_CreateShader kelVShader_DestroyShader kelVShader_SetTime kelVShader_DrawSprite; do
  echo "$module_imports" | grep -q " $name\$" || fail "engine import missing: $name"
done

# The oldest Windows: every system import is one Windows XP SP3 has, and the image
# says subsystem 5.01, which XP's loader takes.
oldest=$here/../../windows/windows_xp_sp3.txt
system_imports=$(echo "$module_imports" | grep '^kernel32.dll \|^msvcrt.dll ')
newer=$(echo "$system_imports" | grep -vxF -f "$oldest")
[ -z "$newer" ] || fail "imported but not on Windows XP SP3 (windows/windows_xp_sp3.txt): $(echo "$newer" | tr '\n' ' ')"
echo "$headers" | grep -q 'MajorSubsystemVersion: 5$' && echo "$headers" | grep -q 'MinorSubsystemVersion: 1$' ||
  fail "the subsystem version is not 5.01"

# The sines are the module's own on every platform: it imports none from the C runtime.
c_sines=$(echo "$module_imports" | grep -ix 'msvcrt.dll \(sin\|cos\|tan\|sinf\|cosf\|tanf\|_CIsin\|_CIcos\)')
[ -z "$c_sines" ] || fail "imports the C runtime's sines: $(echo "$c_sines" | tr '\n' ' ')"

# The engine DLLs carry their C++ library inside: they import only system and engine DLLs.
for engine in zrKernel zrMemLeak zrsh zrWorld; do
  other=$(imports "$dir/$engine.dll" | awk '{print $1}' | sort -u |
    grep -vix 'kernel32.dll\|msvcrt.dll\|zrKernel.dll\|zrMemLeak.dll\|zrsh.dll\|zrWorld.dll')
  [ -z "$other" ] || fail "$engine.dll imports from $(echo "$other" | tr '\n' ' ')"
done

count() { echo "$module_imports" | grep -c "^$1 "; }
echo "check_tables: fly_spritetrail.dll exports $(echo "$exports" | grep -c .) names" \
  "($(echo "$exports" | grep -c '^??_7') vftables); imports $(echo "$module_imports" | grep -c .):" \
  "kernel32 $(count kernel32.dll), msvcrt $(count msvcrt.dll), zrKernel $(count zrKernel.dll)," \
  "zrMemLeak $(count zrMemLeak.dll), zrsh $(count zrsh.dll), zrWorld $(count zrWorld.dll);" \
  "$(echo "$system_imports" | grep -c .) system imports, all on Windows XP SP3"
[ "$failures" -eq 0 ] || { echo "check_tables: $failures mismatches"; exit 1; }
