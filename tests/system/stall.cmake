# A host that stalls korvex-sim's image (SIGSTOP, SIGCONT) while the real korvex-app writes and
# shows files on its console: no console byte lost, every file read back whole.
add_executable(stall_sim_test ${CMAKE_CURRENT_LIST_DIR}/stall_sim_test.cpp)
target_link_libraries(stall_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
add_dependencies(stall_sim_test korvex-sim korvex-app korvex-boot)
korvex_gtest(stall_sim_test)
