# One static library per layer folder. Sources are found by globbing, so adding a module
# means adding its files; nothing here needs editing.
function(zel_add_layer name)
  set(srcs)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${placeholder} "// this layer has no sources yet\n")
    set(srcs ${placeholder})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  # Layers call each other in both directions in a few places (numbers and lists, the
  # expression parser and the math-expression type): let the linker see them again.
  set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
endfunction()
