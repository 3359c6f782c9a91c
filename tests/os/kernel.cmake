# Tests of the kernel core and the user side of the system calls, run as tasks on the emulated
# CPU through the kernel harness (kernel_harness.h), which later areas' tests reuse.
add_library(korvex_kernel_harness STATIC kernel_harness.cpp)
target_link_libraries(korvex_kernel_harness PUBLIC korvex_os)
target_include_directories(korvex_kernel_harness PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

file(GLOB KERNEL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/kernel_*_test.cpp)
add_executable(kernel_test ${KERNEL_TESTS} ${CMAKE_SOURCE_DIR}/tests/platform/cpu_trap_probe.S)
target_link_libraries(kernel_test PRIVATE korvex_kernel_harness)
korvex_gtest(kernel_test)
