# The real firmware images in korvex-sim: booting from a fresh state folder to the boot
# programs. korvex-sim finds the images beside itself, where the build puts them.
add_executable(boot_test ${CMAKE_CURRENT_LIST_DIR}/boot_test.cpp)
target_link_libraries(boot_test PRIVATE sim_test_util korvex_sim_sanitize)
add_dependencies(boot_test korvex-sim korvex-app korvex-boot)
korvex_gtest(boot_test)
