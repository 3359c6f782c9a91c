# korvex_include_fragments(): includes every *.cmake file of the calling folder, so that each
# area of tests registers its own programs without editing a shared list.
macro(korvex_include_fragments)
  file(GLOB _frags CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _frags)
  foreach(_f ${_frags})
    include(${_f})
  endforeach()
endmacro()
