# Cost of the emulated CPU's thread switch and trap, beside a host mutex pair.
add_executable(cpu_bench cpu_bench.cpp)
target_link_libraries(cpu_bench PRIVATE korvex_cpu)
