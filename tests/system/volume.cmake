# The file-system programs of korvex-app's console through korvex-sim, with the PC's FAT tools
# (dosfstools, mtools) reading the card window of the state folder.
add_executable(volume_sim_test ${CMAKE_CURRENT_LIST_DIR}/volume_sim_test.cpp)
target_link_libraries(volume_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
target_compile_definitions(volume_sim_test PRIVATE KORVEX_ROOTFS_SOURCE="${CMAKE_SOURCE_DIR}/os/rootfs")
add_dependencies(volume_sim_test korvex-sim korvex-app korvex-boot)
korvex_gtest(volume_sim_test)
