# A power cut armed at an EEPROM write through korvex-sim's control socket, on the real
# korvex-app driven from its console shell.
add_executable(power_cut_sim_test ${CMAKE_CURRENT_LIST_DIR}/power_cut_sim_test.cpp)
target_link_libraries(power_cut_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
add_dependencies(power_cut_sim_test korvex-sim korvex-app)
korvex_gtest(power_cut_sim_test)
