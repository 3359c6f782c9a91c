# The parameter tools and the service programs through korvex-sim: btb reading korvex-boot's
# version and the setup and serial-number files of an /etc volume made for the test, wrapr,
# and the key, buzzer and child-process programs driven from the console and the control
# socket.
add_executable(params_sim_test ${CMAKE_CURRENT_LIST_DIR}/params_sim_test.cpp)
target_link_libraries(params_sim_test PRIVATE sim_test_util korvex_ufs_files korvex_sim_sanitize)
add_dependencies(params_sim_test korvex-sim korvex-app korvex-boot)
korvex_gtest(params_sim_test)
