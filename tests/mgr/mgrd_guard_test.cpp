// The tick and event callbacks' protective rules on the board with its supervisor's model: the
// R8C's alarm, stop and power-off bits, the 600 V guard on the terminal voltages, the low
// battery's warnings and its switching off, the measurement time-out with its co-processor
// reset, and the power-off's standby files. The board's shutdown request is refused here, so
// that a power-off comes back and what it left can be looked at.
#include <gtest/gtest.h>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>
#include "coproc.h"
#include "drivers/board/dev_board.h"
#include "drivers/device.h"
#include "drivers/pwr/dev_pwr.h"
#include "fs/vfs.h"
#include "gui/gui_loop.h"
#include "gui/gui_screen.h"
#include "gui_test_util.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_start.h"
#include "mgrd_test_util.h"
#include "storage/records/test_record.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using mgrd_guard = gui_fixture;

gui_ctx g_ctx;
mgr_state g_st;
int g_pc;  // the co-processor's side of the shared memory

// The board row with its shutdown refused and counted.
const device_desc *s_board;
device_desc s_board_row;
int g_shutdowns;

int refusing_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    if (request == BOARD_SHUTDOWN) {
        g_shutdowns++;
        return -1;
    }
    return s_board->ioctl(e, request, args);
}

// The battery monitor's row with its requests noted.
const device_desc *s_pwr;
device_desc s_pwr_row;
std::vector<uint32_t> g_pwr_requests;

int noting_pwr_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    g_pwr_requests.push_back(request);
    return s_pwr->ioctl(e, request, args);
}

bool pwr_requested(uint32_t request) {
    return std::find(g_pwr_requests.begin(), g_pwr_requests.end(), request) != g_pwr_requests.end();
}

void world(const char *key, const char *value) {
    char err[100];
    ASSERT_EQ(scenario_set(key, value, err, sizeof err), 0) << key << ": " << err;
}

// mgrd's descriptors and records as its start-up leaves them: keys 0, LCD 1, the shared
// memory, the R8C stacked over ttys2, the board; the screens on the empty screen; "/etc" on
// the fixture's RAM volume.
void open_mgrd() {
    s_board = device_table[DEV_BOARD];
    s_board_row = *s_board;
    s_board_row.ioctl = refusing_ioctl;
    device_table[DEV_BOARD] = &s_board_row;
    g_shutdowns = 0;
    s_pwr = device_table[DEV_PWR0];
    s_pwr_row = *s_pwr;
    s_pwr_row.ioctl = noting_pwr_ioctl;
    device_table[DEV_PWR0] = &s_pwr_row;
    g_pwr_requests.clear();
    ASSERT_EQ(umount("/mnt"), 0);
    vfs_mkdir("/etc", 0);
    ASSERT_EQ(mount(FS_UFS, "/dev/ram", "/etc"), 0);
    ASSERT_NO_FATAL_FAILURE(mgrd_open_display());
    mgrd_open_state(&g_ctx, &g_st);
    g_ctx.board_fd = open("/dev/board", OPEN_WRITE);
    g_ctx.key_table = mgr_key_table;
    g_st.mem_fd = open("/dev/mem", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
    mgr_register_blocks(g_st.mem_fd);
    g_pc = open("/dev/mem", OPEN_READ | OPEN_WRITE);
    ASSERT_NO_FATAL_FAILURE(mgrd_link_r8c(&g_st));
    g_st.prm_msrd.msr_type = (uint8_t)msr_type::acquisition;
    mgrd_start_screens(&g_ctx);
    lowbatt_countdown = 2;  // as a new mgrd has it
    world("battery.volts", "12");
}

void close_mgrd() {
    device_table[DEV_BOARD] = s_board;
    device_table[DEV_PWR0] = s_pwr;
}

void control(const char *line) {
    char answer[CONTROL_ANSWER_MAX];
    control_run(line, answer);
    ASSERT_STREQ(answer, "ok") << line;
}

uint32_t now() { return (uint32_t)time(nullptr); }

// The tick as the screen loop calls it on a readable descriptor.
void tick_on(int fd) {
    g_ctx.cur_flags = GUI_EV_FD;
    g_ctx.working = 1ull << fd;
    mgr_tick(&g_ctx);
}

// The error page's state cleared: no pop-up, messages and sequencing as before an event.
void calm(int32_t screen, seq state) {
    gui_state.screen = screen;
    g_ctx.modal_mode = GUI_MODAL_NONE;
    g_ctx.return_screen = screen;
    g_st.error_msg = 0;
    g_st.msr_warning = 0;
    g_st.popup_block = 0;
    g_st.seq_state = state;
}

TEST_F(mgrd_guard, the_r8c_alarm_and_stop_bits_open_the_error_page_with_the_families_main_screen) {
    gui_run(*this, [] {
        open_mgrd();
        struct {
            const char *bits;
            int32_t shown;  // the screen shown when the R8C raises them
            int32_t modal;
            int16_t msg;
            int32_t back;   // the error page's return screen (or the screen still shown)
            bool page;
            uint32_t warning;
        } cases[] = {
            {"0x01", 10, GUI_MODAL_NONE, 60, 3, true, 0x80000},    // continuity result
            {"0x08", 14, GUI_MODAL_NONE, 61, 11, true, 0x80000},   // insulation result
            {"0x08", 19, GUI_MODAL_NONE, 61, 15, true, 0x80000},   // earth result
            {"0x01", 101, GUI_MODAL_NONE, 60, 37, true, 0x80000},  // RCD trip-time views
            {"0x01", 86, GUI_MODAL_NONE, 60, 83, true, 0x80000},   // RCD ramp result
            {"0x08", 42, GUI_MODAL_NONE, 0, 42, false, 0x80000},   // the RCD's own fault voltage
            {"0x09", 42, GUI_MODAL_NONE, 0, 42, false, 0x80000},
            {"0x08", 101, GUI_MODAL_NONE, 0, 101, false, 0x80000},
            {"0x01", 3, GUI_MODAL_NONE, 60, 3, true, 0x80000},     // a main screen stays
            {"0x01", 10, GUI_MODAL_OVERLAY, 60, 10, false, 0x80000},  // a pop-up is open
            {"0x10", 86, GUI_MODAL_NONE, 3, 83, true, 0x40000},    // stop request
            {"0x10", 29, GUI_MODAL_NONE, 3, 21, true, 0x40000},
            {"0x10", 10, GUI_MODAL_NONE, 3, 10, true, 0x40000},    // not a stop's result screen
        };
        for (auto &c : cases) {
            calm(c.shown, seq::measuring);
            g_ctx.modal_mode = c.modal;
            r8c_set_reg(R8C_REG_ENABLE_INTERRUPT, 0xF9);  // every event enabled, as in a test
            world("r8c.event", c.bits);
            tick_on(g_st.r8c_rd_fd);
            std::string what = std::string(c.bits) + " on screen " + std::to_string(c.shown);
            EXPECT_EQ(g_st.error_msg, c.msg) << what;
            EXPECT_EQ(g_st.msr_warning, c.warning) << what;
            EXPECT_EQ(gui_state.screen, c.page ? GUI_SCREEN_ERROR : c.shown) << what;
            EXPECT_EQ(g_ctx.return_screen, c.back) << what;
            bool stopped = g_st.seq_state != seq::measuring;
            bool stops = c.page || c.msg == 3;
            EXPECT_EQ(stopped, stops) << what << ": the measurement stopped";
        }
        close_mgrd();
    });
}

TEST_F(mgrd_guard, the_r8c_power_off_bit_switches_the_instrument_off) {
    gui_run(*this, [] {
        open_mgrd();
        calm(3, seq::monitoring);
        tick_on(g_st.r8c_rd_fd);
        EXPECT_EQ(g_shutdowns, 0);
        world("r8c.event", "0x40");
        tick_on(g_st.r8c_rd_fd);
        EXPECT_EQ(g_shutdowns, 1);
        EXPECT_TRUE(pwr_requested(PWR_SET_EMPTY)) << "the battery monitor told it is empty";
        EXPECT_FALSE(pwr_requested(PWR_SAVE_CHARGE));
        close_mgrd();
    });
}

// The idle tick of the screen loop in a new second: the R8C poll reads the register file.
void poll_tick() {
    last_r8c_poll = 0;
    g_ctx.cur_flags = GUI_EV_TICK;
    g_ctx.working = 0;
    mgr_tick(&g_ctx);
}

TEST_F(mgrd_guard, an_r8c_alarm_is_shown_whichever_read_acknowledges_it) {
    gui_run(*this, [] {
        open_mgrd();
        constexpr uint8_t MASK_MONITOR = 0xC1;
        struct {
            const char *what;
            bool masked;  // raised under the idle mask, then the monitor's mask is written
            bool poll;    // the once-a-second poll reads the registers before the interrupt
        } cases[] = {
            {"taken by its interrupt", false, false},
            {"acknowledged by the poll's read first", false, true},
            {"raised under the idle mask, enabled later", true, false},
            {"raised under the idle mask, a poll, enabled later", true, true},
        };
        for (auto &c : cases) {
            calm(3, seq::monitoring);
            mgr_r8c_set_mode(&g_ctx, c.masked ? R8C_MASK_IDLE : MASK_MONITOR, 0);
            world("r8c.event", "0x01");
            if (c.poll)
                poll_tick();
            if (c.masked) {
                tick_on(g_st.r8c_rd_fd);
                EXPECT_EQ(g_st.error_msg, 0) << c.what << ": held back by the mask";
                EXPECT_EQ(gui_state.screen, 3) << c.what;
                mgr_r8c_set_mode(&g_ctx, MASK_MONITOR, 0);
            }
            tick_on(g_st.r8c_rd_fd);
            EXPECT_EQ(g_st.error_msg, 60) << c.what;
            EXPECT_EQ(gui_state.screen, GUI_SCREEN_ERROR) << c.what;
            EXPECT_EQ(r8c_get_reg(R8C_REG_INTERRUPT), 0) << c.what << ": acknowledged";
        }
        close_mgrd();
    });
}

// The terminal voltages as the co-processor's monitoring delivers them.
void deliver_volts(const res_volt &v) {
    ASSERT_EQ(mgr_block_write(g_pc, MGR_ADDR_RES_VOLT, &v, sizeof v), (int)sizeof v);
    tick_on(g_st.mem_fd);
}

TEST_F(mgrd_guard, a_terminal_voltage_of_600_v_opens_the_error_page_over_the_main_screen) {
    gui_run(*this, [] {
        open_mgrd();
        struct {
            const char *what;
            float res_volt::*field;
            float volts;
            uint8_t popup_block;
            bool page;
        } cases[] = {
            {"L-N 599.9 V", &res_volt::vln_rms, 599.9f, 0, false},
            {"L-N 600 V", &res_volt::vln_rms, 600.0f, 0, true},
            {"L-PE 650 V", &res_volt::vlpe_rms, 650.0f, 0, true},
            {"N-PE 600 V", &res_volt::vnpe_rms, 600.0f, 0, true},
            {"L-PE mean -600 V", &res_volt::vlpe_moy, -600.0f, 0, true},
            {"N-PE mean 620 V", &res_volt::vnpe_moy, 620.0f, 0, true},
            {"L-N mean -599 V", &res_volt::vln_moy, -599.0f, 0, false},
            {"L-N 650 V, pages blocked", &res_volt::vln_rms, 650.0f, 1, false},
        };
        g_st.rotary_code = ROTARY_CONTINUITY;
        for (auto &c : cases) {
            calm(10, seq::monitoring);
            g_st.popup_block = c.popup_block;
            res_volt v{};
            v.vlpe_rms = v.vln_rms = 230.0f;
            v.freq = 50.0f;
            memcpy(&(v.*c.field), &c.volts, sizeof c.volts);  // a field of a packed record
            deliver_volts(v);
            EXPECT_EQ(g_st.error_msg, c.page ? 5 : 0) << c.what;
            EXPECT_EQ(gui_state.screen, c.page ? GUI_SCREEN_ERROR : 10) << c.what;
            EXPECT_EQ(g_ctx.return_screen, c.page ? 3 : 10) << c.what << ": the main screen";
        }
        close_mgrd();
    });
}

int g_checks;           // low-battery checks seen; the first call, which starts the clock, is 0
uint32_t g_last_check;  // the rule's last check time

// The loop's idle tick once a second until the low-battery rule has made check number upto
// (bounded); the checks at which message 4 and the low-battery screen came.
std::vector<int> checks_until(int upto) {
    std::vector<int> warned;
    for (int i = 0; i < 200 && g_checks < upto; i++) {
        g_ctx.cur_flags = GUI_EV_TICK;
        g_ctx.working = 0;
        mgr_tick(&g_ctx);
        if (g_st.lowbatt_check_time != g_last_check) {
            g_last_check = g_st.lowbatt_check_time;
            g_checks++;
        }
        if (g_st.error_msg == 4) {
            warned.push_back(g_checks);
            EXPECT_EQ(gui_state.screen, 72) << "the low-battery screen";
            g_st.error_msg = 0;
        }
        usleep(1000000);
    }
    EXPECT_EQ(g_checks, upto) << "the checks come every 5 s";
    return warned;
}

TEST_F(mgrd_guard, a_low_battery_warns_at_the_third_check_then_every_13_and_below_8_v_switches_off) {
    gui_run(*this, [] {
        open_mgrd();
        g_st.rotary_code = ROTARY_CONTINUITY;
        g_st.seq_state = seq::none;
        g_checks = -1;
        g_last_check = 0;
        world("battery.volts", "8.5");
        EXPECT_EQ(checks_until(3), std::vector<int>{3}) << "two checks pass, the third warns";
        EXPECT_EQ(checks_until(5), std::vector<int>{});
        world("battery.volts", "9.0");
        EXPECT_EQ(checks_until(6), std::vector<int>{}) << "9 V starts the count again";
        world("battery.volts", "8.5");
        EXPECT_EQ(checks_until(32), (std::vector<int>{19, 32})) << "every 13 checks";
        EXPECT_EQ(g_shutdowns, 0);

        control("supply on");
        world("battery.volts", "7.0");
        EXPECT_EQ(checks_until(35), std::vector<int>{}) << "a charger keeps it quiet";
        EXPECT_EQ(g_shutdowns, 0);
        control("supply off");
        world("battery.volts", "7.9");
        checks_until(36);
        EXPECT_EQ(g_shutdowns, 1) << "below 8 V: switched off";
        EXPECT_EQ(gui_state.screen, 72);
        close_mgrd();
    });
}

// The event callback's idle tick, with the deadline of the running measurement passed.
void time_out() {
    g_st.msr_deadline = now() - 1;
    mgr_event(&g_ctx, 0, GUI_EV_TICK, 5);
}

TEST_F(mgrd_guard, a_measurement_time_out_resets_the_co_processor_and_reopens_the_main_screen) {
    gui_run(*this, [] {
        open_mgrd();
        struct {
            const char *what;
            seq state;
            bool pending;  // a result block waiting in the shared memory
            bool reset;
        } cases[] = {
            {"measuring", seq::measuring, false, true},
            {"monitoring", seq::monitoring, false, true},
            {"starting the monitor, nothing pending", seq::start_monitor, false, false},
            {"starting the monitor, a block pending", seq::start_monitor, true, true},
        };
        g_st.rotary_code = ROTARY_CONTINUITY;
        usleep(2000000);  // a new board's clock starts at 0: a deadline passed needs time
        for (auto &c : cases) {
            calm(GUI_SCREEN_EMPTY, c.state);  // a screen that leaves the deadline alone
            if (c.pending) {
                res_cont r{};
                ASSERT_EQ(mgr_block_write(g_pc, MGR_ADDR_RES_CONT, &r, sizeof r), (int)sizeof r);
            }
            int starts = m16c_get_state().starts;
            uint32_t count = g_st.timeout_count;
            uint64_t t0 = cpu_now_ns();
            time_out();
            double took = (cpu_now_ns() - t0) / 1e9;
            EXPECT_EQ(g_st.timeout_count, count + 1) << c.what;
            EXPECT_EQ(m16c_get_state().starts, starts + (c.reset ? 1 : 0)) << c.what;
            if (c.reset) {
                EXPECT_GE(took, 2.0) << c.what << ": 2 s for the co-processor's start";
                EXPECT_EQ(gui_state.screen, 3) << c.what << ": the continuity main screen";
                EXPECT_EQ(g_ctx.return_screen, 3) << c.what;
            } else {
                EXPECT_LT(took, 1.0) << c.what;
                EXPECT_EQ(gui_state.screen, GUI_SCREEN_EMPTY) << c.what;
            }
        }
        close_mgrd();
    });
}

// Size of a file, -1 when it does not exist.
int file_size(const char *path) {
    int fd = open(path, OPEN_READ);
    if (fd < 0)
        return -1;
    char buf[512];
    int size = 0, n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        size += n;
    close(fd);
    return size;
}

TEST_F(mgrd_guard, standby_leaves_its_two_files_and_the_next_power_off_at_the_switch_removes_them) {
    gui_run(*this, [] {
        open_mgrd();
        g_st.rotary_code = ROTARY_CONTINUITY;
        mgr_record.label = 0;
        mgr_record.info_message = 205;

        // the switch has left OFF again when the power-off reads it: nothing happens
        control("switch 2");
        mgr_power_off(&g_ctx, POWER_OFF_SWITCH);
        EXPECT_EQ(g_shutdowns, 0);
        EXPECT_EQ(file_size(MGR_XGUI_PATH), -1);

        mgr_power_off(&g_ctx, POWER_OFF_STANDBY);
        EXPECT_EQ(g_shutdowns, 1);
        EXPECT_TRUE(pwr_requested(PWR_SAVE_CHARGE)) << "its charge kept";
        EXPECT_FALSE(pwr_requested(PWR_SET_EMPTY));
        EXPECT_EQ(file_size(MGR_XGUI_PATH), (int)sizeof(mgr_state));
        EXPECT_EQ(file_size(MGR_MEM_PATH), TEST_RECORD_SIZE);
        test_record saved{};
        int fd = open(MGR_MEM_PATH, OPEN_READ);
        ASSERT_EQ(read(fd, &saved, TEST_RECORD_SIZE), TEST_RECORD_SIZE);
        close(fd);
        EXPECT_EQ(saved.info_message, 205) << "the current record";

        mgr_power_off(&g_ctx, POWER_OFF_SWITCH);
        EXPECT_EQ(g_shutdowns, 1) << "still not at OFF";
        EXPECT_EQ(file_size(MGR_XGUI_PATH), (int)sizeof(mgr_state)) << "kept";

        control("switch 1");
        mgr_power_off(&g_ctx, POWER_OFF_SWITCH);
        EXPECT_EQ(g_shutdowns, 2);
        EXPECT_EQ(file_size(MGR_XGUI_PATH), -1) << "a normal power-off removes it";
        EXPECT_EQ(file_size(MGR_MEM_PATH), -1);

        // the automatic power-off's deadline: standby, or with the charger in a new deadline
        control("switch 2");
        usleep(2000000);  // a new board's clock starts at 0
        g_st.setup_values.autooff_delay = 300;
        g_st.autooff_deadline = now() - 1;
        control("supply on");
        mgr_event(&g_ctx, 0, GUI_EV_TICK, 5);
        EXPECT_EQ(g_shutdowns, 2) << "the charger is in";
        EXPECT_GE(g_st.autooff_deadline, now() + 299) << "restarted";
        control("supply off");
        g_st.autooff_deadline = now() - 1;
        mgr_event(&g_ctx, 0, GUI_EV_TICK, 5);
        EXPECT_EQ(g_shutdowns, 3);
        EXPECT_EQ(file_size(MGR_XGUI_PATH), (int)sizeof(mgr_state)) << "standby";
        close_mgrd();
    });
}

}  // namespace
}  // namespace korvex
