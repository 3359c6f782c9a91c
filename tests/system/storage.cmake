# The storage parts through korvex-sim: the factory programming of a new state folder, the
# loader's check of the image in flash, the card kind chosen on the command line, and a test
# image (the kernel's start-up with a storage probe as its first program) whose files on /etc
# and on the card survive restarts and power cuts.
add_executable(storage_sim_image ${CMAKE_CURRENT_LIST_DIR}/storage_image.cpp
               $<TARGET_OBJECTS:korvex_image_main>)
target_link_libraries(storage_sim_image PRIVATE korvex_image_main korvex_os korvex_rootfs_app)

add_executable(storage_sim_test ${CMAKE_CURRENT_LIST_DIR}/storage_sim_test.cpp)
target_link_libraries(storage_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
target_include_directories(storage_sim_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/board)
target_compile_definitions(storage_sim_test PRIVATE
  STORAGE_IMAGE="$<TARGET_FILE:storage_sim_image>" SIM_TEST_BOOT="$<TARGET_FILE:sim_test_boot>"
  MEM_IMAGE="$<TARGET_FILE_DIR:korvex-sim>/korvex-mem.ufs")
add_dependencies(storage_sim_test korvex-sim storage_sim_image sim_test_boot)

# The factory's results memory (the card's bank 0 of a new state folder) is a sound volume.
add_test(NAME factory_results_memory_check
         COMMAND mkufs check $<TARGET_FILE_DIR:korvex-sim>/korvex-mem.ufs)
korvex_gtest(storage_sim_test)
