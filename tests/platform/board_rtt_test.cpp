// The real-time timer and the backup registers: seconds on the virtual clock, kept in the
// backup domain over power-offs, and the time the board was off counted in real time.
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include "board_internal.h"
#include "board_test_util.h"

using board_rtt = board_fixture;

// Checks the real-time timer's counter, alarm and prescaler against the fixture's virtual clock,
// and checks the backup domain in STATE_RTT, which keeps the counter, its phase within a second
// and the GPBR registers across power-offs. wait_until_ms turns an absolute time in ms into a
// delay from now_ms, so a loop over rising targets reads the counter at exact instants instead of
// after summed delays, treating a tick as a millisecond. The last two tests write the backup file
// themselves before a power-on, one of them setting up its own board_config and calling
// board_init.
static void wait_until_ms(uint64_t ms) { cyg_thread_delay(ms - now_ms()); }

TEST_F(board_rtt, the_counter_advances_one_a_second_on_the_virtual_clock) {
    struct {
        uint64_t ms;
        uint32_t vr;
    } cases[] = {{999, 0}, {1000, 1}, {3000, 3}, {61500, 61}};
    std::vector<uint32_t> got;
    run([&] {
        hw_write32(RTT_MR, 0x8000);  // the driver's load: no restart
        for (auto &c : cases) {
            wait_until_ms(c.ms);
            got.push_back(hw_read32(RTT_VR));
        }
    });
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], cases[i].vr) << "at " << cases[i].ms << " ms";
}

TEST_F(board_rtt, count_phase_and_backup_registers_survive_a_power_off) {
    run([] {
        // 2500 ms leaves the counter at 2 with half a second of phase, and the backup file keeps
        // both through the shutdown.
        cyg_thread_delay(2500);
        hw_write32(GPBR0, 0x5F5E1000);
        hw_write32(GPBR0 + 12, 7);
        hw_write32(SHDW_CR, 0xA5000001);
    });
    ASSERT_EQ(g_ends.size(), 1u);
    EXPECT_EQ(g_ends[0].reason, board_exit_reason::power_off);
    power_on();
    std::vector<uint32_t> got;
    run([&] {
        hw_write32(RTT_MR, 0x8000);
        got.push_back(hw_read32(RTT_VR));
        cyg_thread_delay(500);  // the half second counted before the power-off completes one
        got.push_back(hw_read32(RTT_VR));
        got.push_back(hw_read32(GPBR0));
        got.push_back(hw_read32(GPBR0 + 12));
    });
    std::vector<uint32_t> want = {2, 3, 0x5F5E1000, 7};
    EXPECT_EQ(got, want);
}

TEST_F(board_rtt, a_restart_bit_clears_the_counter_and_the_prescaler_sets_its_rate) {
    std::vector<uint32_t> got;
    run([&] {
        cyg_thread_delay(5000);
        // RTT_MR reads back as 0x4000 without bit 18, so the restart acts once and is not stored;
        // at two counts a second, 1500 ms gives 3.
        hw_write32(RTT_MR, 0x4000 | 1u << 18);  // two counts a second, from 0
        got.push_back(hw_read32(RTT_VR));
        cyg_thread_delay(1500);
        got.push_back(hw_read32(RTT_VR));
        got.push_back(hw_read32(RTT_MR));
    });
    std::vector<uint32_t> want = {0, 3, 0x4000};
    EXPECT_EQ(got, want);
}

TEST_F(board_rtt, the_alarm_flags_the_count_after_its_value_and_raises_the_system_interrupt) {
    std::vector<uint32_t> sr, pending;
    run([&] {
        hw_write32(RTT_AR, 4);
        hw_write32(RTT_MR, 0x8000 | 1u << 16);  // alarm interrupt on
        for (uint64_t ms : {4999, 5000}) {
            wait_until_ms(ms);
            pending.push_back(hw_read32(AIC_IPR) >> PID_SYS & 1);
            sr.push_back(hw_read32(RTT_SR));
        }
        // This third sample comes after the SR read at 5000 ms, which cleared the alarm and with
        // it the pending system interrupt.
        pending.push_back(hw_read32(AIC_IPR) >> PID_SYS & 1);
    });
    std::vector<uint32_t> want_sr = {0x2, 0x3}, want_pending = {0, 1, 0};
    EXPECT_EQ(sr, want_sr) << "RTTINC every second, ALMS when the counter reaches AR + 1";
    EXPECT_EQ(pending, want_pending) << "reading SR quietens the line";
}

static uint64_t wall_ns() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

// The record a real-time power-on left ten seconds ago, at count 100 and half a second.
static backup_record record_left_ago(uint64_t ago_ns) {
    // Zeroed first, then given the magic and version a valid record needs: counter 100 and phase
    // 16384, which is half of the 0x8000 prescaler, anchored ago_ns before the host's wall clock.
    backup_record r = {};
    r.magic = BACKUP_MAGIC;
    r.version = BACKUP_VERSION;
    r.rtt_mr = 0x8000;
    r.rtt_ar = 0xFFFFFFFF;
    r.rtt_vr = 100;
    r.rtt_phase = 16384;
    r.anchor_wall_ns = wall_ns() - ago_ns;
    return r;
}

TEST_F(board_rtt, a_real_time_power_on_counts_the_time_the_board_was_off) {
    struct {
        bool realtime;
        uint32_t vr;
    } cases[] = {{true, 110}, {false, 100}};
    // In real time the ten seconds off are added, so 100.5 s plus 10 s gives a counter of 110;
    // virtual time ignores the anchor and resumes at 100.
    for (auto &c : cases) {
        backup_record r = record_left_ago(10000000000ull);
        write_file(path(STATE_RTT), std::string((const char *)&r, sizeof r));
        // The board is brought up by hand so that realtime can be set for each case.
        cpu_reset();
        board_config cfg;
        cfg.state_dir = dir.c_str();
        cfg.realtime = c.realtime;
        ASSERT_EQ(board_init(&cfg), 0);
        EXPECT_EQ(hw_read32(RTT_VR), c.vr) << (c.realtime ? "real time" : "virtual time");
    }
    power_on();  // a virtual-time power-on leaves no real anchor behind
    backup_record after;
    std::string raw = read_file(path(STATE_RTT));
    ASSERT_EQ(raw.size(), sizeof after);
    memcpy(&after, raw.data(), sizeof after);
    EXPECT_EQ(after.anchor_wall_ns, 0u);
}

TEST_F(board_rtt, a_short_or_foreign_backup_file_starts_a_fresh_domain) {
    struct {
        const char *what;
        std::string content;
    } cases[] = {
        {"short", std::string(16, '\x55')},
        {"foreign", std::string(sizeof(backup_record), '\x55')},
        {"missing", ""},
    };
    for (auto &c : cases) {
        // The file is removed first so that the "missing" case truly has none, and no other case
        // sees a file left by the one before.
        unlink(path(STATE_RTT).c_str());
        if (!c.content.empty())
            write_file(path(STATE_RTT), c.content);
        power_on();
        EXPECT_EQ(read_file(path(STATE_RTT)).size(), sizeof(backup_record)) << c.what;
        EXPECT_EQ(hw_read32(RTT_VR), 0u) << c.what;
        EXPECT_EQ(hw_read32(RTT_MR), 0x8000u) << c.what;
        EXPECT_EQ(hw_read32(GPBR0), 0u) << c.what;
        EXPECT_EQ(hw_read32(RSTC_SR) >> 8 & 7, 0u) << c.what << ": a general reset";
    }
}
