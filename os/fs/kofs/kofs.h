// kofs.h - kofs: the kernel's processes, tasks and objects as a read-only tree of names.
//
// Nothing is stored: every directory is made from the kernel's tables when it is listed or
// looked up, so a name listed once may be gone at the next call. Local node numbers (the
// mount declares KOFS_NODES of them):
//   0 the root (/kernel), 1 "proc", 2 "sem", 3 "mqueue" (both always empty)
//   512 + slot   the directory of the process in slot 1..8, named after its program
//   1024 + id    the file of task id ("pthread." and the id in hexadecimal)
//   2048 + slot  the "objects" directory of that process
//   3072 + id    the file of kernel object id (its kind and the address of its record)
// Reading, writing and creating fail; removing and renaming succeed and change nothing.
#pragma once
#include <cstdint>
#include "kernel/process.h"

namespace korvex {

constexpr uint32_t KOFS_NODES = 4096;
constexpr uint32_t KOFS_ROOT = 0, KOFS_PROC = 1, KOFS_SEM = 2, KOFS_MQUEUE = 3;
constexpr uint32_t KOFS_PROCESS_DIR = 512;
constexpr uint32_t KOFS_TASK_FILE = 1024;
constexpr uint32_t KOFS_OBJECTS_DIR = 2048;
constexpr uint32_t KOFS_OBJECT_FILE = 3072;
constexpr uint32_t KOFS_ID_RANGE = 1024;  // task and object ids that have a node: 0..1023

// Sizes that only stat shows. The root's three records are 52 bytes apart; "proc" steps one
// process record (korvex-app 284, korvex-boot 264 bytes) per slot.
constexpr uint32_t KOFS_ROOT_RECORD = 52;
constexpr uint32_t KOFS_ROOT_SIZE = 3 * KOFS_ROOT_RECORD;
constexpr uint32_t KOFS_PROC_STEP = sizeof(kernel_process);
constexpr uint32_t KOFS_PROC_SIZE = PROCESS_MAX * KOFS_PROC_STEP;
constexpr uint32_t KOFS_TASK_SIZE = 2284;   // the kernel task record of the instrument
constexpr uint32_t KOFS_OBJECT_SIZE = 136;  // the kernel object record of the instrument
constexpr uint32_t KOFS_NAME_MAX = 32;
static_assert(KOFS_PROC_SIZE == (IMAGE_BOOT ? 2112u : 2272u), "eight process records");

// Writes value in base 2..36 ("0".."9", "a".."z"), most significant digit first, without
// leading zeros ("0" for 0), ended by NUL; an empty string for another base. buf holds 33
// bytes at least. Returns buf. 255 in base 16 gives "ff".
char *kofs_number_text(uint32_t value, char *buf, int base);

}  // namespace korvex
