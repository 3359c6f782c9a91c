# The PC link through korvex-sim: a PC session on the console line driven by the PC-side test
# client (tests/pclink/mdbfs_client.py) against a card that holds a stored record, and against
# the factory card's results memory.
add_executable(pclink_sim_test ${CMAKE_CURRENT_LIST_DIR}/pclink_sim_test.cpp)
target_link_libraries(pclink_sim_test PRIVATE sim_test_util korvex_ufs_files korvex_gui_probe
                      korvex_nanox korvex_sim_sanitize)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(pclink_sim_test PRIVATE
  PCLINK_CLIENT="${CMAKE_SOURCE_DIR}/tests/pclink/mdbfs_client.py"
  MEM_IMAGE="$<TARGET_FILE_DIR:korvex-sim>/korvex-mem.ufs"
  PYTHON3="${Python3_EXECUTABLE}")
add_dependencies(pclink_sim_test korvex-sim korvex-app korvex-boot korvex-data korvex-etc
                 korvex-mem)
# A standby, its resume and a restart in one test take some 110 s on two cores beside the others.
set(KORVEX_TEST_TIMEOUT 600)
korvex_gtest(pclink_sim_test)
unset(KORVEX_TEST_TIMEOUT)
