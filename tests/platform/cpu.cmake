# Tests of the emulated CPU. ctest runs each test in its own process, so every one starts on
# a fresh CPU.
set(CPU_TESTS cpu_sched_test.cpp cpu_irq_test.cpp cpu_timer_test.cpp cpu_trap_test.cpp
    cpu_trap_probe.S cpu_heap_test.cpp cpu_realtime_test.cpp)
add_executable(cpu_test ${CPU_TESTS})
target_link_libraries(cpu_test PRIVATE korvex_cpu)
korvex_gtest(cpu_test)

add_executable(cpu_uc_test ${CPU_TESTS})
target_link_libraries(cpu_uc_test PRIVATE korvex_cpu_uc)
korvex_gtest(cpu_uc_test "ucontext.")
