// dev_proc.cpp - /dev/proc: the process records, system-call statistics and device statistics
// as one stream of whole records.
//
// Each read returns one record of the section the position lies in and moves to the next
// record; a position in the process section reads that slot's whole record (0 bytes for a
// free slot). A buffer shorter than the section's record, a position at a section's end or
// outside the stream, and every write fail with -1. The records are copied without the
// kernel_lock, as the kernel holds them.
#include <cstring>
#include "drivers/misc/dev_misc.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "ulib/io_stats.h"

namespace korvex {

static_assert(sizeof(kernel_process) == PROC_PROCESS_RECORD, "process record");
static_assert(sizeof(syscall_stat) == PROC_SYSCALL_RECORD, "system-call record");
static_assert(sizeof(io_stats_record) == PROC_DEVICE_RECORD, "device record");
static_assert(PROC_PROCESSES_END == PROCESS_MAX * PROC_PROCESS_RECORD &&
                  PROC_SYSCALLS_END == PROC_SYSCALLS_AT + SYSCALL_COUNT * PROC_SYSCALL_RECORD &&
                  PROC_DEVICES_END == PROC_DEVICES_AT + DEVICE_COUNT * PROC_DEVICE_RECORD,
              "the sections follow each other one byte apart");

static int proc_none(int) { return 0; }
static int proc_close(int16_t) { return 0; }
static int32_t proc_write(int16_t, const void *, int32_t) { return -1; }

static int proc_open(int16_t e, uint32_t flags) {
    open_file &f = open_file_table[e];
    if (flags & OPEN_READ)
        f.size = PROC_PROCESSES_END;
    f.position = 0;
    return 0;
}

static int32_t proc_read(int16_t e, void *buf, int32_t count) {
    open_file &f = open_file_table[e];
    int32_t p = (int32_t)f.position;
    if (p >= PROC_PROCESSES_AT && p < PROC_PROCESSES_END) {
        if (count < PROC_PROCESS_RECORD)
            return -1;
        int slot = p / PROC_PROCESS_RECORD + 1;
        f.position = (uint32_t)(slot * PROC_PROCESS_RECORD);
        const kernel_process *k = kernel_process_get(slot);
        if (!k)
            return 0;
        memcpy(buf, k, PROC_PROCESS_RECORD);
        return PROC_PROCESS_RECORD;
    }
    if (p >= PROC_SYSCALLS_AT && p < PROC_SYSCALLS_END) {
        if (count < PROC_SYSCALL_RECORD)
            return -1;
        memcpy(buf, &syscall_stats[(p - PROC_SYSCALLS_AT) / PROC_SYSCALL_RECORD], PROC_SYSCALL_RECORD);
        f.position += PROC_SYSCALL_RECORD;
        return PROC_SYSCALL_RECORD;
    }
    if (p >= PROC_DEVICES_AT && p < PROC_DEVICES_END && io_stats) {
        if (count < PROC_DEVICE_RECORD)
            return -1;
        memcpy(buf, &io_stats[(p - PROC_DEVICES_AT) / PROC_DEVICE_RECORD], PROC_DEVICE_RECORD);
        f.position += PROC_DEVICE_RECORD;
        return PROC_DEVICE_RECORD;
    }
    return -1;
}

static int32_t proc_seek(int16_t e, int32_t offset, int whence) {
    open_file &f = open_file_table[e];
    if (whence == 0)
        f.position = (uint32_t)offset;
    else if (whence == 1 || whence == 2)
        f.position += (uint32_t)offset;
    return (int32_t)f.position;
}

static int proc_ioctl(int16_t e, uint32_t request, intptr_t *) {
    static constexpr int32_t starts[] = {PROC_PROCESSES_AT, PROC_SYSCALLS_AT, PROC_DEVICES_AT};
    if (request < PROC_SECTION_PROCESSES || request > PROC_SECTION_DEVICES)
        return -1;
    open_file_table[e].position = (uint32_t)starts[request - 1];
    return 0;
}

constexpr device_desc dev_proc_desc = [] {
    device_desc d{};
    d.name = "proc\0";
    d.kind = NODE_BLOCK;
    d.load = proc_none;
    d.open = proc_open;
    d.close = proc_close;
    d.read = proc_read;
    d.write = proc_write;
    d.seek = proc_seek;
    d.ioctl = proc_ioctl;
    return d;
}();

}  // namespace korvex
