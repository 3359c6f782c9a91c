// select.h - waiting for several device descriptors with a time-out.
//
// select runs in the caller's thread, like the direct device path: it claims every watched
// device entry for the calling task (so the drivers wake it), asks the drivers' ready
// operations, sleeps once on the task's wait semaphore when nothing is ready, and asks again.
// It takes each watched entry's lock without waiting: an entry another task is reading or
// selecting on is dropped from the set, never waited for. Descriptors 0 to 7 are always
// examined, whatever nfds says. A descriptor of a file or directory, or of a device without
// the ready operation the set asks about, is reported ready (a transfer would not wait on it).
#pragma once
#include <cstdint>
#include "ulib/timelib.h"

namespace korvex {

// Bit n stands for descriptor n: word 0 holds 0..31, word 1 holds 32..63.
struct fd_set {
    uint32_t bits[2];
};

// The number of ready descriptors (0 after a time-out), or -1 when the caller is no program
// task or a watched stack has lost an entry. On return the read and write sets hold exactly
// the ready descriptors and the exception set is empty; a null set counts as empty.
int select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, timeval *timeout);

// Non-zero when bit n of the set is 1; 0 for a negative n. (The name is parenthesised so that
// a host's FD_ISSET macro, where one is in sight, does not replace it.)
int(FD_ISSET)(int n, const fd_set *set);

}  // namespace korvex
