# The console's cable pulled and plugged through korvex-sim's control socket, on the real
# korvex-app and its console shell.
add_executable(cable_sim_test ${CMAKE_CURRENT_LIST_DIR}/cable_sim_test.cpp)
target_link_libraries(cable_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
add_dependencies(cable_sim_test korvex-sim korvex-app)
korvex_gtest(cable_sim_test)
