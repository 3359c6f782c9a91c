# korvex-boot's screen: its driver and set-up (boot/boot_graphics.h) over korvex-boot's build of
# the operating system and the graphics engine, with the graphics tests' board and displays
# built again over that build.
add_executable(boot_screen_test ${CMAKE_CURRENT_LIST_DIR}/boot_screen_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/gui_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/drivers/display_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/drivers/driver_boot_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/drivers/dev_test_util.cpp)
target_include_directories(boot_screen_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                           ${CMAKE_SOURCE_DIR}/tests/drivers)
target_link_libraries(boot_screen_test PRIVATE utils_boot_harness korvex_gui_probe korvex_board
                      korvex_test_temp_dir)
korvex_gtest(boot_screen_test)
