# Faults during an update of korvex-sim by korvex-loader: the cable pulled, the supply cut.
add_executable(update_fault_sim_test ${CMAKE_CURRENT_LIST_DIR}/update_fault_sim_test.cpp)
target_link_libraries(update_fault_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
target_compile_definitions(update_fault_sim_test PRIVATE
  KORVEX_I386_RUNNER="${KORVEX_I386_RUNNER}" LOADER_EXE="$<TARGET_FILE:korvex-loader>"
  LOADER_HANDS="$<TARGET_FILE:loader_hands>"
  LOADER_UIR="${CMAKE_SOURCE_DIR}/updater/Korvex-loader.uir"
  VERSION_DIR="${CMAKE_BINARY_DIR}/updater/version")
add_dependencies(update_fault_sim_test korvex-sim korvex-app korvex-boot korvex-loader
  loader_hands korvex-version-folder)
set(KORVEX_TEST_TIMEOUT 900)
korvex_gtest(update_fault_sim_test)
unset(KORVEX_TEST_TIMEOUT)
