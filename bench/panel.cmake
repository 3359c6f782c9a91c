# The panel page: an LCD change to the page beside the frame interval, and korvex-sim's CPU
# share with one page open beside none; on the probe image of the system tests.
add_executable(panel_bench panel_bench.cpp ${CMAKE_SOURCE_DIR}/tests/system/http_test_client.cpp)
target_include_directories(panel_bench PRIVATE ${CMAKE_SOURCE_DIR}/platform/sim)
target_link_libraries(panel_bench PRIVATE sim_test_util korvex_png_read)
target_compile_definitions(panel_bench PRIVATE
  PROBE_IMAGE="$<TARGET_FILE:probe_sim_image>" SIM_TEST_BOOT="$<TARGET_FILE:sim_test_boot>"
  KORVEX_I386_RUNNER="${KORVEX_I386_RUNNER}")
add_dependencies(panel_bench korvex-sim probe_sim_image sim_test_boot)
