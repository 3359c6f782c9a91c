// pcrt_account.cpp - the line account: what crossed the serial ports and how long the program
// waited by its own rule, for the benchmarks that set a run's time beside its physical bound.
//
// Bytes are counted as they cross the line: written, read, or received and then flushed unread.
// Waits are nominal seconds (before the time scale): every Delay, and the whole time-out of
// every read that ended by it. With --line-account FILE the account is written there at exit.
#include "pcrt.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::atomic<long long> bytes_written{0}, bytes_received{0};
std::atomic<long long> pause_us{0}, timeout_us{0};
std::string account_path;

long long micro(double seconds)
{
    return seconds > 0 ? (long long)(seconds * 1e6 + 0.5) : 0;
}

void account_write()
{
    pcrt_line_account a = pcrt_line_account_get();
    FILE *f = fopen(account_path.c_str(), "w");
    if (!f) {
        perror(account_path.c_str());
        return;
    }
    fprintf(f, "written %lld\nreceived %lld\npauses %.6f\ntimeouts %.6f\n", a.written,
            a.received, a.pauses, a.timeouts);
    fclose(f);
}
}  // namespace

void pcrt_account_bytes(long long written, long long received)
{
    bytes_written += written;
    bytes_received += received;
}

void pcrt_account_pause(double seconds)
{
    pause_us += micro(seconds);
}

void pcrt_account_timeout(double seconds)
{
    timeout_us += micro(seconds);
}

pcrt_line_account pcrt_line_account_get()
{
    return {bytes_written.load(), bytes_received.load(), pause_us.load() / 1e6,
            timeout_us.load() / 1e6};
}

void pcrt_line_account_to(const char *path)
{
    bool first = account_path.empty();
    char absolute[MAX_PATHNAME_LEN];
    account_path = pcrt_path_absolute(path, absolute, sizeof absolute) == 0 ? absolute : path;
    if (first)
        atexit(account_write);
}
