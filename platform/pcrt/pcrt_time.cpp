// pcrt_time.cpp - time for the updater: scaled pauses, the monotonic clock and the wall clock.
//
// KORVEX_TIME_SCALE multiplies every pause, serial time-out and timer interval; it is read once.
// The wall clock can be set (pcrt_clock_set) so that runs started by tests see a chosen date
// and time; it then runs on from there at the real rate, or stands there (pcrt_clock_hold).
#include "pcrt.h"
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {
// The virtual clock: its value and the marks of the writes, under one lock.
std::mutex virtual_lock;
std::atomic<bool> virtual_on{false};
double virtual_now_s;
pcrt_write_mark virtual_marks[PCRT_MARK_MAX];
int virtual_mark_count;

std::atomic<long long> clock_offset{0};   // seconds added to the system's wall clock
std::atomic<long long> clock_held{-1};    // the time the clock stands at, or -1

double scale_from_env()
{
    const char *s = getenv("KORVEX_TIME_SCALE");
    if (!s || !*s)
        return 1.0;
    char *end = nullptr;
    double v = strtod(s, &end);
    if (end == s || *end || !std::isfinite(v) || v <= 0.0)
        return 1.0;
    return v;
}
}  // namespace

double pcrt_time_scale()
{
    static const double scale = scale_from_env();
    return scale;
}

double pcrt_now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void pcrt_virtual_clock(bool on)
{
    std::lock_guard<std::mutex> g(virtual_lock);
    virtual_now_s = 0;
    virtual_mark_count = 0;
    virtual_on = on;
}

bool pcrt_virtual_clock_on()
{
    return virtual_on;
}

double pcrt_virtual_now()
{
    std::lock_guard<std::mutex> g(virtual_lock);
    return virtual_now_s;
}

void pcrt_virtual_advance(double seconds)
{
    std::lock_guard<std::mutex> g(virtual_lock);
    if (seconds > 0)
        virtual_now_s += seconds;
}

void pcrt_virtual_mark(int count, unsigned char first)
{
    std::lock_guard<std::mutex> g(virtual_lock);
    if (virtual_mark_count < PCRT_MARK_MAX)
        virtual_marks[virtual_mark_count++] = {virtual_now_s, count, first};
}

int pcrt_virtual_marks(pcrt_write_mark *out, int max)
{
    std::lock_guard<std::mutex> g(virtual_lock);
    int n = virtual_mark_count < max ? virtual_mark_count : max;
    for (int i = 0; i < n; i++)
        out[i] = virtual_marks[i];
    return n;
}

double pcrt_seconds()
{
    if (virtual_on)
        return pcrt_virtual_now();
    return pcrt_now() / pcrt_time_scale();
}

void Delay(double seconds)
{
    pcrt_account_pause(seconds);
    if (virtual_on)
        pcrt_virtual_advance(seconds);
    double s = seconds * pcrt_time_scale();
    if (!(s > 0.0))
        return;
    timespec ts;
    ts.tv_sec = (time_t)s;
    ts.tv_nsec = (long)((s - (double)ts.tv_sec) * 1e9);
    while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
    }
}

time_t pcrt_clock_now()
{
    long long held = clock_held.load();
    if (held >= 0)
        return (time_t)held;
    return time(nullptr) + (time_t)clock_offset.load();
}

void pcrt_clock_set(time_t now)
{
    clock_held.store(-1);
    clock_offset.store((long long)now - (long long)time(nullptr));
}

void pcrt_clock_hold(time_t now)
{
    clock_held.store((long long)now);
}

const char *DateStr()
{
    static thread_local char buf[32];
    time_t t = pcrt_clock_now();
    tm lt;
    localtime_r(&t, &lt);
    snprintf(buf, sizeof buf, "%02d-%02d-%04d", lt.tm_mon + 1, lt.tm_mday, lt.tm_year + 1900);
    return buf;
}

const char *TimeStr()
{
    static thread_local char buf[32];
    time_t t = pcrt_clock_now();
    tm lt;
    localtime_r(&t, &lt);
    snprintf(buf, sizeof buf, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
    return buf;
}
