# The lead compensation of the loop position through korvex-sim: a loop test with the leads'
# resistance, the leads measured shorted on page 23 and kept, and the next test without them.
add_executable(loop_leads_sim_test ${CMAKE_CURRENT_LIST_DIR}/loop_leads_sim_test.cpp)
target_link_libraries(loop_leads_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_nanox korvex_png_read
                      korvex_sim_sanitize)
add_dependencies(loop_leads_sim_test korvex-sim korvex-app korvex-data)
korvex_gtest(loop_leads_sim_test)
