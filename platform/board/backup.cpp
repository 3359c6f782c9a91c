// backup.cpp - the backup power domain: real-time timer, backup registers, reset and
// shutdown controller settings, kept in rtt.bin.
//
// On the instrument these parts run from the backup battery, so they keep their contents and
// the real-time timer keeps counting while the board is off. The record is mapped shared and
// the models store into it directly. A missing, short or foreign record starts a fresh domain,
// as a new battery does: nothing of a partly written record is trusted. In real time a fresh
// domain is a new instrument (korvex-sim has just made its state folder, or the record was
// lost), which leaves the factory with its clock set: its real-time timer has counted the
// host's seconds since 1970. In virtual time the timer starts at 0, so every run is the same.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/mman.h>
#include "board_internal.h"

static backup_record *s_rec;
static uint64_t s_off_periods;

backup_record *backup_get() { return s_rec; }
uint64_t backup_off_periods() { return s_off_periods; }

uint64_t backup_wall_ns() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

static void backup_fresh(backup_record *r, bool realtime) {
    memset(r, 0, sizeof *r);
    r->magic = BACKUP_MAGIC;
    r->version = BACKUP_VERSION;
    r->rtt_mr = 0x8000;  // one count a second from the slow clock
    r->rtt_ar = 0xFFFFFFFF;
    r->reset_type = RSTTYP_GENERAL;
    if (realtime) {  // the host's seconds since 1970, and the periods towards the next one
        uint64_t now = backup_wall_ns();
        r->rtt_vr = (uint32_t)(now / 1000000000ull);
        r->rtt_phase = (uint32_t)clock_count_at(now % 1000000000ull, CLOCK_SLOW_HZ);
        r->anchor_wall_ns = now;
    }
}

// Real time runs scaled by KORVEX_TIME_SCALE (wall ns per emulated ns), as the CPU's clock.
static double time_scale() {
    const char *s = getenv("KORVEX_TIME_SCALE");
    double v = s ? atof(s) : 1.0;
    return v > 0 ? v : 1.0;
}

// The slow-clock periods between the record's anchor and now, when both are real times.
static uint64_t off_periods(const backup_record *r) {
    uint64_t now = backup_wall_ns();
    if (!r->anchor_wall_ns || now <= r->anchor_wall_ns)
        return 0;
    double ns = (double)(now - r->anchor_wall_ns) / time_scale();
    return clock_count_at((uint64_t)ns, CLOCK_SLOW_HZ);
}

int backup_open(bool realtime) {
    if (s_rec)
        munmap(s_rec, sizeof *s_rec);
    state_fix fix;
    s_rec = (backup_record *)state_map(STATE_RTT, sizeof(backup_record), 0, nullptr, true, &fix);
    if (!s_rec)
        return -1;
    if (fix != state_fix::none || s_rec->magic != BACKUP_MAGIC ||
        s_rec->version != BACKUP_VERSION)
        backup_fresh(s_rec, realtime);
    s_off_periods = realtime ? off_periods(s_rec) : 0;
    if (!realtime)  // a virtual-time run has no real anchor to offer the next power-on
        s_rec->anchor_wall_ns = 0;
    return 0;
}
