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

# mdbfsd itself on korvex-app's console line, on the whole board in virtual time: one host
# process per test (console_test_util.h).
add_library(mdbfs_line_util STATIC ${CMAKE_SOURCE_DIR}/tests/programs/console_test_util.cpp
            ${CMAKE_SOURCE_DIR}/tests/os/startup_test_util.cpp
            ${CMAKE_CURRENT_LIST_DIR}/mdbfs_test_util.cpp ${CMAKE_CURRENT_LIST_DIR}/mdbfs_line_util.cpp)
target_link_libraries(mdbfs_line_util PUBLIC korvex_vfs_test_util korvex_test_temp_dir
                      korvex_storage_driver_util)
target_include_directories(mdbfs_line_util PUBLIC ${CMAKE_CURRENT_LIST_DIR}
                           ${CMAKE_SOURCE_DIR}/tests/programs ${CMAKE_SOURCE_DIR}/tests/os
                           ${CMAKE_SOURCE_DIR}/platform/board)
target_compile_definitions(mdbfs_line_util PUBLIC
  KORVEX_ROOTFS_BUILD_DIR="${CMAKE_BINARY_DIR}/os/rootfs"
  KORVEX_ETC_IMAGE="${CMAKE_BINARY_DIR}/platform/sim/korvex-etc-shell.ufs")
add_dependencies(mdbfs_line_util korvex_rootfs_app korvex-etc)
add_executable(mdbfsd_line_test ${CMAKE_CURRENT_LIST_DIR}/mdbfsd_line_test.cpp)
target_link_libraries(mdbfsd_line_test PRIVATE mdbfs_line_util)
korvex_gtest(mdbfsd_line_test)
