# A fresh instrument's start-up through korvex-sim: the factory's volumes on /mnt and /etc
# mounted by each image's start-up, kofs on /kernel and each image's serial nodes, seen by a
# probe program in place of initd in an image of each configuration.
foreach(_image app boot)
  set(_os korvex_os)
  if(_image STREQUAL "boot")
    set(_os korvex_os_boot)
  endif()
  add_executable(startup_probe_${_image} ${CMAKE_CURRENT_LIST_DIR}/startup_probe_image.cpp
                 $<TARGET_OBJECTS:korvex_image_main>)
  target_link_libraries(startup_probe_${_image} PRIVATE korvex_image_main ${_os}
                        korvex_rootfs_${_image})
endforeach()

# A stand-in korvex-boot too large for its partition, as a sanitizer build's image is.
add_executable(startup_big_boot ${CMAKE_CURRENT_LIST_DIR}/sim_test_image.cpp
               ${CMAKE_CURRENT_LIST_DIR}/startup_big_table.cpp)
target_include_directories(startup_big_boot PRIVATE ${CMAKE_SOURCE_DIR}/platform/board)
target_compile_definitions(startup_big_boot PRIVATE SIM_TEST_IMAGE_NAME="korvex-boot")
target_link_libraries(startup_big_boot PRIVATE korvex_sim_sanitize)

add_executable(startup_sim_test ${CMAKE_CURRENT_LIST_DIR}/startup_sim_test.cpp)
target_link_libraries(startup_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
target_compile_definitions(startup_sim_test PRIVATE
  PROBE_APP="$<TARGET_FILE:startup_probe_app>" PROBE_BOOT="$<TARGET_FILE:startup_probe_boot>"
  BIG_BOOT="$<TARGET_FILE:startup_big_boot>")
add_dependencies(startup_sim_test korvex-sim startup_probe_app startup_probe_boot startup_big_boot)
korvex_gtest(startup_sim_test)
