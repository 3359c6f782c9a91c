// errors.h - the system's error numbers and the kernel's error recording.
//
// Inside the kernel a failure is -1 or a negated error number (-28). The number of a failed
// system call is kept, negated, in the error word of the calling task: only the first error of
// a call, cleared when the next call starts, never while the kernel boots. Programs read it
// with errno_get() (ulib/errno.h).
#pragma once
#include <cstdint>

namespace korvex {

// Error numbers. The names avoid the host's E... macros, which tests see beside them.
constexpr int ERR_NOSLOT = 6;        // no free slot
constexpr int ERR_BADF = 8;          // bad descriptor
constexpr int ERR_BUSY = 10;         // busy or timed out
constexpr int ERR_EXIST = 20;        // exists
constexpr int ERR_FAULT = 21;        // bad address
constexpr int ERR_INUSE = 26;        // file in use
constexpr int ERR_INTR = 27;         // interrupted
constexpr int ERR_INVAL = 28;        // invalid argument
constexpr int ERR_IO = 29;           // input/output error
constexpr int ERR_ISDIR = 31;        // is a directory
constexpr int ERR_NAMETOOLONG = 37;  // name too long
constexpr int ERR_NFILE = 40;        // open-file table full
constexpr int ERR_NODEV = 43;        // no such device
constexpr int ERR_NOENT = 44;        // no such file or directory
constexpr int ERR_NOMEM = 48;        // out of memory
constexpr int ERR_NOSPC = 51;        // no space left
constexpr int ERR_NOTDIR = 56;       // not a directory
constexpr int ERR_NOTEMPTY = 57;     // directory not empty
constexpr int ERR_NOTSUP = 59;       // operation not supported
constexpr int ERR_PERM = 64;         // operation not permitted
constexpr int ERR_NOTASK = 72;       // no such task
constexpr int ERR_NOTFILE = 78;      // not a file or directory

// 1 while the start-up runs: there is no calling task, so nothing is recorded.
extern int kernel_booting;

// Records error `number` (positive) for the running system call: in the error word of the
// current system-call task when the caller runs inside that call, else in the calling
// thread's own task. Only when the word is still 0, and never while the kernel boots.
void kernel_error_record(int number);

// Stops the system on a broken kernel invariant (a corrupt table, an impossible state).
[[noreturn]] void kernel_panic(const char *what);

}  // namespace korvex
