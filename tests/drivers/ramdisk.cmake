# Tests of the memory block devices hda and ram, run as tasks with the VFS booted.
add_executable(ramdisk_test ${CMAKE_CURRENT_LIST_DIR}/ramdisk_test.cpp)
target_link_libraries(ramdisk_test PRIVATE korvex_vfs_test_util)
korvex_gtest(ramdisk_test)
