# korvex-sim: its parts in-process, and the program driven through its control socket and
# console with two stand-in images.
add_library(sim_test_util STATIC ${CMAKE_CURRENT_LIST_DIR}/sim_test_util.cpp)
target_include_directories(sim_test_util PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(sim_test_util PRIVATE
  KORVEX_I386_RUNNER="${KORVEX_I386_RUNNER}" SIM_PROGRAM="$<TARGET_FILE:korvex-sim>")

add_executable(sim_parts_test ${CMAKE_CURRENT_LIST_DIR}/sim_parts_test.cpp)
target_link_libraries(sim_parts_test PRIVATE korvex_sim sim_test_util)
korvex_gtest(sim_parts_test)

