# Tests of the file utilities and the process, identification and clock programs, run as
# processes on the emulated CPU with the VFS booted (tests/fs/vfs_test_util), their standard
# output read through a pipe; and of the user-library pieces they brought (the option parser,
# sscanf).
file(GLOB UTILS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/utils_*_test.cpp)
add_executable(utils_test ${CMAKE_CURRENT_LIST_DIR}/utils_test_util.cpp ${UTILS_TESTS})
target_link_libraries(utils_test PRIVATE korvex_vfs_test_util)
target_include_directories(utils_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
korvex_gtest(utils_test)

# The same programs in korvex-boot's build of the os library, whose process records are 264
# bytes: the harness and the VFS start-up built again over it.
add_library(utils_boot_harness STATIC ${CMAKE_SOURCE_DIR}/tests/os/kernel_harness.cpp
            ${CMAKE_SOURCE_DIR}/tests/fs/vfs_test_util.cpp)
target_link_libraries(utils_boot_harness PUBLIC korvex_os_boot GTest::gtest)
target_include_directories(utils_boot_harness PUBLIC ${CMAKE_SOURCE_DIR}/tests/os ${CMAKE_SOURCE_DIR}/tests/fs
                           ${CMAKE_SOURCE_DIR}/platform/board)
add_executable(utils_boot_test ${CMAKE_CURRENT_LIST_DIR}/utils_test_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/boot_utils_test.cpp)
target_link_libraries(utils_boot_test PRIVATE utils_boot_harness)
target_include_directories(utils_boot_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
korvex_gtest(utils_boot_test)
