# Checks that the layers read one way: every quoted include of a source in a layer
# names a header of that layer or of one below it. A header is placed by where it
# lives in the tree; one found nowhere in the tree (a system or generated header) is
# not checked. Run as: cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P check_layers.cmake")
endif()

# Each layer and the folders its includes may reach. The effect sees the contract and
# the platform; the framework is compiled into the plug-in beside it; the tools see the
# plug-in only as an engine does, through the contract and the engine's host header.
set(layers platform contract framework effect engine tools)
set(platform_dir code/platform)
set(platform_may code/platform)
set(contract_dir code/_INCLUDE)
set(contract_may code/_INCLUDE code/platform)
set(framework_dir code/framework)
set(framework_may code/framework code/_INCLUDE code/platform)
set(effect_dir code/objects)
set(effect_may code/objects code/_INCLUDE code/platform)
set(engine_dir code/engine)
set(engine_may code/engine code/_INCLUDE code/platform)
set(tools_dir tools)
set(tools_may tools code/engine code/_INCLUDE code/platform)
# Within the tools, trailview's folders are layers too, each reaching only those below
# it: io (files written whole, read only when regular), then core (the plug-in as the
# engine loads it, its console, its parameters, the flight), then render (pictures,
# textures, their files and the runs behind a picture). Above them stand the two front
# ends side by side: the studio never reaches the command line, and the command line
# reaches the studio only by server.h, to start it. A folder's files are checked both
# as tools and as the folder's own layer; a "may" names folders or single headers.
set(below_tools code/engine code/_INCLUDE code/platform)
list(APPEND layers trailview_io trailview_core trailview_render trailview_studio trailview_cli)
set(trailview_io_dir tools/trailview/io)
set(trailview_io_may tools/trailview/io ${below_tools})
set(trailview_core_dir tools/trailview/core)
set(trailview_core_may tools/trailview/core ${trailview_io_may})
set(trailview_render_dir tools/trailview/render)
set(trailview_render_may tools/trailview/render ${trailview_core_may})
set(trailview_studio_dir tools/trailview/studio)
set(trailview_studio_may tools/trailview/studio ${trailview_render_may})
set(trailview_cli_dir tools/trailview/cli)
set(trailview_cli_may tools/trailview/cli tools/trailview/studio/server.h ${trailview_render_may})
# The module's own helpers sit beside the contract but are no part of it (not
# installed, not exported): only the module itself may include them.
set(module_only kelHelpers.h)
set(module_layers framework effect)

# Where each header of the layers lives, by file name.
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${${layer}_dir}/*.h)
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    get_filename_component(folder ${header} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${name}" key)
    list(APPEND "at_${key}" ${folder})
    list(REMOVE_DUPLICATES "at_${key}")
  endforeach()
endforeach()

set(faults 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${${layer}_dir}/*.h ${SOURCE_DIR}/${${layer}_dir}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      get_filename_component(folder ${source} DIRECTORY)
      get_filename_component(name ${included} NAME)
      if(name IN_LIST module_only AND NOT layer IN_LIST module_layers)
        message(SEND_ERROR "${source}: includes \"${included}\", the module's own helpers, which the ${layer} "
                           "layer may not reach")
        math(EXPR faults "${faults} + 1")
      endif()
      if(EXISTS ${SOURCE_DIR}/${folder}/${included})
        # Found from the includer's folder: placed where that path leads, so that a
        # path climbing out ("../../code/objects/...") is judged like any other.
        get_filename_component(resolved ${SOURCE_DIR}/${folder}/${included} ABSOLUTE)
        file(RELATIVE_PATH resolved ${SOURCE_DIR} ${resolved})
        get_filename_component(places ${resolved} DIRECTORY)
      else()
        string(MAKE_C_IDENTIFIER "${name}" key)
        set(places ${at_${key}})
      endif()
      foreach(found IN LISTS places)
        set(allowed FALSE)
        foreach(may IN LISTS ${layer}_may)
          if(found STREQUAL may OR found MATCHES "^${may}/" OR "${found}/${name}" STREQUAL may)
            set(allowed TRUE)
          endif()
        endforeach()
        if(NOT allowed)
          message(SEND_ERROR "${source}: includes \"${included}\" from ${found}, which the ${layer} layer may not reach")
          math(EXPR faults "${faults} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(faults EQUAL 0)
  message(STATUS "every include reads down the layers")
endif()
