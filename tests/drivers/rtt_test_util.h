// rtt_test_util.h - one power-on of the board with the cpu and rtt0 devices, for their tests.
//
// rtt_power_on(f, fn) runs fn as process 1 on a fresh CPU in virtual time, after attaching
// every board model on the fixture's state folder, booting the VFS and making "/dev/cpu" and
// "/dev/rtt0". It returns when fn returns or when the power-on ends (rtt_ends records how);
// calling it again with the same fixture is the next power-on of the same board.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "board.h"
#include "dev_test_util.h"

namespace korvex {

extern std::vector<board_exit_reason> rtt_ends;

struct rtt_fixture : vfs_fixture {
    void SetUp() override;
    void TearDown() override;
    std::string dir;
};

void rtt_power_on(const rtt_fixture &f, void (*fn)());

// Waits `ms` ticks of the virtual clock in the calling task.
void rtt_wait_ms(uint32_t ms);

// A u32 at `offset` of a file of the state folder, read from the host.
uint32_t rtt_state_word(const rtt_fixture &f, const char *name, long offset);

}  // namespace korvex
