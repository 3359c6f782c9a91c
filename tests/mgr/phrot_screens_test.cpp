// The phase-rotation position: the conditions check of a valid finding, the rotation picture
// of page 54 following the check of the block before, the record and its mark, the memory key
// refusing a result that fails the conditions, and the record views.
#include <cmath>
#include <cstring>
#include <limits>
#include "gui/gui_screen.h"
#include "measure/phrot/phrot.h"
#include "outside.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using phrot_test = pages_fixture;

// mem_fd takes this number, and p_ctx.working takes bit 40. That bit needs the 64-bit 1ull shift
// in block_arrives.
constexpr int MEM_FD = 40;
// A point of the rotation picture's arrow ring, on the screen.
constexpr int RING_X = 67 + 102, RING_Y = 61 + 32;

void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }

// Rebuilds the block from zero. u12, u23 and u31 go into vln, vnpe and vlpe, all marked AC, with
// phi fixed at 120.
void block(float u12, float u23, float u31, float hz = 50, uint8_t order = 0, int32_t warning = 0) {
    res_volt &v = p_state.res_volt;
    v = res_volt{};
    v.vln_rms = u12, v.vnpe_rms = u23, v.vlpe_rms = u31;
    v.vln_acdc = v.vnpe_acdc = v.vlpe_acdc = VOLT_CODE_AC;
    v.freq = hz;
    v.info_phase = order;
    v.warning = warning;
    v.phi = 120;
}

// A voltage block arriving while the measurement runs.
void block_arrives() {
    // Marks a measurement running with a new voltage block and a memory descriptor. It then
    // dispatches a descriptor event so the shown page takes the block.
    p_state.seq_state = seq::measuring;
    p_state.res_msrd.msr_status = 1;
    p_state.data_fresh |= FRESH_VOLT_NEW;
    p_state.mem_fd = MEM_FD;
    p_ctx.working = 1ull << MEM_FD;
    gui_dispatch(&p_ctx, 0, GUI_EV_FD, 0);
}

// Page 54 opened by TEST on screen 53 with a healthy block.
void open_result() {
    // A TEST press opens page 54 only after a block has arrived, so the block is delivered before
    // the key.
    p_state.rotary_code = 36;
    p_state.setup_values.debug = 0;
    block(400, 400, 400);
    gui_switch_screen(&p_ctx, PHROT_SCREEN_MAIN);
    block_arrives();
    key(KB_TEST);
    ASSERT_EQ(gui_state.screen, PHROT_SCREEN_RESULT);
}

enum class colour { green, red, grey, other };
// Sorts the ring pixel by its channels. 0x808080 has r = 128 and equal channels, so it reads grey;
// anything that fits no rule is other.
colour ring() {
    uint32_t c = pages_pixel(RING_X, RING_Y);
    int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    if (g > 100 && r < 80 && b < 80) return colour::green;
    if (r > 150 && g < 80 && b < 80) return colour::red;
    if (r > 80 && r < 220 && std::abs(r - g) < 20 && std::abs(g - b) < 20) return colour::grey;
    return colour::other;
}

TEST_F(phrot_test, the_check_wants_three_balanced_voltages_and_a_network_frequency) {
    pages_run(*this, [] {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct {
            float u12, u23, u31, hz;
            int32_t warning;
            int skip;
            int16_t code;
        } cases[] = {
            {230, 230, 230, 50, 0, 0, 0},
            {19.9f, 230, 230, 50, 0, 0, 73},
            {230, 19.9f, 230, 50, 0, 0, 73},
            {230, 230, 19.9f, 50, 0, 0, 73},
            {20, 20, 20, 50, 0, 0, 0},
            {551, 230, 230, 50, 0, 0, 59},
            {551, 19.9f, 230, 50, 0, 0, 73},   // below 20 V comes first
            {550, 550, 550, 50, 0, 0, 0},
            {345, 300, 230, 50, 0, 0, 0},      // a ratio of exactly 1.5
            {400, 400, 230, 50, 0, 0, 73},     // 1.74
            {230, 230, 230, 50, 0x8, 0, 73},   // PE flagged
            {230, 230, 230, 16.7f, 0, 0, 0},
            {230, 230, 230, 15.8f, 0, 0, 0},
            {230, 230, 230, 17.5f, 0, 0, 0},
            {230, 230, 230, 44.95f, 0, 0, 0},
            {230, 230, 230, 65.05f, 0, 0, 0},
            {230, 230, 230, 30, 0, 0, 42},
            {230, 230, 230, 15.7f, 0, 0, 41},
            {230, 230, 230, 66, 0, 0, 42},
            {10, 10, 10, 50, 0, 1, 0},         // debug: the frequency only
            {10, 10, 10, 30, 0, 1, 42},
            {nan, 230, 230, 50, 0, 0, 73},     // not a number: never a valid finding
            {230, 230, 230, nan, 0, 0, 42},
        };
        for (auto &c : cases) {
            block(c.u12, c.u23, c.u31, c.hz, 0, c.warning);
            EXPECT_EQ(phrot_check(&p_state, c.skip), c.code)
                << c.u12 << " " << c.u23 << " " << c.u31 << " V " << c.hz << " Hz";
        }
    });
}

// Before any block, TEST keeps screen 53. After a block, a passing check opens 54 with code 0 and
// a failing one opens the error screen with the check's code. Debug 1 lets 10 V through.
TEST_F(phrot_test, test_on_the_main_screen_opens_page_54_or_the_message) {
    pages_run(*this, [] {
        struct { float u; float hz; int debug; int32_t screen; int16_t code; } cases[] = {
            {230, 50, 0, PHROT_SCREEN_RESULT, 0},
            {19.9f, 50, 0, GUI_SCREEN_ERROR, 73},
            {10, 50, 1, PHROT_SCREEN_RESULT, 0},
            {230, 15.7f, 0, GUI_SCREEN_ERROR, 41},
        };
        for (auto &c : cases) {
            p_state.setup_values.debug = (uint8_t)c.debug;
            block(c.u, c.u, c.u, c.hz);
            gui_switch_screen(&p_ctx, PHROT_SCREEN_MAIN);
            // Opening the main screen already sets the acquisition function.
            EXPECT_EQ(p_state.prm_acq.iv_function, PHROT_ACQ_FUNCTION);
            key(KB_TEST);
            EXPECT_EQ(gui_state.screen, PHROT_SCREEN_MAIN) << "no voltage block yet";
            block_arrives();
            key(KB_TEST);
            EXPECT_EQ(gui_state.screen, c.screen) << c.u << " V " << c.hz << " Hz";
            EXPECT_EQ(p_state.error_msg, c.code);
        }
    });
}

// The mark follows the current block's order: 1 fails and 0 passes. The ring colour follows the
// check of the block before. After the 10 V block the ring is still green, and the next 400 V
// block shows grey because the 10 V block failed.
TEST_F(phrot_test, the_picture_follows_the_order_and_the_check_of_the_block_before) {
    pages_run(*this, [] {
        open_result();
        EXPECT_EQ(p_state.cur_record->label, -1);
        struct { float u; uint8_t order; colour shown; uint8_t mark; } steps[] = {
            {400, 0, colour::green, MARK_PASS},
            {400, 1, colour::red, MARK_FAIL},
            {400, 0, colour::green, MARK_PASS},   // found direct again: no longer failed
            {10, 0, colour::green, MARK_PASS},    // the check of this block shows next
            {400, 0, colour::grey, MARK_PASS},
            {400, 1, colour::red, MARK_FAIL},
        };
        for (auto &st : steps) {
            block(st.u, st.u, st.u, 50, st.order);
            block_arrives();
            EXPECT_EQ(ring(), st.shown) << st.u << " V order " << (int)st.order;
            EXPECT_EQ(p_state.cur_record->pass_mark[0], st.mark) << (int)st.order;
        }
        // results holds u31 at bytes 0 to 3, u23 at 4 to 7, phi at 8 to 11 and the order as a
        // uint16 at 12 and 13, read by memcpy. The last block was 400 V with order 1.
        const test_record *r = p_state.cur_record;
        float u31, u23, phi;
        uint16_t order;
        memcpy(&u31, r->results, 4);
        memcpy(&u23, r->results + 4, 4);
        memcpy(&phi, r->results + 8, 4);
        memcpy(&order, r->results + 12, 2);
        EXPECT_FLOAT_EQ(u31, 400);
        EXPECT_FLOAT_EQ(u23, 400);
        EXPECT_FLOAT_EQ(phi, 120);
        EXPECT_EQ(order, 1);
        EXPECT_EQ(r->voltages.info_phase, 1);
        EXPECT_EQ(r->test_type, PHROT_TYPE);
        EXPECT_EQ(r->pass_mark[1], MARK_NOT_JUDGED);
        EXPECT_STREQ(phrot_slots[PHROT_U12].unit, " V") << "no AC/DC mark on page 54";
    });
}

// After a failing 10 V block, soft key 4 stays on page 54. After a passing block the same key
// leaves it.
TEST_F(phrot_test, the_memory_key_refuses_a_result_that_fails_the_conditions) {
    pages_run(*this, [] {
        open_result();
        block(10, 10, 10);
        block_arrives();
        ASSERT_EQ(p_state.error_msg, 73);
        gui_dispatch(&p_ctx, KB_SOFT4, GUI_EV_RELEASE, 3);
        EXPECT_EQ(gui_state.screen, PHROT_SCREEN_RESULT);
        block(400, 400, 400);
        block_arrives();
        EXPECT_EQ(p_state.error_msg, 0);
        gui_dispatch(&p_ctx, KB_SOFT4, GUI_EV_RELEASE, 3);
        EXPECT_NE(gui_state.screen, PHROT_SCREEN_RESULT) << "a passing result goes to the memory";
    });
}

// Warning 0x04 blanks the U12 and U23 rows, and U31 shows 380. The stored u23 stays 400. The view
// reads the record: its rows come back unblanked, and the ring follows the stored info_phase.
TEST_F(phrot_test, a_flagged_terminal_blanks_its_voltages_and_the_view_shows_the_stored_rms) {
    pages_run(*this, [] {
        open_result();
        block(400, 400, 400);
        block_arrives();
        block(400, 390, 380, 50, 1, 0x04);  // N flagged: U12 and U23 blanked
        block_arrives();
        EXPECT_STREQ(phrot_slots[PHROT_U12].text, " @@X@@");
        EXPECT_STREQ(phrot_slots[PHROT_U23].text, " @@X@@");
        EXPECT_STREQ(phrot_slots[PHROT_U31].text, "   380") << "the row of 400 V kept while above 95 %";
        float u23;
        memcpy(&u23, p_state.cur_record->results + 4, 4);
        EXPECT_FLOAT_EQ(u23, 400) << "a blanked voltage keeps its last value";
        gui_switch_screen(&p_ctx, PHROT_SCREEN_VIEW_RESULT);
        EXPECT_STREQ(phrot_slots[PHROT_U12].text, "   400");
        EXPECT_STREQ(phrot_slots[PHROT_U23].text, " 390.0");
        EXPECT_EQ(ring(), colour::red);
        // Opening the view again repaints the ring from the changed record, so order 0 turns it
        // green.
        p_state.cur_record->voltages.info_phase = 0;
        gui_switch_screen(&p_ctx, PHROT_SCREEN_VIEW_RESULT);
        EXPECT_EQ(ring(), colour::green);
    });
}

}  // namespace
}  // namespace korvex
