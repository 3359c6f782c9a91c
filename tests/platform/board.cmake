# Tests of the board models on the virtual clock, and of a test image's ends as process exits.
file(GLOB BOARD_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/board_*_test.cpp)
add_executable(board_test board_test_util.cpp ${BOARD_TESTS})
target_link_libraries(board_test PRIVATE korvex_board korvex_test_temp_dir)
korvex_gtest(board_test)

# A firmware image whose start-up hook runs a script of register accesses and waits, so that a
# test can watch how a power-on ends.
add_executable(board_probe_image board_probe_image.cpp)
target_link_libraries(board_probe_image PRIVATE korvex_image_main korvex_board)
add_dependencies(board_test board_probe_image)
target_compile_definitions(board_test PRIVATE
  BOARD_PROBE_IMAGE="$<TARGET_FILE:board_probe_image>"
  KORVEX_I386_RUNNER="${KORVEX_I386_RUNNER}")
