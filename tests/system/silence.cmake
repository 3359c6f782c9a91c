# A co-processor that falls silent as TEST starts at the loop and at the line, through
# korvex-sim: reset at the deadline, the main screen back, TEST measuring once it answers.
add_executable(silence_sim_test ${CMAKE_CURRENT_LIST_DIR}/silence_sim_test.cpp)
target_link_libraries(silence_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_nanox
                      korvex_png_read korvex_sim_sanitize)
add_dependencies(silence_sim_test korvex-sim korvex-app korvex-data)
korvex_gtest(silence_sim_test)
