# Cost of one system call round trip through the kernel, beside a host mutex pair.
add_executable(syscall_bench syscall_bench.cpp)
target_link_libraries(syscall_bench PRIVATE korvex_kernel_harness)
