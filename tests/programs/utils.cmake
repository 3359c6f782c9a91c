# Tests of the file utilities and the process, identification and clock programs, run as
# processes on the emulated CPU with the VFS booted (tests/fs/vfs_test_util), their standard
# output read through a pipe; and of the user-library pieces they brought (the option parser,
# sscanf).
file(GLOB UTILS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/utils_*_test.cpp)
add_executable(utils_test ${CMAKE_CURRENT_LIST_DIR}/utils_test_util.cpp ${UTILS_TESTS})
target_link_libraries(utils_test PRIVATE korvex_vfs_test_util)
target_include_directories(utils_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
korvex_gtest(utils_test)

