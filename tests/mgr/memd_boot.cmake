# memd in korvex-boot's build of the os library, where a frame of a bad length also resets the
# co-processor.
add_executable(memd_boot_test ${CMAKE_CURRENT_LIST_DIR}/memd_boot_test.cpp
               ${CMAKE_SOURCE_DIR}/tests/drivers/driver_boot_util.cpp)
target_link_libraries(memd_boot_test PRIVATE utils_boot_harness korvex_board korvex_test_temp_dir)
target_include_directories(memd_boot_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/drivers)
korvex_gtest(memd_boot_test)
