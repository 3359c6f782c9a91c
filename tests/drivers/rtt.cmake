# Tests of the cpu device (watchdog, boot mailbox) and the rtt0 clock with the kernel's clock
# device, on the simulated board in virtual time.
add_executable(rtt_driver_test ${CMAKE_CURRENT_LIST_DIR}/rtt_cpu_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/rtt_clock_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/rtt_test_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/dev_test_util.cpp)
target_link_libraries(rtt_driver_test PRIVATE korvex_vfs_test_util korvex_board korvex_test_temp_dir)
target_include_directories(rtt_driver_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
korvex_gtest(rtt_driver_test)
