# The data image on a new instrument, through korvex-sim and the console of korvex-app.
add_executable(locale_sim_test ${CMAKE_CURRENT_LIST_DIR}/locale_sim_test.cpp)
target_link_libraries(locale_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
add_dependencies(locale_sim_test korvex-sim korvex-app korvex-data)
korvex_gtest(locale_sim_test)
