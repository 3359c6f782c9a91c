# Each image's configuration of the operating system: the same tests built against korvex-app's
# os library (korvex_os) and against korvex-boot's (korvex_os_boot), each expecting its own
# limits and formats. korvex-boot's build needs its own copies of the kernel harness and the
# VFS start-up, compiled in its configuration.
add_library(korvex_kernel_harness_boot STATIC ${CMAKE_CURRENT_LIST_DIR}/kernel_harness.cpp)
target_link_libraries(korvex_kernel_harness_boot PUBLIC korvex_os_boot)
target_include_directories(korvex_kernel_harness_boot PUBLIC ${CMAKE_CURRENT_LIST_DIR})

add_library(korvex_vfs_test_util_boot STATIC ${CMAKE_SOURCE_DIR}/tests/fs/vfs_test_util.cpp)
target_link_libraries(korvex_vfs_test_util_boot PUBLIC korvex_kernel_harness_boot GTest::gtest)
target_include_directories(korvex_vfs_test_util_boot PUBLIC ${CMAKE_SOURCE_DIR}/tests/fs
                           ${CMAKE_SOURCE_DIR}/platform/board)

foreach(_image app boot)
  set(_sources ${CMAKE_CURRENT_LIST_DIR}/image_config_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/image_config_startup_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/startup_test_util.cpp)
  set(_util korvex_vfs_test_util)
  if(_image STREQUAL "boot")
    list(APPEND _sources ${CMAKE_CURRENT_LIST_DIR}/image_config_boot_only_test.cpp)
    set(_util korvex_vfs_test_util_boot)
  endif()
  add_executable(image_config_${_image}_test ${_sources})
  target_link_libraries(image_config_${_image}_test PRIVATE ${_util} korvex_board korvex_test_temp_dir)
  target_compile_definitions(image_config_${_image}_test PRIVATE
    KORVEX_ROOTFS_BUILD_DIR="${CMAKE_BINARY_DIR}/os/rootfs")
  add_dependencies(image_config_${_image}_test korvex_rootfs_app korvex_rootfs_boot)
  korvex_gtest(image_config_${_image}_test "${_image}_")
endforeach()
