# Tests of the first program initd and the shell lsh. The scanner, the line editor and initd's
# command line are plain functions, tested as tables; the dialogue, the command language and
# initd's start-up run as programs on the emulated CPU with the VFS booted, talking to a test
# console (shell_test_util.h).
add_executable(shell_unit_test ${CMAKE_CURRENT_LIST_DIR}/shell_scan_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/shell_edit_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/initd_options_test.cpp)
target_link_libraries(shell_unit_test PRIVATE korvex_os)
korvex_gtest(shell_unit_test)

add_executable(shell_test ${CMAKE_CURRENT_LIST_DIR}/shell_test_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/shell_dialogue_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/shell_command_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/initd_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/stdio_input_test.cpp
               ${CMAKE_SOURCE_DIR}/tests/os/process_test_util.cpp)
target_link_libraries(shell_test PRIVATE korvex_vfs_test_util)
target_include_directories(shell_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/os)
korvex_gtest(shell_test)

# The images' start-up on the whole board with their built-in volumes, through the console line.
add_executable(shell_boot_test ${CMAKE_CURRENT_LIST_DIR}/shell_boot_test.cpp
               ${CMAKE_SOURCE_DIR}/tests/os/startup_test_util.cpp)
target_link_libraries(shell_boot_test PRIVATE korvex_vfs_test_util korvex_board korvex_test_temp_dir)
target_include_directories(shell_boot_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/os
                           ${CMAKE_SOURCE_DIR}/platform/board)
target_compile_definitions(shell_boot_test PRIVATE
  KORVEX_ROOTFS_BUILD_DIR="${CMAKE_BINARY_DIR}/os/rootfs"
  KORVEX_ETC_IMAGE="${CMAKE_BINARY_DIR}/platform/sim/korvex-etc-shell.ufs")
add_dependencies(shell_boot_test korvex_rootfs_app korvex_rootfs_boot korvex-etc)
korvex_gtest(shell_boot_test)
