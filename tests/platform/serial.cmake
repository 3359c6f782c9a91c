# Tests of the serial line models: the USARTs and the debug unit, the console pseudo-terminal
# and the co-processors on their lines, on the virtual clock.
file(GLOB SERIAL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/serial_*_test.cpp)
add_executable(serial_test board_test_util.cpp serial_test_util.cpp ${SERIAL_TESTS})
target_link_libraries(serial_test PRIVATE korvex_board korvex_test_temp_dir korvex_coproc)
korvex_gtest(serial_test)
