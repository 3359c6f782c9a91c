# Tests of the kernel's start-up: the boot files, the device nodes, the mounts and the boot
# programs, with the built-in images as the build made them.
file(GLOB STARTUP_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/startup_*_test.cpp)
add_executable(startup_test ${STARTUP_TESTS} startup_test_util.cpp)
target_link_libraries(startup_test PRIVATE korvex_vfs_test_util korvex_board korvex_test_temp_dir)
target_include_directories(startup_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/board)
target_compile_definitions(startup_test PRIVATE
  KORVEX_ROOTFS_BUILD_DIR="${CMAKE_BINARY_DIR}/os/rootfs")
add_dependencies(startup_test korvex_rootfs_app korvex_rootfs_boot)
korvex_gtest(startup_test)
