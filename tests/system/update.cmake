# A whole update: korvex-loader with the build's version folder against korvex-sim holding an
# instrument factory-programmed with older images (updater/version.cmake), both sides at one
# time scale.
add_library(update_sim_util STATIC ${CMAKE_CURRENT_LIST_DIR}/update_sim_util.cpp)
target_link_libraries(update_sim_util PUBLIC sim_test_util)
get_target_property(_updater_dir korvex-loader BINARY_DIR)
target_compile_definitions(update_sim_util PRIVATE
  KORVEX_I386_RUNNER="${KORVEX_I386_RUNNER}" LOADER_EXE="$<TARGET_FILE:korvex-loader>"
  LOADER_HANDS="$<TARGET_FILE:loader_hands>"
  LOADER_UIR="${CMAKE_SOURCE_DIR}/updater/Korvex-loader.uir"
  VERSION_DIR="${_updater_dir}/version" FACTORY_DIR="${_updater_dir}/factory")
add_dependencies(update_sim_util korvex-sim korvex-app korvex-boot korvex-loader loader_hands
                 korvex-version-folder)

add_executable(update_sim_test ${CMAKE_CURRENT_LIST_DIR}/update_sim_test.cpp)
target_link_libraries(update_sim_test PRIVATE update_sim_util korvex_sim_sanitize)
# the co-processor's store is read from the state folder with the model's own layout
target_include_directories(update_sim_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/board
                           ${CMAKE_SOURCE_DIR}/platform/coproc)
target_compile_definitions(update_sim_test PRIVATE
  BOOT_EXE="$<TARGET_FILE:korvex-boot>" FACTORY_DIR="${_updater_dir}/factory"
  UPDATE_TIME_SCALE="0.25")
# A whole update takes minutes on the line, even time-scaled; at a quarter of the time the
# emulated instrument still keeps up with the updater's shortest reads (3 s, 0.75 s of the
# host's), using a fifth of a core while it receives an image.
set(KORVEX_TEST_TIMEOUT 2100)
korvex_gtest(update_sim_test)
unset(KORVEX_TEST_TIMEOUT)
