# How fast XMODEM-1K fills a flash partition over the console line: in virtual time against a
# scripted sender, and in real time through korvex-sim against lrzsz's sx.
find_package(Threads REQUIRED)
add_executable(xmodem_bench xmodem_bench.cpp ${CMAKE_SOURCE_DIR}/tests/programs/console_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/os/startup_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/system/noise_relay.cpp)
target_link_libraries(xmodem_bench PRIVATE korvex_vfs_test_util korvex_test_temp_dir sim_test_util
                      Threads::Threads)
target_include_directories(xmodem_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/programs ${CMAKE_SOURCE_DIR}/tests/os
                           ${CMAKE_SOURCE_DIR}/tests/system ${CMAKE_SOURCE_DIR}/platform/board)
target_compile_definitions(xmodem_bench PRIVATE
  KORVEX_ROOTFS_BUILD_DIR="${CMAKE_BINARY_DIR}/os/rootfs"
  KORVEX_ETC_IMAGE="${CMAKE_BINARY_DIR}/platform/sim/korvex-etc-shell.ufs"
  SIM_PROGRAM="$<TARGET_FILE:korvex-sim>")
add_dependencies(xmodem_bench korvex_rootfs_app korvex-etc korvex-sim korvex-app korvex-boot)
