// driver_boot_util.h - the start-up shared by the driver tests that run on the whole board.
#pragma once
#include <string>

namespace korvex {

// A node "/dev/<name>" for device row n, when the row is filled and its load succeeds.
void driver_node(int n);

// Inside a harness task: the board powered on over the state folder state_dir with the bus
// strict, then the VFS as the kernel's start-up brings it up: the open-file and lock tables,
// rootfs on "/", the folder "/dev", then nodes() (the test's own device nodes), then the device
// statistics.
void driver_boot(const std::string &state_dir, void (*nodes)());

}  // namespace korvex
