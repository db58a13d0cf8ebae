# One library per layer of the program. Each layer sees, through an include
# folder of its own in the build tree, only its own headers and those of the
# layers it is linked to; an include that points upward fails to build.
#
#   zv_layer(NAME FOLDERS folder... [DEPENDS layer...] [EXCLUDE regex])
#
# A folder is one under src/ ("host", "host/live"); only the files directly
# in it belong to the layer, so a nested folder can be a layer above its
# parent; EXCLUDE leaves out the source files whose names match (those of
# another platform). The layers and what each sees are written to
# ${CMAKE_BINARY_DIR}/layers/layers.txt for the include check.

set(ZV_LAYER_FILE ${CMAKE_BINARY_DIR}/layers/layers.txt)
file(WRITE ${ZV_LAYER_FILE} "")

function(zv_layer name)
  cmake_parse_arguments(L "" "EXCLUDE" "FOLDERS;DEPENDS" ${ARGN})
  set(visible ${L_FOLDERS})
  foreach(dep ${L_DEPENDS})
    get_property(depVisible GLOBAL PROPERTY ZV_VISIBLE_${dep})
    list(APPEND visible ${depVisible})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY ZV_VISIBLE_${name} ${visible})

  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${view})
  foreach(folder ${visible})
    file(GLOB headers CONFIGURE_DEPENDS LIST_DIRECTORIES false ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    file(MAKE_DIRECTORY ${view}/${folder})
    foreach(header ${headers})
      get_filename_component(leaf ${header} NAME)
      file(CREATE_LINK ${header} ${view}/${folder}/${leaf} SYMBOLIC)
    endforeach()
  endforeach()

  set(sources "")
  foreach(folder ${L_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS LIST_DIRECTORIES false ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  # The executables' own entry points.
  list(FILTER sources EXCLUDE REGEX "/(app/main|app/front_main|host/web/web_main)\\.cpp$")
  if(L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${view})
  target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY ZV_LAYERS ${name})
  string(REPLACE ";" " " own "${L_FOLDERS}")
  string(REPLACE ";" " " seen "${visible}")
  file(APPEND ${ZV_LAYER_FILE} "${name}: ${own}: ${seen}\n")
endfunction()

# A program's own source file on top of layers (main.cpp): it sees what
# those layers see.
function(zv_layer_top name file)
  set(visible "")
  foreach(dep ${ARGN})
    get_property(depVisible GLOBAL PROPERTY ZV_VISIBLE_${dep})
    list(APPEND visible ${depVisible})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  string(REPLACE ";" " " seen "${visible}")
  file(APPEND ${ZV_LAYER_FILE} "${name}: ${file}: ${seen}\n")
endfunction()

# A layer that only another platform's build makes (the page's, in the
# desktop's): written to the layers file alone, so that the include check
# covers its files in every build.
function(zv_layer_elsewhere name)
  cmake_parse_arguments(L "" "" "FOLDERS;DEPENDS" ${ARGN})
  set(visible ${L_FOLDERS})
  foreach(dep ${L_DEPENDS})
    get_property(depVisible GLOBAL PROPERTY ZV_VISIBLE_${dep})
    list(APPEND visible ${depVisible})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  string(REPLACE ";" " " own "${L_FOLDERS}")
  string(REPLACE ";" " " seen "${visible}")
  file(APPEND ${ZV_LAYER_FILE} "${name}: ${own}: ${seen}\n")
endfunction()
