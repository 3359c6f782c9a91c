# korvex-sim at the instrument's own speed: the console line, the EEPROM, the boot, the idle
# cost and the co-processor link, each beside its physical bound, against korvex-sim in real
# time (korvex-app, and the system tests' probe image).
add_executable(sim_bench sim_bench.cpp sim_bench_app.cpp sim_bench_probe.cpp)
target_link_libraries(sim_bench PRIVATE sim_test_util korvex_sim_sanitize)
target_compile_definitions(sim_bench PRIVATE
  KORVEX_I386_RUNNER="${KORVEX_I386_RUNNER}" MKUFS_PROGRAM="$<TARGET_FILE:mkufs>"
  KORVEX_APP="$<TARGET_FILE:korvex-app>" PROBE_IMAGE="$<TARGET_FILE:probe_sim_image>")
add_dependencies(sim_bench korvex-instrument mkufs probe_sim_image)
