# Tests of the measurement co-processor's road as at boot: memd over the link, the manager's
# block map and its measurement sequencing, and the measurement engine with its scenario, on
# the whole simulated board in virtual time.
file(GLOB MGR_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/mgr_*_test.cpp)
add_executable(mgr_test ${CMAKE_CURRENT_LIST_DIR}/mgr_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/drivers/driver_boot_util.cpp ${MGR_TESTS})
target_link_libraries(mgr_test PRIVATE korvex_mgr korvex_vfs_test_util korvex_board
                      korvex_test_temp_dir)
target_include_directories(mgr_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                           ${CMAKE_SOURCE_DIR}/tests/drivers ${CMAKE_SOURCE_DIR}/tests/os)
korvex_gtest(mgr_test)
