# The instrument's protective behaviours through korvex-sim in one run: overvoltage, the
# supervisor's alarm, a silent co-processor's time-out and a sinking battery, read off
# screenshots with the text probe.
add_executable(guard_sim_test ${CMAKE_CURRENT_LIST_DIR}/guard_sim_test.cpp)
target_link_libraries(guard_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_nanox korvex_png_read
                      korvex_sim_sanitize)
add_dependencies(guard_sim_test korvex-sim korvex-app korvex-data)
korvex_gtest(guard_sim_test)
