# The layer check run on a small tree of faults (layer_faults/): it must fail and name
# each include that reaches up or across, and pass the ones the rules allow (the studio
# and the command line using render/preview.h, the command line starting the studio by
# studio/server.h, io's own header from io).
# Run as: cmake -DCHECK=check_layers.cmake -DFAULTS=<layer_faults folder> -P check_layer_faults.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FAULTS} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
# CMake wraps long messages; the names are checked on the text joined again.
string(REGEX REPLACE "[ \t\r\n]+" " " out "${out}")
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree of faults:\n${out}")
endif()
foreach(fault
    "tools/trailview/io/reaches_core.cpp: includes \"core/flight.h\" from tools/trailview/core, which the trailview_io"
    "tools/trailview/core/reaches_render.cpp: includes \"render/preview.h\" from tools/trailview/render, which the trailview_core"
    "tools/trailview/core/reaches_cli.cpp: includes \"cli/options.h\" from tools/trailview/cli, which the trailview_core"
    "tools/trailview/render/reaches_cli.cpp: includes \"../cli/options.h\" from tools/trailview/cli, which the trailview_render"
    "tools/trailview/studio/reads_options.cpp: includes \"cli/options.h\" from tools/trailview/cli, which the trailview_studio"
    "tools/trailview/cli/starts_studio.cpp: includes \"studio/session.h\" from tools/trailview/studio, which the trailview_cli")
  string(FIND "${out}" "${fault}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layer check did not name: ${fault}\n${out}")
  endif()
endforeach()
foreach(allowed
    "tools/trailview/io/reaches_core.cpp: includes \"file_out.h\""
    "tools/trailview/studio/reads_options.cpp: includes \"render/preview.h\""
    "tools/trailview/cli/starts_studio.cpp: includes \"studio/server.h\"")
  string(FIND "${out}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the layer check refused an include the layers allow: ${allowed}\n${out}")
  endif()
endforeach()
message(STATUS "the layer check names every fault")
