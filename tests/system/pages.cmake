# The manager's status bar, help pages and error page on a new instrument, through korvex-sim's
# screenshots and the text probe.
add_executable(pages_sim_test ${CMAKE_CURRENT_LIST_DIR}/pages_sim_test.cpp)
target_link_libraries(pages_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_png_read
                      korvex_sim_sanitize)
add_dependencies(pages_sim_test korvex-sim korvex-app korvex-data)
korvex_gtest(pages_sim_test)
