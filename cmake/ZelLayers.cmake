# The layers, one static library each, and what each may see.
#
# The order of the layers is declared once, bottom first, with zel_declare_layer: each
# declaration names the headers (folders or single files of the source tree) that the layer
# adds to those of the layers below. A layer's library is given an include folder of its own
# that holds links to exactly those headers, and links to the layer just below it; so a
# header of a higher layer cannot be found and a wrong include fails to build.
#
# A layer folder's library is made with zel_add_layer. Sources are found by globbing, so
# adding a module means adding its files (and running cmake again); nothing here needs
# editing.

set_property(GLOBAL PROPERTY ZEL_LAYER_ORDER "")
set_property(GLOBAL PROPERTY ZEL_LAYER_HEADERS "")

#   zel_declare_layer(<name> HEADERS <path>...)
function(zel_declare_layer name)
  cmake_parse_arguments(arg "" "" "HEADERS" ${ARGN})
  get_property(order GLOBAL PROPERTY ZEL_LAYER_ORDER)
  get_property(headers GLOBAL PROPERTY ZEL_LAYER_HEADERS)
  if(order)
    list(GET order -1 below)
    set_property(GLOBAL PROPERTY ZEL_LAYER_BELOW_${name} ${below})
  endif()
  list(APPEND order ${name})
  list(APPEND headers ${arg_HEADERS})
  set_property(GLOBAL PROPERTY ZEL_LAYER_ORDER ${order})
  set_property(GLOBAL PROPERTY ZEL_LAYER_HEADERS ${headers})

  # The layer's include folder: a link per visible path, leaving out paths that a visible
  # folder already holds (platform/dispatch once platform is visible).
  set(root ${CMAKE_BINARY_DIR}/layer-include/${name})
  file(REMOVE_RECURSE ${root})
  foreach(path IN LISTS headers)
    set(covered FALSE)
    foreach(other IN LISTS headers)
      string(FIND "${path}" "${other}/" at)
      if(at EQUAL 0)
        set(covered TRUE)
      endif()
    endforeach()
    if(covered)
      continue()
    endif()
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
      message(FATAL_ERROR "Layer ${name}: ${path} does not exist")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  set_property(GLOBAL PROPERTY ZEL_LAYER_INCLUDE_${name} ${root})
endfunction()

#   zel_add_layer(<name> SOURCES <folder>... [EXCLUDE <folder>...] [WHOLE_BELOW])
# The library of a declared layer from the .cpp and .c files under the folders, less those
# under the excluded ones. WHOLE_BELOW links the layer below whole (every object of it).
function(zel_add_layer name)
  cmake_parse_arguments(arg "WHOLE_BELOW" "" "SOURCES;EXCLUDE" ${ARGN})
  get_property(root GLOBAL PROPERTY ZEL_LAYER_INCLUDE_${name})
  if(NOT root)
    message(FATAL_ERROR "Layer ${name} is not declared (zel_declare_layer)")
  endif()
  set(srcs)
  foreach(dir IN LISTS arg_SOURCES)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  set(kept)
  foreach(src IN LISTS srcs)
    set(excluded FALSE)
    foreach(dir IN LISTS arg_EXCLUDE)
      string(FIND "${src}" "${CMAKE_SOURCE_DIR}/${dir}/" at)
      if(at EQUAL 0)
        set(excluded TRUE)
      endif()
    endforeach()
    if(NOT excluded)
      list(APPEND kept ${src})
    endif()
  endforeach()
  set(srcs ${kept})
  if(NOT srcs)
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${placeholder} "// this layer has no sources yet\n")
    set(srcs ${placeholder})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${root})
  get_property(below GLOBAL PROPERTY ZEL_LAYER_BELOW_${name})
  if(below AND arg_WHOLE_BELOW)
    target_link_libraries(${name} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${below}>")
  elseif(below)
    target_link_libraries(${name} PUBLIC ${below})
  endif()
endfunction()
