# The console shell of the real firmware images through korvex-sim: korvex-app booting through
# its start-up script to the prompt and the commands of a session, korvex-boot after
# "power on boot"; each session against its golden transcript in golden/.
add_executable(shell_sim_test ${CMAKE_CURRENT_LIST_DIR}/shell_sim_test.cpp)
target_link_libraries(shell_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
add_dependencies(shell_sim_test korvex-sim korvex-app korvex-boot)
korvex_gtest(shell_sim_test)
