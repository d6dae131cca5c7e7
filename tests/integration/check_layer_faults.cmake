# The layer check run on a small tree of faults (layer_faults/): it must fail and name
# each fault, and pass the include the rules allow (the studio running cli/preview.h).
# Run as: cmake -DCHECK=check_layers.cmake -DFAULTS=<layer_faults folder> -P check_layer_faults.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FAULTS} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
# CMake wraps long messages; the names are checked on the text joined again.
string(REGEX REPLACE "[ \t\r\n]+" " " out "${out}")
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree of faults:\n${out}")
endif()
foreach(fault
    "tools/trailview/core/reaches_cli.cpp: includes \"cli/preview.h\" from tools/trailview/cli"
    "tools/trailview/render/reaches_cli.cpp: includes \"../cli/options.h\" from tools/trailview/cli"
    "tools/trailview/studio/reads_options.cpp: includes \"cli/options.h\" from tools/trailview/cli")
  string(FIND "${out}" "${fault}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layer check did not name: ${fault}\n${out}")
  endif()
endforeach()
string(FIND "${out}" "includes \"cli/preview.h\" from tools/trailview/cli, which the trailview_studio" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the layer check refused the studio's cli/preview.h:\n${out}")
endif()
message(STATUS "the layer check names every fault")
