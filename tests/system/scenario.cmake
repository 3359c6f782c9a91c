# The installation korvex-app's co-processor measures, through korvex-sim: the scenario file a
# new state folder gets, set and get on the control socket, an edited file at the next power-on.
add_executable(scenario_sim_test ${CMAKE_CURRENT_LIST_DIR}/scenario_sim_test.cpp)
target_link_libraries(scenario_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
add_dependencies(scenario_sim_test korvex-sim korvex-app korvex-boot)
korvex_gtest(scenario_sim_test)
