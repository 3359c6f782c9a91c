// dev_misc.h - the devices without hardware: null, proc and head.
//
// null swallows writes and reads as zeros. proc shows the kernel's process records, the
// system-call statistics and the device statistics as one stream of fixed-size records in
// three sections, each one byte after the end of the one before, so that a read past a
// section's end fails instead of running into the next. head forwards every operation to the
// devices stacked under it: reads to the read side, writes to the write side.
#pragma once
#include <cstdint>
#include "drivers/device.h"
#include "kernel/image_config.h"

namespace korvex {

extern const device_desc dev_null_desc;
extern const device_desc dev_proc_desc;
extern const device_desc dev_head_desc;

// /dev/proc positions and the PROC_SECTION requests (1, 2, 3) that move to a section's start.
constexpr uint32_t PROC_SECTION_PROCESSES = 1;
constexpr uint32_t PROC_SECTION_SYSCALLS = 2;
constexpr uint32_t PROC_SECTION_DEVICES = 3;
// korvex-boot's process records are 264 bytes (kernel/image_config.h), so its later sections
// begin 160 bytes earlier: 0, 2113, 2650 instead of 0, 2273, 2810; its device section holds
// the records of its 30 devices.
constexpr int32_t PROC_PROCESS_RECORD = IMAGE_BOOT ? 264 : 284;
constexpr int32_t PROC_SYSCALL_RECORD = 8;
constexpr int32_t PROC_DEVICE_RECORD = 84;
constexpr int32_t PROC_PROCESSES_AT = 0;
constexpr int32_t PROC_PROCESSES_END = 8 * PROC_PROCESS_RECORD;
constexpr int32_t PROC_SYSCALLS_AT = PROC_PROCESSES_END + 1;
constexpr int32_t PROC_SYSCALLS_END = PROC_SYSCALLS_AT + 67 * PROC_SYSCALL_RECORD;
constexpr int32_t PROC_DEVICES_AT = PROC_SYSCALLS_END + 1;
constexpr int32_t PROC_DEVICES_END = PROC_DEVICES_AT + DEVICE_COUNT * PROC_DEVICE_RECORD;
static_assert(IMAGE_BOOT || (PROC_SYSCALLS_AT == 2273 && PROC_DEVICES_AT == 2810 &&
                             PROC_DEVICES_END == 5414),
              "korvex-app's /dev/proc sections");
static_assert(!IMAGE_BOOT || (PROC_SYSCALLS_AT == 2113 && PROC_DEVICES_AT == 2650 &&
                              PROC_DEVICES_END == 5170),
              "korvex-boot's /dev/proc sections");

}  // namespace korvex
