# The console line, the panel and the board's reset through korvex-sim: a test image whose first
# program is a small command line on the console (probe_image.cpp), korvex-sim started with it
# as korvex-app, and korvex-app itself where the build puts it (beside korvex-sim).
add_executable(probe_sim_image ${CMAKE_CURRENT_LIST_DIR}/probe_image.cpp
               ${CMAKE_CURRENT_LIST_DIR}/probe_m16c.cpp $<TARGET_OBJECTS:korvex_image_main>)
target_link_libraries(probe_sim_image PRIVATE korvex_image_main korvex_os korvex_rootfs_app)

foreach(name console panel)
  add_executable(${name}_sim_test ${CMAKE_CURRENT_LIST_DIR}/${name}_sim_test.cpp)
  target_link_libraries(${name}_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
  target_compile_definitions(${name}_sim_test PRIVATE
    PROBE_IMAGE="$<TARGET_FILE:probe_sim_image>" SIM_TEST_BOOT="$<TARGET_FILE:sim_test_boot>")
  add_dependencies(${name}_sim_test korvex-sim probe_sim_image sim_test_boot)
  korvex_gtest(${name}_sim_test)
endforeach()
target_link_libraries(panel_sim_test PRIVATE korvex_png_read)
add_dependencies(panel_sim_test korvex-app korvex-boot)
