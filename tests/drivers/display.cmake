# Tests of the display, key, board, battery and shared-memory drivers on the whole simulated
# board: lcd0, fb/fb and tty0 with screenshots, kb0, board, pwr0, mem and gpio.
file(GLOB DISPLAY_DRIVER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/display_*_test.cpp)
add_executable(display_driver_test ${CMAKE_CURRENT_LIST_DIR}/display_test_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/driver_boot_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/dev_test_util.cpp ${DISPLAY_DRIVER_TESTS})
target_link_libraries(display_driver_test PRIVATE korvex_vfs_test_util korvex_board korvex_test_temp_dir)
target_include_directories(display_driver_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
korvex_gtest(display_driver_test)
