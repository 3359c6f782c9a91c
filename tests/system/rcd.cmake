# The RCD ramp test as a user runs it through korvex-sim: the switch's ramp position, a test
# on a 30 mA RCD with its trip current and time, and the earth rod's screen set.
add_executable(rcd_sim_test ${CMAKE_CURRENT_LIST_DIR}/rcd_sim_test.cpp)
target_link_libraries(rcd_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_nanox
                      korvex_sim_sanitize)
add_dependencies(rcd_sim_test korvex-sim korvex-app korvex-boot korvex-data)
korvex_gtest(rcd_sim_test)
