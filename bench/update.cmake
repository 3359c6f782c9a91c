# A whole update through korvex-sim: its elapsed time beside the line's and the updater's
# own physical bound, measured in the same run.
add_executable(update_bench update_bench.cpp)
target_link_libraries(update_bench PRIVATE update_sim_util korvex_sim_sanitize)
get_target_property(_updater_dir korvex-loader BINARY_DIR)
target_compile_definitions(update_bench PRIVATE
  BOOT_EXE="$<TARGET_FILE:korvex-boot>" FACTORY_DIR="${_updater_dir}/factory")
