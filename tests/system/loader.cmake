# korvex-loader against korvex-sim: the batch front end finds the simulated instrument on its
# console link, reads its versions and starts the update; the clean-up; loader_hands is the
# user's hands on the instrument when a pop-up asks for a restart into the boot mode.
add_executable(loader_hands ${CMAKE_CURRENT_LIST_DIR}/loader_hands.cpp)
target_link_libraries(loader_hands PRIVATE sim_test_util)
add_executable(loader_sim_test ${CMAKE_CURRENT_LIST_DIR}/loader_sim_test.cpp)
target_link_libraries(loader_sim_test PRIVATE update_sim_util korvex_sim_sanitize)
target_compile_definitions(loader_sim_test PRIVATE
  KORVEX_I386_RUNNER="${KORVEX_I386_RUNNER}" LOADER_EXE="$<TARGET_FILE:korvex-loader>"
  LOADER_HANDS="$<TARGET_FILE:loader_hands>" SIM_TEST_APP="$<TARGET_FILE:sim_test_app>"
  SIBLING_MODEL="${KORVEX_MODEL_NUMBER_FAMILY}")
add_dependencies(loader_sim_test korvex-sim korvex-app korvex-boot korvex-loader loader_hands
                 sim_test_app)
# The update the upgrade starts runs through the restore phases, until the program sent as the
# application does not start: some 320 s on two cores beside the others.
set(KORVEX_TEST_TIMEOUT 1500)
korvex_gtest(loader_sim_test)
unset(KORVEX_TEST_TIMEOUT)

# The terminal front end while the update runs: the screen read on a pseudo-terminal.
add_executable(update_term_sim_test ${CMAKE_CURRENT_LIST_DIR}/update_term_sim_test.cpp)
target_link_libraries(update_term_sim_test PRIVATE update_sim_util korvex_sim_sanitize)
target_compile_definitions(update_term_sim_test PRIVATE
  KORVEX_I386_RUNNER="${KORVEX_I386_RUNNER}" LOADER_EXE="$<TARGET_FILE:korvex-loader>"
  LOADER_HANDS="$<TARGET_FILE:loader_hands>" SIM_TEST_APP="$<TARGET_FILE:sim_test_app>")
add_dependencies(update_term_sim_test korvex-sim korvex-app korvex-boot korvex-loader
  loader_hands sim_test_app)
set(KORVEX_TEST_TIMEOUT 900)
korvex_gtest(update_term_sim_test)
unset(KORVEX_TEST_TIMEOUT)
