# The file-access protocol on the whole board in virtual time (mdbfs_test_util.h): calls as a
# PC sends them, against a card volume on /mem, golden replies, the confinement and hostile
# items; and the PC-side client's own coding checked against the same golden packets.
add_executable(mdbfs_test ${CMAKE_CURRENT_LIST_DIR}/mdbfs_test_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/mdbfs_protocol_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/mdbfs_procedures_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/mdbfs_hostile_test.cpp)
target_link_libraries(mdbfs_test PRIVATE korvex_storage_driver_util korvex_os)
target_include_directories(mdbfs_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(mdbfs_test PRIVATE MDBFS_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
korvex_gtest(mdbfs_test)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME mdbfs_client_golden
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/mdbfs_client_test.py)
