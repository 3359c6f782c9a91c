# Tests of the serial line models: the USARTs and the debug unit, the console pseudo-terminal
# and the co-processors on their lines, on the virtual clock.
file(GLOB SERIAL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/serial_*_test.cpp)
add_executable(serial_test board_test_util.cpp serial_test_util.cpp ${SERIAL_TESTS})
target_link_libraries(serial_test PRIVATE korvex_board korvex_test_temp_dir korvex_coproc)
korvex_gtest(serial_test)

# The co-processor's bootloader takes an S-record image made by srecord: text at 0x80000 with a
# version, and a pattern across the program area's first block boundary.
set(M16C_TEST_IMAGE ${CMAKE_CURRENT_BINARY_DIR}/m16c_test_image.mot)
add_custom_command(
  OUTPUT ${M16C_TEST_IMAGE}
  COMMAND srec_cat -generate 0x80000 0x80018 -repeat-string "M16C stdln v01r05b02 "
          -generate 0x9FFF0 0xA0010 -repeat-data 0x12 0x34 0x56
          -o ${M16C_TEST_IMAGE} -motorola -execution-start-address=0x80000
  COMMENT "Making the co-processor's test image" VERBATIM)
add_custom_target(m16c_test_image DEPENDS ${M16C_TEST_IMAGE})
add_dependencies(serial_test m16c_test_image)
target_compile_definitions(serial_test PRIVATE M16C_TEST_IMAGE="${M16C_TEST_IMAGE}")
