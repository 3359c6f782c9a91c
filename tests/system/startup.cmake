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

add_executable(startup_sim_test ${CMAKE_CURRENT_LIST_DIR}/startup_sim_test.cpp)
target_link_libraries(startup_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
target_compile_definitions(startup_sim_test PRIVATE
  PROBE_APP="$<TARGET_FILE:startup_probe_app>" PROBE_BOOT="$<TARGET_FILE:startup_probe_boot>")
add_dependencies(startup_sim_test korvex-sim startup_probe_app startup_probe_boot)
korvex_gtest(startup_sim_test)
