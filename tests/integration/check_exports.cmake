# Checks the export surface of the plug-in given as PLUGIN: CreateObjClass under its
# plain name, otherwise only members, virtual tables and type information of the kel
# classes; none of the engine's C services nor the framework's free helpers (names,
# texts, tracked allocation), which the installed headers do not declare; and the
# four engine libraries it needs.
if(NOT PLUGIN)
  message(FATAL_ERROR "usage: cmake -DPLUGIN=<libfly_spritetrail.so> -P check_exports.cmake")
endif()

execute_process(COMMAND nm -D --defined-only ${PLUGIN} OUTPUT_VARIABLE raw RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PLUGIN}")
endif()
if(NOT raw MATCHES "(^|\n)[0-9a-f]+ T CreateObjClass\n")
  message(SEND_ERROR "CreateObjClass is not exported under its plain name")
endif()

execute_process(COMMAND nm -D --defined-only -C ${PLUGIN} OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
string(REPLACE "\n" ";" lines "${demangled}")
set(classSymbols 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" name "${line}")
  if(name STREQUAL "CreateObjClass")
    continue()
  endif()
  if(name MATCHES "^kel[A-Za-z0-9]*::" OR name MATCHES "^(vtable|typeinfo|typeinfo name) for kel[A-Za-z0-9]*$")
    math(EXPR classSymbols "${classSymbols} + 1")
  else()
    message(SEND_ERROR "exported but not part of the plug-in's surface: ${name}")
  endif()
endforeach()
foreach(required "kelSTrailClass::CreateFlyEffect(kelVEntityRef*)" "vtable for kelSTrail" "typeinfo for kelSTrailClass"
                 "kelModuleClass::Save(char const*)" "kelObj::GetClass()"
                 # The non-virtual members the installed headers declare for a host.
                 "kelParam::GetValueText(char*) const" "typeinfo for kelParam")
  string(FIND "${demangled}" "${required}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "not exported: ${required}")
  endif()
endforeach()

execute_process(COMMAND readelf -d ${PLUGIN} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
foreach(library zrKernel zrWorld zrsh zrMemLeak)
  if(NOT dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[lib${library}\\.so\\]")
    message(SEND_ERROR "lib${library}.so is not among the libraries the plug-in needs")
  endif()
endforeach()
message(STATUS "${classSymbols} class symbols and CreateObjClass exported; engine libraries needed")
