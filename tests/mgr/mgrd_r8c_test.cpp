// The R8C client over the board supervisor's model: the alarm mask's high-voltage bit, short
// writes and errors, the initialisation's reset and retry, the read-back of the registers the
// R8C owns, and the tick's rewrite rule on the version.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "coproc.h"
#include "drivers/device.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "gui_test_util.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_start.h"
#include "mgrd_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using mgrd_r8c = gui_fixture;

gui_ctx g_ctx;
mgr_state g_st;

// The r8c row as the tests see it: every seek noted, writes passed on or failed with a chosen
// result while fail_writes is above 0.
const device_desc *s_real;
device_desc s_row;
std::vector<int32_t> g_seeks;
int g_fail_writes;     // writes still to fail
int32_t g_fail_result; // what a failed write returns (0: it took nothing, -1: an error)
int g_lines_requests;  // TTY_SET_LINES requests seen

int32_t noting_seek(int16_t e, int32_t offset, int whence) {
    g_seeks.push_back(offset);
    return s_real->seek(e, offset, whence);
}

int32_t failing_write(int16_t e, const void *buf, int32_t count) {
    if (g_fail_writes > 0) {
        g_fail_writes--;
        return g_fail_result;
    }
    return s_real->write(e, buf, count);
}

int noting_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    if (request == TTY_SET_LINES) {
        g_lines_requests++;
        g_fail_writes = 0;  // the reset brings the R8C back
    }
    return s_real->ioctl(e, request, args);
}

// mgrd's state as its start-up leaves it, with the r8c device stacked over ttys2.
void open_mgrd() {
    s_real = device_table[DEV_R8C];
    s_row = *s_real;
    s_row.seek = noting_seek;
    s_row.write = failing_write;
    s_row.ioctl = noting_ioctl;
    device_table[DEV_R8C] = &s_row;
    g_seeks.clear();
    g_fail_writes = 0;
    g_lines_requests = 0;
    mgrd_open_state(&g_ctx, &g_st);
    g_st.mem_fd = open("/dev/mem", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
    mgr_register_blocks(g_st.mem_fd);
    ASSERT_NO_FATAL_FAILURE(mgrd_link_r8c(&g_st));
}

void close_mgrd() { device_table[DEV_R8C] = s_real; }

// One register as the R8C holds it.
uint8_t r8c_register(int reg) {
    uint8_t b = 0xEE;
    lseek(g_st.r8c_rd_fd, reg, 0);
    EXPECT_EQ(read(g_st.r8c_rd_fd, &b, 1), 1);
    return b;
}

TEST_F(mgrd_r8c, the_alarm_mask_arms_the_high_voltage_integration_from_300_v) {
    gui_run(*this, [] {
        open_mgrd();
        struct {
            uint8_t mask;
            float volts;
            uint8_t high;
        } cases[] = {{0xF8, 300.0f, 1}, {0xF8, 299.9f, 0}, {0xF8, 450.0f, 1},
                     {0xC0, 300.0f, 0}, {0xC0, 450.0f, 0}, {0x20, 300.0f, 1}};
        for (auto &c : cases) {
            g_st.r8c_regs[R8C_ENABLE_INTERRUPT] = c.mask;
            g_st.res_volt.vln_rms = c.volts;
            EXPECT_EQ(mgr_r8c_write_alarm_mask(&g_ctx), 0);
            EXPECT_EQ(g_st.r8c_regs[R8C_INTGR_HIGH_VOLTAGE], c.high) << c.volts << " V";
            EXPECT_EQ(r8c_register(R8C_INTGR_HIGH_VOLTAGE), c.high) << "the R8C has it";
            EXPECT_EQ(r8c_register(R8C_ENABLE_INTERRUPT), c.mask);
        }
        close_mgrd();
    });
}

TEST_F(mgrd_r8c, a_write_that_took_nothing_is_a_short_write_and_an_error_is_minus_1) {
    gui_run(*this, [] {
        open_mgrd();
        struct {
            int32_t write_result;
            int bounds, alarm, flg;
            bool fresh_kept;
        } cases[] = {{0, 1, 1, 1, true}, {-1, -1, -1, -1, true}};
        for (auto &c : cases) {
            g_fail_result = c.write_result;
            g_st.data_fresh = FRESH_R8C;
            g_fail_writes = 100;
            EXPECT_EQ(mgr_r8c_write_bounds(&g_ctx), c.bounds) << c.write_result;
            EXPECT_EQ(mgr_r8c_write_alarm_mask(&g_ctx), c.alarm) << c.write_result;
            EXPECT_EQ(mgr_r8c_write_flg_start(&g_ctx), c.flg) << c.write_result;
            EXPECT_EQ(g_st.data_fresh & FRESH_R8C, c.fresh_kept ? FRESH_R8C : 0);
        }
        g_fail_writes = 0;
        EXPECT_EQ(mgr_r8c_write_bounds(&g_ctx), 0);
        EXPECT_EQ(g_st.data_fresh & FRESH_R8C, 0) << "all bytes written: no longer fresh";
        close_mgrd();
    });
}

TEST_F(mgrd_r8c, an_absent_r8c_is_reset_once_and_written_again_with_its_two_wire_register) {
    gui_run(*this, [] {
        open_mgrd();
        g_fail_result = -1;
        g_fail_writes = 100;  // until the reset
        mgr_r8c_put_u16(&g_st, R8C_DEUXFILS, 1);
        int before = r8c_rewrite_count;
        EXPECT_EQ(mgr_r8c_init(&g_ctx), 0) << "it answered after the reset";
        EXPECT_EQ(r8c_rewrite_count, before + 1);
        EXPECT_EQ(g_lines_requests, 1);
        std::vector<int32_t> writes(g_seeks.begin(), g_seeks.end() - 2);  // then read, acknowledge
        EXPECT_EQ(writes, (std::vector<int32_t>{57, 63, 53, 67, 55, 56,       // first pass
                                                57, 63, 53, 72, 67, 55, 56})) // after the reset
            << "deuxFils only in the retry";
        EXPECT_EQ(g_seeks.back(), R8C_FLG_START) << "its restart acknowledged";
        EXPECT_EQ(g_seeks[g_seeks.size() - 2], 0) << "after registers 0-52 were read back";
        EXPECT_EQ(r8c_register(R8C_FLG_START) & 1, 0);
        EXPECT_EQ(mgr_r8c_u16(&g_st, R8C_VERSION), 600) << "the model's version";
        EXPECT_EQ(r8c_register(R8C_DEUXFILS), 1);

        g_fail_writes = 1;  // one failed write is enough to reset
        EXPECT_EQ(mgr_r8c_init(&g_ctx), 0);
        EXPECT_EQ(g_lines_requests, 2);

        // for good: the reset brings nothing back
        s_row.ioctl = s_real->ioctl;
        g_fail_writes = 1000;
        EXPECT_EQ(mgr_r8c_init(&g_ctx), 1);
        EXPECT_EQ(mgr_r8c_u16(&g_st, R8C_VERSION), 0) << "the next poll initialises again";
        g_fail_writes = 0;
        close_mgrd();
    });
}

TEST_F(mgrd_r8c, the_read_back_keeps_only_the_registers_the_r8c_owns) {
    gui_run(*this, [] {
        open_mgrd();
        // what the R8C holds: mgrd's values, then its own adjustments
        for (int reg = R8C_PRM_FIRST; reg < R8C_IRQ_QUERY; reg++)
            g_st.r8c_regs[reg] = (uint8_t)(reg + 100);
        lseek(g_st.r8c_wr_fd, R8C_PRM_FIRST, 0);
        ASSERT_EQ(write(g_st.r8c_wr_fd, &g_st.r8c_regs[R8C_PRM_FIRST], 25), 25);
        uint8_t mine[R8C_REGISTERS];
        memset(g_st.r8c_regs + R8C_PRM_FIRST, 0x11, 25);
        memcpy(mine, g_st.r8c_regs, sizeof mine);
        EXPECT_EQ(mgr_r8c_read(&g_ctx), 0);
        const int owned[] = {59, 60, 61, 62, 68, 69, 70, 71, 74, 75, 76, 77};
        for (int reg = R8C_PRM_FIRST; reg < R8C_IRQ_QUERY; reg++) {
            bool is_owned = std::find(std::begin(owned), std::end(owned), reg) != std::end(owned);
            EXPECT_EQ(g_st.r8c_regs[reg], is_owned ? reg + 100 : mine[reg]) << "register " << reg;
        }
        close_mgrd();
    });
}

// The interrupt path of the tick on a readable R8C descriptor (keys-only mode: nothing else).
int tick_on_r8c() {
    g_ctx.modal_mode = 3;
    g_ctx.cur_flags = GUI_EV_FD;
    g_ctx.working = 1ull << g_st.r8c_rd_fd;
    int before = r8c_rewrite_count;
    mgr_tick(&g_ctx);
    return r8c_rewrite_count - before;
}

TEST_F(mgrd_r8c, version_524_is_written_again_at_every_interrupt_and_525_is_not) {
    gui_run(*this, [] {
        open_mgrd();
        struct {
            const char *version;
            int rewrites;
        } cases[] = {{"524", 1}, {"525", 0}, {"100", 1}, {"600", 0}};
        char err[100];
        for (auto &c : cases) {
            ASSERT_EQ(scenario_set("r8c.version", c.version, err, sizeof err), 0) << err;
            EXPECT_EQ(tick_on_r8c(), c.rewrites) << c.version;
            EXPECT_EQ(tick_on_r8c(), c.rewrites) << c.version << ", the next interrupt";
        }
        close_mgrd();
    });
}

}  // namespace
}  // namespace korvex
