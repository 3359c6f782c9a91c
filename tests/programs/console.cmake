# The programs of the console on the whole board in virtual time, through the shell of the
# real program tables and built-in volumes (console_test_util.h): korvex-app's build for every
# program, and korvex-boot's (console_boot_*_test.cpp) where the two images differ and for the
# boot firmware's own programs.
file(GLOB CONSOLE_APP_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/console_*_test.cpp)
list(FILTER CONSOLE_APP_TESTS EXCLUDE REGEX "/console_boot_[^/]*$")
file(GLOB CONSOLE_BOOT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/console_boot_*_test.cpp)

foreach(image app boot)
  if(image STREQUAL "app")
    set(target console_test)
    set(sources ${CONSOLE_APP_TESTS})
    set(harness korvex_vfs_test_util)
  else()
    set(target console_boot_test)
    set(sources ${CONSOLE_BOOT_TESTS})
    set(harness utils_boot_harness)  # korvex-boot's os library under the harness (utils.cmake)
  endif()
  add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/console_test_util.cpp
                 ${CMAKE_SOURCE_DIR}/tests/os/startup_test_util.cpp ${sources})
  target_link_libraries(${target} PRIVATE ${harness} korvex_test_temp_dir korvex_gui_probe)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/os
                             ${CMAKE_SOURCE_DIR}/platform/board)
  target_compile_definitions(${target} PRIVATE
    KORVEX_ROOTFS_BUILD_DIR="${CMAKE_BINARY_DIR}/os/rootfs"
    KORVEX_ETC_IMAGE="${CMAKE_BINARY_DIR}/platform/sim/korvex-etc-shell.ufs")
  add_dependencies(${target} korvex_rootfs_app korvex_rootfs_boot korvex-etc)
  korvex_gtest(${target})
endforeach()
