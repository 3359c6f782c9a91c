// syscall_timing.cpp - timing vfork and execve on timer/counter 2.
//
// The counter runs from 0 at the slow clock (32768 Hz) from the start; its low 16 bits at the
// end are the duration. Timer/counter 2 also drives the buzzer of the board device: the timing
// reprograms it and leaves it stopped.
#include "bus.h"
#include "kernel/process.h"
#include "kernel/syscall.h"

namespace korvex {

constexpr uint32_t PMC_PCER = 0xFFFFFC10, PID_TC2_BIT = 1u << 19;
constexpr uint32_t TC_BMR = 0xFFFA00C4, TC2_CCR = 0xFFFA0080, TC2_CMR = 0xFFFA0084,
                   TC2_CV = 0xFFFA0090, TC2_RC = 0xFFFA009C;
constexpr uint32_t TC_CLKEN = 1, TC_CLKDIS = 2, TC_CLKEN_SWTRG = 5;
constexpr uint32_t TC_CMR_SLOW_RC_TRIGGER = 0x4004;  // TIMER_CLOCK5, trigger on RC compare

void kernel_timing_start() {
    hw_write32(PMC_PCER, PID_TC2_BIT);
    hw_write32(TC_BMR, 2);
    hw_write32(TC2_CCR, TC_CLKDIS);
    hw_write32(TC2_CMR, TC_CMR_SLOW_RC_TRIGGER);
    hw_write32(TC2_RC, 0xFFFF);
    hw_write32(TC2_CCR, TC_CLKEN);
    hw_write32(TC2_CCR, TC_CLKEN_SWTRG);
}

uint16_t kernel_timing_end() {
    hw_write32(TC2_CCR, TC_CLKDIS);
    return (uint16_t)hw_read32(TC2_CV);
}

void kernel_timing_record(int number, int16_t pid, uint16_t duration) {
    if (number < 0 || number >= SYSCALL_COUNT)
        return;
    syscall_stats[number] = {pid, duration, syscall_table[number].name};
}

}  // namespace korvex
