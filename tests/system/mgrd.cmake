# The measurement manager as a user meets it through korvex-sim: the start screen and the
# identification files, the rotary switch's main screens, switching off at OFF with and
# without the charger.
add_executable(mgrd_sim_test ${CMAKE_CURRENT_LIST_DIR}/mgrd_sim_test.cpp)
target_link_libraries(mgrd_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_nanox
                      korvex_sim_sanitize)
add_dependencies(mgrd_sim_test korvex-sim korvex-app korvex-boot korvex-data)
korvex_gtest(mgrd_sim_test)

# The setup position through korvex-sim: the menu, restore default, the language page, the
# date and time page (its screenshot is kept as setup_screen65.png beside the test), and a
# change saved at OFF on a full /etc (the EEPROM read on the host).
add_executable(setup_sim_test ${CMAKE_CURRENT_LIST_DIR}/setup_sim_test.cpp)
target_link_libraries(setup_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_nanox
                      korvex_ufs_files korvex_sim_sanitize)
target_compile_definitions(setup_sim_test PRIVATE
                           SETUP_SCREEN65_PNG="${CMAKE_CURRENT_BINARY_DIR}/setup_screen65.png")
add_dependencies(setup_sim_test korvex-sim korvex-app korvex-boot korvex-data)
korvex_gtest(setup_sim_test)
