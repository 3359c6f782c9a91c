# Tests of processes, program start, vfork, execve, exit, waitpid and signals, run as tasks on
# the emulated CPU with the VFS booted (program links are files) and a table of test programs.
file(GLOB PROCESS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/process_*_test.cpp)
add_executable(process_test ${PROCESS_TESTS} process_test_util.cpp)
target_link_libraries(process_test PRIVATE korvex_vfs_test_util)
target_compile_definitions(process_test PRIVATE
  KORVEX_ROOTFS_DIR="${CMAKE_SOURCE_DIR}/os/rootfs")
korvex_gtest(process_test)

# korvex-boot's configuration of the process record, checked when it compiles.
add_library(process_boot_layout OBJECT process_boot_layout.cpp)
target_include_directories(process_boot_layout PRIVATE ${CMAKE_SOURCE_DIR}/os)
target_link_libraries(process_boot_layout PRIVATE korvex_cpu)
target_compile_definitions(process_boot_layout PRIVATE KORVEX_IMAGE_BOOT)
add_dependencies(process_test process_boot_layout)
