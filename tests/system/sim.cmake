# korvex-sim: its parts in-process, and the program driven through its control socket and
# console with two stand-in images.
foreach(image app boot)
  add_executable(sim_test_${image} ${CMAKE_CURRENT_LIST_DIR}/sim_test_image.cpp)
  target_include_directories(sim_test_${image} PRIVATE ${CMAKE_SOURCE_DIR}/platform/board)
  target_compile_definitions(sim_test_${image} PRIVATE SIM_TEST_IMAGE_NAME="korvex-${image}")
  target_link_libraries(sim_test_${image} PRIVATE korvex_sim_sanitize)
endforeach()

add_library(sim_test_util STATIC ${CMAKE_CURRENT_LIST_DIR}/sim_test_util.cpp)
target_include_directories(sim_test_util PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(sim_test_util PUBLIC korvex_test_temp_dir)
target_compile_definitions(sim_test_util PRIVATE
  KORVEX_I386_RUNNER="${KORVEX_I386_RUNNER}" SIM_PROGRAM="$<TARGET_FILE:korvex-sim>"
  SIM_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

add_executable(sim_parts_test ${CMAKE_CURRENT_LIST_DIR}/sim_parts_test.cpp)
target_link_libraries(sim_parts_test PRIVATE korvex_sim sim_test_util korvex_sim_sanitize)
korvex_gtest(sim_parts_test)

add_executable(sim_run_test ${CMAKE_CURRENT_LIST_DIR}/sim_run_test.cpp)
target_link_libraries(sim_run_test PRIVATE sim_test_util korvex_sim_sanitize)
target_include_directories(sim_run_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/board)
target_compile_definitions(sim_run_test PRIVATE
  SIM_TEST_APP="$<TARGET_FILE:sim_test_app>" SIM_TEST_BOOT="$<TARGET_FILE:sim_test_boot>")
add_dependencies(sim_run_test korvex-sim sim_test_app sim_test_boot)
korvex_gtest(sim_run_test)
