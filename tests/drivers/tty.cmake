# Tests of the serial terminal devices ttys0-2, the SLIP framing device and the R8C register
# window, on the whole simulated board with the co-processor models on their lines.
file(GLOB TTY_DRIVER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tty_*_test.cpp)
add_executable(tty_driver_test ${CMAKE_CURRENT_LIST_DIR}/tty_test_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/driver_boot_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/dev_test_util.cpp ${TTY_DRIVER_TESTS})
target_link_libraries(tty_driver_test PRIVATE korvex_vfs_test_util korvex_board korvex_test_temp_dir)
target_include_directories(tty_driver_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
korvex_gtest(tty_driver_test)
