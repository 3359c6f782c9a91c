# The measurement manager as a user meets it through korvex-sim: the start screen and the
# identification files, the rotary switch's main screens, switching off at OFF with and
# without the charger.
add_executable(mgrd_sim_test ${CMAKE_CURRENT_LIST_DIR}/mgrd_sim_test.cpp)
target_link_libraries(mgrd_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_nanox
                      korvex_sim_sanitize)
add_dependencies(mgrd_sim_test korvex-sim korvex-app korvex-boot korvex-data)
korvex_gtest(mgrd_sim_test)
