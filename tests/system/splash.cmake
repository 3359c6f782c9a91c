# The splash picture that korvex-app's start-up script shows with bmp, through korvex-sim's
# screenshot, against the picture file of the built-in image.
add_executable(splash_sim_test ${CMAKE_CURRENT_LIST_DIR}/splash_sim_test.cpp)
target_link_libraries(splash_sim_test PRIVATE sim_test_util korvex_png_read korvex_sim_sanitize)
target_compile_definitions(splash_sim_test PRIVATE
  SPLASH_BMP="${CMAKE_BINARY_DIR}/os/rootfs/app/share/bmp/splsh.bmp")
add_dependencies(splash_sim_test korvex-sim korvex-app korvex-boot)
korvex_gtest(splash_sim_test)
