# The power, terminal and dump programs of korvex-app's console through korvex-sim.
add_executable(power_sim_test ${CMAKE_CURRENT_LIST_DIR}/power_sim_test.cpp)
target_link_libraries(power_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
add_dependencies(power_sim_test korvex-sim korvex-app korvex-boot)
korvex_gtest(power_sim_test)
