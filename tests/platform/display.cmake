# Tests of the instrument's face and hands on the board: the LCD controller and screenshots,
# the keypad and rotary switch, the buzzer, the battery monitor and the control channel.
file(GLOB DISPLAY_MODEL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/display_*_test.cpp)
add_executable(display_model_test board_test_util.cpp display_test_util.cpp
               ${DISPLAY_MODEL_TESTS})
target_link_libraries(display_model_test PRIVATE korvex_board korvex_png_read korvex_test_temp_dir)
korvex_gtest(display_model_test)
