// Measurement sequencing with memd and the measurement engine as at boot: the start-up's way
// into monitoring, a loop measurement and back, the stop repeated once a second to a
// co-processor stuck busy, a deadline that repeated steps cannot push away from a silent one,
// the blocks each position sends, the deadlines by type and supply.
#include <cstring>
#include <map>
#include "mgr_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using mgr_seq_test = mgr_fixture;

// mgrd as its initialisation event leaves it: monitoring requested, the status copy forced
// busy with a stop in the start/stop copy, at the loop position with the default setup's
// loop block (high current, smoothing 1, the leads' compensation 0.03 ohm each).
void as_after_init() {
    mgr_start_memd();
    mgr_open();
    mgr_state &s = g_state;
    s.rotary_code = 31;
    s.prm_acq.iv_function = (uint8_t)acq_function::voltage;
    s.prm_loop.iv_function = (int16_t)loop_function::loop_high_current;
    s.prm_loop.iv_smoothvalue = 1;
    s.prm_loop.iv_complead_l = s.prm_loop.iv_complead_n = s.prm_loop.iv_complead_pe = 0.03f;
    s.prm_msrd = prm_msrd{(uint8_t)msr_type::acquisition, 0};
    s.res_msrd.msr_status = 1;
    s.seq_state = seq::start_monitor;
}

uint32_t now_s() { return (uint32_t)time(nullptr); }

TEST_F(mgr_seq_test, a_loop_measurement_goes_through_2_3_5_6_7_8_9_and_back_to_monitoring) {
    mgr_run(*this, [] {
        as_after_init();
        EXPECT_EQ(mgr_pump(2000, 9), (std::vector<int>{7, 8, 9}))
            << "the forced stop, then monitoring";
        mgr_pump(300);
        EXPECT_GT(g_state.res_volt.vln_rms, 229.0f) << "voltages arrive while monitoring";
        EXPECT_EQ(seq_debug_text[2], '9');

        g_state.seq_state = seq::start_measure;  // TEST
        std::vector<int> entered = mgr_pump(5000, 9);
        EXPECT_EQ(entered, (std::vector<int>{3, 5, 6, 8, 9}));
        res_loop r;
        memcpy(&r, g_state.result, sizeof r);
        EXPECT_NEAR(r.zlpe, 0.45f, 1e-5);
        EXPECT_NEAR(r.ik, 230 / 0.45f, 1e-2);
        EXPECT_GE(g_state.msr_deadline, now_s()) << "no time-out on the way";
        EXPECT_EQ(g_state.prm_msrd.msr_type, (uint8_t)msr_type::acquisition);
    });
}

TEST_F(mgr_seq_test, idle_with_a_co_processor_stuck_busy_sends_one_stop_a_second) {
    mgr_run(*this, [] {
        as_after_init();
        mgr_pump(2000, 9);
        mgr_log_link();
        char err[100];
        ASSERT_EQ(scenario_set("m16c.busy", "1", err, sizeof err), 0) << err;
        g_state.seq_state = seq::idle;
        g_state.msr_deadline = now_s() + 100;
        last_stop_time = 0;
        uint32_t first = now_s();
        mgr_pump(5500);
        uint32_t last = now_s();
        mgr_wait(20);
        int stops = 0;
        for (auto &f : g_link_log)
            stops += f.addr == MGR_ADDR_PRM_MSRD && f.data.size() == 2 && f.data[1] == 0;
        EXPECT_EQ(stops, (int)(last - first + 1)) << "one in each second from the first on";
        EXPECT_GE(stops, 5);
        EXPECT_EQ(g_state.msr_deadline, 0u) << "the idle state clears the deadline";
        EXPECT_NE(g_state.res_msrd.msr_status, 0) << "still busy";
    });
}

// The stop that states 3 and 7 send again at every step (as the result pages step them at
// tick rate), and a start that a page sends again every second while monitoring does not
// begin: with the co-processor silent the deadline stays where the first send put it and the
// time passes it, whatever the steps send; a co-processor stuck busy that answers every stop
// keeps delivering data, and that moves it on.
TEST_F(mgr_seq_test, repeated_steps_cannot_push_the_deadline_of_a_silent_co_processor_away) {
    mgr_run(*this, [] {
        struct {
            const char *what;
            const char *fault;        // the scenario key set to 1 as the screen asks
            seq request;
            bool restart_each_second; // the page asks for state 7 every second, idle copy
            seq stays;
            bool times_out;
        } cases[] = {
            {"TEST as it falls silent", "m16c.silent", seq::start_measure, false,
             seq::stop_then_measure, true},
            {"monitoring asked for as it falls silent", "m16c.silent", seq::start_monitor, false,
             seq::stop_then_monitor, true},
            {"monitoring restarted every second, never answered", "m16c.silent",
             seq::start_monitor, true, seq::monitor_started, true},
            {"stuck busy, every stop answered", "m16c.busy", seq::start_measure, false,
             seq::stop_then_measure, false},
        };
        as_after_init();
        mgr_log_link();
        char err[100];
        for (auto &c : cases) {
            ASSERT_EQ(scenario_set("m16c.silent", "0", err, sizeof err), 0) << err;
            ASSERT_EQ(scenario_set("m16c.busy", "0", err, sizeof err), 0) << err;
            g_state.res_msrd.msr_status = 1;  // a stop first, for whatever job stands still
            g_state.seq_state = seq::start_monitor;
            mgr_pump(3000, 9);
            mgr_pump(500);
            ASSERT_EQ(g_state.seq_state, seq::monitoring) << c.what;

            ASSERT_EQ(scenario_set(c.fault, "1", err, sizeof err), 0) << err;
            if (c.restart_each_second)
                g_state.res_msrd.msr_status = 0;  // the last status said idle
            g_state.seq_state = c.request;
            mgr_msr_step(&g_ctx);
            uint32_t first = g_state.msr_deadline, start = now_s();
            ASSERT_GT(first, start) << c.what;
            g_link_log.clear();
            for (uint32_t ms = 10; now_s() <= first + 1 && ms < 40000; ms += 10) {
                if (c.restart_each_second && ms % 1000 == 0)
                    g_state.seq_state = seq::stop_then_monitor;
                mgr_pump(10);
            }
            int sent = 0;
            for (auto &f : g_link_log)
                sent += f.addr == MGR_ADDR_PRM_MSRD;
            EXPECT_GE(sent, 3) << c.what << ": sent again and again";
            EXPECT_EQ(g_state.seq_state, c.stays) << c.what;
            if (c.times_out) {
                EXPECT_EQ(g_state.msr_deadline, first) << c.what << ": kept";
                EXPECT_GT(now_s(), g_state.msr_deadline) << c.what << ": the time passed it";
            } else {
                EXPECT_GT(g_state.msr_deadline, first) << c.what << ": moved on";
                EXPECT_GE(g_state.msr_deadline, now_s()) << c.what << ": still ahead";
            }
        }
    });
}

// The frames one start of the measurement sends, at a position, by address (memd sends the
// changed regions in its own order).
std::map<uint16_t, std::string> start_at(int rotary, uint32_t lead) {
    g_state.rotary_code = rotary;
    g_state.lead_comp_pending = lead;
    g_state.prm_msrd = prm_msrd{(uint8_t)msr_type::loop, 0};
    g_state.res_msrd.msr_status = 0;
    g_state.seq_state = seq::start_measure;
    g_link_log.clear();
    mgr_msr_step(&g_ctx);
    mgr_wait(20);
    std::map<uint16_t, std::string> frames;
    for (auto &f : g_link_log)
        frames[f.addr] = f.data;
    return frames;
}

TEST_F(mgr_seq_test, each_position_sends_its_block_and_position_39_re_sends_the_previous_type) {
    mgr_run(*this, [] {
        mgr_start_memd();
        mgr_open();
        mgr_log_link();
        g_state.prm_cont.iv_curent = 200;
        g_state.prm_acq.iv_function = (uint8_t)acq_function::current_harmonics;
        struct {
            int rotary;
            uint32_t lead;
            uint16_t block;  // 0: none
            uint8_t type;
        } cases[] = {
            {28, 0, MGR_ADDR_PRM_CONT, 2}, {29, 0, MGR_ADDR_PRM_MOHM, 5},
            {30, 0, MGR_ADDR_PRM_3P, 7},   {31, 0, MGR_ADDR_PRM_LOOP, 3},
            {32, 0, MGR_ADDR_PRM_LOOP, 3}, {33, 0, MGR_ADDR_PRM_RCD, 6},
            {34, 0, MGR_ADDR_PRM_RCD, 6},  {35, 0, MGR_ADDR_PRM_ACQ, 4},
            {38, 0, MGR_ADDR_PRM_ACQ, 4},  {39, 0, 0, 3},
            {28, 1, MGR_ADDR_PRM_CONT, 2}, {33, 1, 0, 3},
        };
        for (auto &c : cases) {
            auto frames = start_at(c.rotary, c.lead);
            std::string what = std::to_string(c.rotary) + (c.lead ? " lead" : "");
            EXPECT_EQ(frames.size(), c.block ? 2u : 1u) << what;
            if (c.block) {
                EXPECT_EQ(frames.count(c.block), 1u) << what;
            }
            EXPECT_EQ(frames[MGR_ADDR_PRM_MSRD], std::string({(char)c.type, 1})) << what;
            EXPECT_EQ(g_state.seq_state, seq::measure_started) << what;
            mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, "\0\0", 2);  // stop it again
            mgr_wait(20);
        }
        auto lead = start_at(31, 1);
        prm_cont want{};
        want.iv_polar = CONT_POLAR_LEAD_LOOP;
        want.iv_repeat = 1;
        want.iv_curent = 200;
        want.iv_domfreq = 1;
        EXPECT_EQ(lead.size(), 2u);
        EXPECT_EQ(lead[MGR_ADDR_PRM_CONT], mgr_bytes(want))
            << "the fixed lead block of the loop position";
        EXPECT_EQ(lead[MGR_ADDR_PRM_MSRD], std::string({2, 1}));
        EXPECT_EQ(g_state.prm_cont.iv_polar, 0) << "the copy stays as it was";
        g_state.prm_cont.iv_curent = 0;
        auto ohm = start_at(28, 0);
        EXPECT_EQ(ohm.count(MGR_ADDR_PRM_OHM), 1u) << "no test current: the resistance test";
        EXPECT_EQ(ohm[MGR_ADDR_PRM_MSRD], std::string({1, 1}));
        auto power = start_at(37, 0);
        EXPECT_EQ(g_state.prm_acq.iv_function, (uint8_t)acq_function::power);
        EXPECT_EQ((uint8_t)power[MGR_ADDR_PRM_ACQ][0], (uint8_t)acq_function::power);
    });
}

TEST_F(mgr_seq_test, the_deadline_allows_each_type_its_time_at_the_supply_frequency) {
    mgr_run(*this, [] {
        struct {
            const char *what;
            uint8_t type;
            float freq;
            int16_t function, smoothing;
            uint16_t rcd_kind;
            uint8_t wait;
            uint32_t allowance;
        } cases[] = {
            {"loop, 50 Hz, high current, smoothing 1", 3, 50, 1, 1, 0, 0, 3},
            {"loop, 16.7 Hz", 3, 16.7f, 1, 1, 0, 0, 9},
            {"loop, no frequency", 3, 0, 1, 1, 0, 0, 3},
            {"loop, low current", 3, 50, 0, 1, 0, 0, 10},
            {"loop, smoothing 4", 3, 50, 1, 4, 0, 0, 15},
            {"earth with fault voltage, smoothing 4", 3, 50, 3, 4, 0, 0, 16},
            {"an unknown loop function", 3, 50, 9, 1, 0, 0, 6},
            {"acquisition", 4, 50, 0, 0, 0, 0, 14},
            {"RCD at 60 Hz", 6, 60, 0, 0, 0, 30, 20},
            {"delayed RCD at 60 Hz", 6, 60, 0, 0, 2, 30, 50},
            {"RCD at 50 Hz", 6, 50, 0, 0, 0, 30, 24},
            {"three-pole earth", 7, 50, 0, 0, 0, 0, 20},
            {"insulation", 5, 50, 0, 0, 0, 0, 6},
        };
        for (auto &c : cases) {
            mgr_state s{};
            s.prm_msrd.msr_type = c.type;
            s.res_volt.freq = c.freq;
            s.prm_loop.iv_function = c.function;
            s.prm_loop.iv_smoothvalue = c.smoothing;
            s.setup_values.rcd_kind = c.rcd_kind;
            s.setup_values.rcd_start_wait = c.wait;
            uint32_t now = now_s();
            mgr_set_deadline(&s);
            EXPECT_EQ(s.msr_deadline - now, c.allowance) << c.what;
            uint32_t later = now + 1000;
            s.msr_deadline = later;
            mgr_set_deadline(&s);
            EXPECT_EQ(s.msr_deadline, later) << c.what << ": never earlier";
        }
    });
}

TEST_F(mgr_seq_test, the_automatic_power_off_restarts_from_the_clock_shown_on_live_values) {
    mgr_run(*this, [] {
        mgr_state s{};
        s.clock_shown = 1000;
        s.setup_values.autooff_delay = 300;
        display_source = DISPLAY_LIVE;
        mgr_autooff_restart(&s);
        EXPECT_EQ(s.autooff_deadline, 1300u);
        display_source = DISPLAY_STORED;
        uint32_t now = now_s();
        mgr_autooff_restart(&s);
        EXPECT_EQ(s.autooff_deadline, now + 300);
        s.setup_values.autooff_delay = 0;
        s.autooff_deadline = 7;
        mgr_autooff_restart(&s);
        EXPECT_EQ(s.autooff_deadline, 7u) << "never: nothing changes";
    });
}

TEST_F(mgr_seq_test, reading_all_results_consumes_what_arrived_and_says_which) {
    mgr_run(*this, [] {
        as_after_init();
        mgr_pump(2000, 9);
        mgr_wait(1000);  // voltage blocks pile up unread
        g_state.read_mask = 0;
        mgr_read_all_results(&g_ctx);
        EXPECT_EQ(g_state.read_mask, READ_VOLT);
        g_state.read_mask = 0;
        mgr_read_all_results(&g_ctx);
        EXPECT_EQ(g_state.read_mask, 0u) << "nothing new";
        g_state.seq_state = seq::start_measure;
        mgr_pump(5000, 6);
        mgr_wait(2000);  // the loop result and the dropout-less measurement end
        g_state.read_mask = 0;
        mgr_read_all_results(&g_ctx);
        EXPECT_EQ(g_state.read_mask & READ_LOOP, READ_LOOP);
        res_loop r;
        memcpy(&r, g_state.result, sizeof r);
        EXPECT_NEAR(r.zlpe, 0.45f, 1e-5);
    });
}

}  // namespace
}  // namespace korvex
