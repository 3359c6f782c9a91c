# Tests of the virtual file system, the RAM root, record locks and the file system calls, run
# as tasks on the emulated CPU. vfs_test_util boots the VFS and the device nodes inside a
# harness task; the device tests (tests/drivers) use it too.
add_library(korvex_vfs_test_util STATIC ${CMAKE_CURRENT_LIST_DIR}/vfs_test_util.cpp)
target_link_libraries(korvex_vfs_test_util PUBLIC korvex_kernel_harness GTest::gtest)
target_include_directories(korvex_vfs_test_util PUBLIC ${CMAKE_CURRENT_LIST_DIR}
                           ${CMAKE_SOURCE_DIR}/platform/board)

file(GLOB VFS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/vfs_*_test.cpp)
add_executable(vfs_test ${VFS_TESTS})
target_link_libraries(vfs_test PRIVATE korvex_vfs_test_util)
korvex_gtest(vfs_test)
