// dev_fifo.h - the fifo device: anonymous pipes and named FIFOs over 1024-byte rings.
//
// Each of the ten records joins one reading and one writing open_file entry of "/dev/fifo";
// the ring positions live in the two entries (the reading entry's position is the read index,
// the writing entry's the write index), and the entries' device number is the record index.
// pipe opens "/dev/fifo" for reading and then for writing; the two opens pair on the lowest
// free record. A named FIFO's node keeps the index of the record its first open paired.
//
// Reads and writes run in the caller's thread (direct device path) and take the kernel_lock
// themselves; open and close run inside system calls, which already hold it.
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

constexpr int FIFO_MAX = 10;
constexpr int FIFO_RING = 1024;  // holds at most 1023 bytes
constexpr uint32_t FIFO_NO_NODE = 0xFFFFFFFF;

struct fifo_record {
    int32_t paired;    // own index once both sides are attached; -1 free or half open
    int16_t reading;   // open_file index of the reading side, -1 none
    int16_t writing;   // open_file index of the writing side, -1 none
    int32_t count;     // bytes in the ring
    uint32_t node;     // global inode of the named FIFO this record serves; FIFO_NO_NODE
    uint8_t ring[FIFO_RING];
};

extern fifo_record fifo_table[FIFO_MAX];
extern const device_desc dev_fifo_desc;

// The record of index i, null outside the table.
fifo_record *dev_fifo_get(int32_t i);

}  // namespace korvex
