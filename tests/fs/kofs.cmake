# Tests of kofs, the kernel's tables as names on /kernel, through the file system calls.
add_executable(kofs_test ${CMAKE_CURRENT_LIST_DIR}/kofs_test.cpp)
target_link_libraries(kofs_test PRIVATE korvex_vfs_test_util)
korvex_gtest(kofs_test)
