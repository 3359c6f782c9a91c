# What the ARM926 compile check (tools/arm926-check) needs of the build, written at generate
# time into arm926/ in the build tree, one entry a line:
#   include_dirs.txt  the include folders of the firmware's targets (generated ones among them)
#   sources.txt       their sources (the generated ones are checked too)
#   targets.txt       each target's source folder, build folder and definitions (comma-joined,
#                     usage requirements included): a file in a target's folders is checked in
#                     that target's configuration (korvex-boot's: KORVEX_IMAGE_BOOT)
# Firmware targets are the ones defined outside platform/, tools/, tests/, updater/ and bench/.
# Included last by the top-level CMakeLists.txt, when every component has defined its targets.

# Every target defined in dir and the folders below it.
function(korvex_arm926_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    korvex_arm926_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

korvex_arm926_targets(${CMAKE_SOURCE_DIR} _arm926_all)
set(_arm926_includes "")
set(_arm926_sources "")
set(_arm926_targets "")
foreach(_t ${_arm926_all})
  get_target_property(_dir ${_t} SOURCE_DIR)
  get_target_property(_bin ${_t} BINARY_DIR)
  get_target_property(_type ${_t} TYPE)
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_dir})
  if(_rel MATCHES "^(platform|tools|tests|updater|bench)(/|$)" OR _rel MATCHES "^\\.\\./"
     OR NOT _type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
    continue()
  endif()
  list(APPEND _arm926_includes "$<TARGET_PROPERTY:${_t},INCLUDE_DIRECTORIES>")
  list(APPEND _arm926_sources "$<TARGET_PROPERTY:${_t},SOURCES>")
  list(APPEND _arm926_targets
       "${_dir} ${_bin} $<JOIN:$<TARGET_PROPERTY:${_t},COMPILE_DEFINITIONS>,$<COMMA>>")
endforeach()
foreach(_list includes sources targets)
  string(REPLACE "includes" "include_dirs" _file ${_list})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/arm926/${_file}.txt
       CONTENT "$<JOIN:$<REMOVE_DUPLICATES:${_arm926_${_list}}>,\n>\n")
endforeach()
