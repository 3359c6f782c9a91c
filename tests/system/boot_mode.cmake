# korvex-boot in korvex-sim after "power on boot": its start-up script run clean, the splash
# with the identifier on it, the card linked, and bootloader following the supply and the
# switch, seen through the console line, the control socket and screenshots (the text probe
# reads the engine's default font from korvex_nanox).
add_executable(boot_mode_sim_test ${CMAKE_CURRENT_LIST_DIR}/boot_mode_sim_test.cpp)
target_link_libraries(boot_mode_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_nanox korvex_png_read
                      korvex_sim_sanitize)
target_compile_definitions(boot_mode_sim_test PRIVATE
  BOOT_SPLASH_BMP="${CMAKE_BINARY_DIR}/os/rootfs/boot/share/bmp/splsh.bmp")
add_dependencies(boot_mode_sim_test korvex-sim korvex-boot)
korvex_gtest(boot_mode_sim_test)
