# Faults during an update of korvex-sim by korvex-loader (the cable pulled, the supply cut), on
# the whole update's rig, at a quarter of the time, as the whole updates run.
add_executable(update_fault_sim_test ${CMAKE_CURRENT_LIST_DIR}/update_fault_sim_test.cpp)
target_link_libraries(update_fault_sim_test PRIVATE update_sim_util korvex_sim_sanitize)
get_target_property(_updater_dir korvex-loader BINARY_DIR)
target_compile_definitions(update_fault_sim_test PRIVATE
  KORVEX_I386_RUNNER="${KORVEX_I386_RUNNER}" LOADER_EXE="$<TARGET_FILE:korvex-loader>"
  LOADER_HANDS="$<TARGET_FILE:loader_hands>" BOOT_EXE="$<TARGET_FILE:korvex-boot>"
  FACTORY_DIR="${_updater_dir}/factory" UPDATE_TIME_SCALE="0.25")
# Each test runs the updater twice, the second time a whole update.
set(KORVEX_TEST_TIMEOUT 2700)
korvex_gtest(update_fault_sim_test)
unset(KORVEX_TEST_TIMEOUT)
