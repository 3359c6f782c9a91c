// cpu_test_util.h - a small trace and thread spawner for the CPU tests.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "rtos.h"

// The trace of one scenario: "<tick> <what>" lines, so that order and timing can be checked.
extern std::string g_trace;
void trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
bool trace_has_in_order(std::initializer_list<const char *> parts);

// Creates and resumes a thread on a firmware-sized stack (the platform substitutes its own).
cyg_handle_t spawn(int prio, const char *name, void (*fn)(cyg_addrword_t), cyg_addrword_t arg = 0);
uint64_t wall_ns();
// Creates an alarm on the real-time clock that fires first at `tick`, then every `interval`
// ticks (0: once).
cyg_handle_t start_alarm(cyg_alarm *a, cyg_alarm_t *fn, cyg_tick_count_t tick,
                         cyg_tick_count_t interval = 0);

// Each test starts with a fresh CPU and an empty trace.
class cpu_fixture : public ::testing::Test {
protected:
    void SetUp() override;
};
