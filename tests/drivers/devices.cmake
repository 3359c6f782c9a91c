# Tests of the device table and the driver model, the fifo, null, proc and head devices, the
# descriptor table, the direct device path with its statistics, and select, run as tasks on
# the emulated CPU with the VFS booted (tests/fs/vfs_test_util).
file(GLOB DEVICE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/dev_*_test.cpp)
add_executable(device_test ${CMAKE_CURRENT_LIST_DIR}/dev_test_util.cpp ${DEVICE_TESTS})
target_link_libraries(device_test PRIVATE korvex_vfs_test_util)
target_include_directories(device_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
korvex_gtest(device_test)
