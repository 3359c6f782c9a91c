# The loop position on a new instrument through korvex-sim: a low-current loop test from the
# main screen to its result page, read off screenshots with the text probe.
add_executable(loop_sim_test ${CMAKE_CURRENT_LIST_DIR}/loop_sim_test.cpp)
target_link_libraries(loop_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_nanox korvex_png_read
                      korvex_sim_sanitize)
add_dependencies(loop_sim_test korvex-sim korvex-app korvex-data)
korvex_gtest(loop_sim_test)
