// The harmonics position: the bars (linear and logarithmic, drawn), a block without amplitudes,
// the voltage pre-check and TEST on the main screen, the range checks after the first three
// refreshes, values that are not numbers, the table's paging and redraw, and the record.
#include <cmath>
#include <cstring>
#include <limits>
#include "gui/gui_screen.h"
#include "measure/harm/harm.h"
#include "mgr/mgr_r8c.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using harm_test = pages_fixture;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr int MEM_FD = 40;  // a descriptor number the pages take for "/dev/mem"
constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;

// Builds an FFT block with both frequency fields at hz and fixed THD values; each pair sets
// harmonic n at index n - 1, and harmonics not listed stay 0.
res_fft block(float rms, float hz, std::initializer_list<std::pair<int, uint16_t>> h) {
    res_fft r{};
    r.rms_val = rms;
    r.frq_acq = r.frq_mes = hz;
    r.coeff_to_RMS = 0.1f;
    r.thd_r = 0.05f, r.thd_f = 0.06f;
    for (auto &p : h)
        r.h[p.first - 1] = p.second;
    return r;
}

// The acquisition runs (the co-processor busy), so the sequencing stays where it is.
void measuring() {
    p_state.seq_state = seq::measuring;
    p_state.res_msrd.msr_status = 1;
    p_state.mem_fd = MEM_FD;
    // 1ull keeps the shift 64 bits wide, since bit 40 lies past a 32-bit int; the bit marks
    // descriptor 40 as working.
    p_ctx.working = 1ull << MEM_FD;
}

// A res_fft block arrives on the open page.
void arrive(const res_fft &r) {
    memcpy(p_state.result, &r, sizeof r);
    // OR keeps any other fresh bits, and the open page's handler is then called with an fd event
    // and no key.
    p_state.data_fresh |= FRESH_FFT;
    gui_screen_table[gui_state.screen].handler(&p_ctx, GUI_NO_KEY, 0, GUI_EV_FD, 0);
}

void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
// Passes a GUI key code straight to the open page's handler, without going through gui_dispatch.
void handler_key(int32_t code) { gui_screen_table[gui_state.screen].handler(&p_ctx, code, 0, GUI_EV_RELEASE, 3); }

// Returns the text of the first label widget with the id, passing over other widget types with
// that id; an empty string when none matches.
const char *label(gui_widget *const *list, uint32_t count, int32_t id) {
    for (uint32_t i = 0; i < count; i++)
        if (list[i]->id == id && list[i]->type == gui_widget_type::label)
            return ((const gui_label *)list[i])->text;
    return "";
}
const char *bar_label(int32_t id) { return label(harm_bar_list, HARM_BAR_COUNT, id); }
// Table lines are labels numbered from HARM_TABLE_LINE, line i at HARM_TABLE_LINE + i.
const char *table_line(int i) { return label(harm_table_list, HARM_TABLE_COUNT, HARM_TABLE_LINE + i); }

// Label 0 makes the record a current one; the acquisition state is set after the switch, on the
// open page.
void open_bars(int32_t scale, int32_t kind = HARM_KIND_VOLTAGE) {
    p_state.harm_scale = scale;
    p_state.harm_kind = kind;
    p_state.cur_record->label = 0;
    gui_switch_screen(&p_ctx, HARM_SCREEN_BARS);
    measuring();
}

// The bar graph's bar j (0 = harmonic 1) is drawn from x 65 + 10 j up from y 160; its top
// line is at 160 - height.
int drawn_height(int j) {
    // The + 3 samples inside the bar rather than on its edge.
    int x = 65 + 10 * j + 3;
    int h = 0;
    // Counts black pixels upward from y 159, at most 120; a filled bar of height 100 gives 100.
    while (h < 120 && pages_pixel(x, 160 - h - 1) == BLACK)
        h++;
    return h;
}

// Harmonic 1 at 1000 sets harm_max and a bar of 100 on both scales. Linear: 50 of 1000 is 5. Log:
// log10(50) x 100 / 3 = 56.6, truncated to 56, and log10(1000) x 100 / 3 = 100. Harmonic 5, at 0,
// gets no bar.
TEST_F(harm_test, the_bars_are_linear_or_logarithmic_and_drawn_at_their_heights) {
    pages_run(*this, [] {
        struct { int32_t scale; int32_t bar1, bar3, bar5; } cases[] = {
            {HARM_SCALE_LINEAR, 100, 5, 0},
            {HARM_SCALE_LOG, 100, 56, 0},  // log10(50) x 100 / 3
        };
        for (auto &c : cases) {
            open_bars(c.scale);
            arrive(block(230, 50, {{1, 1000}, {3, 50}}));
            EXPECT_EQ(p_state.harm_max, 1000u);
            EXPECT_EQ(harm_bars[0], c.bar1) << c.scale;
            EXPECT_EQ(harm_bars[2], c.bar3) << c.scale;
            EXPECT_EQ(harm_bars[4], c.bar5) << c.scale;
            gui_repaint_screen(&p_ctx);
            // bar 1 holds the cursor and is filled; bar 3 is an outline with its top line
            EXPECT_EQ(drawn_height(0), c.bar1) << c.scale;
            // Bar 3 is drawn as an outline: its top line is black and the pixels just above and
            // below it are white.
            EXPECT_EQ(pages_pixel(65 + 20 + 3, 160 - c.bar3), BLACK) << c.scale;
            EXPECT_EQ(pages_pixel(65 + 20 + 3, 160 - c.bar3 - 1), WHITE) << c.scale;
            EXPECT_EQ(pages_pixel(65 + 20 + 3, 160 - c.bar3 + 1), WHITE) << c.scale;
            EXPECT_STREQ(bar_label(HARM_PERCENT), "100.0 %");
        }
    });
}

// A block with every amplitude 0 sets harm_max to 0 but keeps the previous bars and 100.0 % on
// both scales.
TEST_F(harm_test, a_block_without_amplitudes_leaves_the_bars_and_the_percentage) {
    pages_run(*this, [] {
        for (int32_t scale : {HARM_SCALE_LINEAR, HARM_SCALE_LOG}) {
            open_bars(scale);
            arrive(block(230, 50, {{1, 1000}, {3, 50}}));
            int32_t before[FFT_HARMONICS];
            memcpy(before, harm_bars, sizeof before);
            arrive(block(230, 50, {}));
            EXPECT_EQ(p_state.harm_max, 0u);
            EXPECT_EQ(memcmp(before, harm_bars, sizeof before), 0) << scale;
            EXPECT_STREQ(bar_label(HARM_PERCENT), "100.0 %") << scale;
        }
    });
}

// harm_voltage_check returns 0 to start, 1 to refuse and 2 for an N warning, which also sets
// msr_error to HARM_REFUSED. 10 V is still too low, and 15.8 Hz and 65.0 Hz are refused without a
// message, as is a NaN frequency, while a NaN voltage reads as too low.
TEST_F(harm_test, the_voltage_pre_check_and_test_on_the_main_screen) {
    pages_run(*this, [] {
        struct { int32_t warning; float u, hz; int result; int16_t message; } cases[] = {
            {0, 230, 50, 0, 0},
            {0, 9, 50, 1, HARM_MSG_U_LOW},
            {0, 10, 50, 1, HARM_MSG_U_LOW},
            {0, 550, 50, 1, HARM_MSG_U_HIGH},
            {0, 230, 15.8f, 1, 0},   // at the bounds themselves: refused, no code
            {0, 230, 65.0f, 1, 0},
            {0, 230, 15.7f, 1, HARM_MSG_FREQ_LOW},
            {0, 230, 65.1f, 1, HARM_MSG_FREQ_HIGH},
            {0x4, 230, 50, 2, HARM_MSG_N},
            {0, NaN, 50, 1, HARM_MSG_U_LOW},
            {0, 230, NaN, 1, 0},
        };
        for (auto &c : cases) {
            p_state.harm_kind = HARM_KIND_VOLTAGE;
            p_state.harm_scale = HARM_SCALE_LINEAR;
            gui_switch_screen(&p_ctx, HARM_SCREEN_MAIN);
            res_volt &v = p_state.res_volt;
            v = res_volt{};
            v.warning = c.warning, v.vln_rms = c.u, v.freq = c.hz;
            p_state.error_msg = 0;
            EXPECT_EQ(harm_voltage_check(&p_state), c.result) << c.u << " V " << c.hz << " Hz";
            EXPECT_EQ(p_state.error_msg, c.message) << c.u << " V " << c.hz << " Hz";
            EXPECT_EQ(p_state.msr_error, c.result == 2 ? HARM_REFUSED : 0u);
            p_state.error_msg = 0;
            // TEST opens the error page for any refusal; a start opens the bars with the voltage
            // function, a voltage record and label -1.
            key(KB_TEST);
            EXPECT_EQ(gui_state.screen, c.result ? GUI_SCREEN_ERROR : HARM_SCREEN_BARS) << c.u;
            if (c.result == 0) {
                EXPECT_EQ(p_state.prm_acq.iv_function, HARM_FUNCTION_VOLTAGE);
                EXPECT_EQ(p_state.cur_record->test_type, HARM_TYPE_VOLTAGE);
                EXPECT_EQ(p_state.cur_record->label, -1);
            }
        }
    });
}

// The soft keys' captions of the main screen stand whole, key 1's below the status bar (y 3 to
// 19).
TEST_F(harm_test, the_main_screens_key_captions_are_drawn_whole_below_the_status_bar) {
    pages_run(*this, [] {
        p_state.harm_kind = HARM_KIND_VOLTAGE;
        p_state.harm_thd_ref = 0;
        ASSERT_EQ(gui_switch_screen(&p_ctx, HARM_SCREEN_MAIN), 0);
        gui_probe_picture shot = tk_shot();
        int x, y;
        ASSERT_TRUE(gui_probe_find(shot, "LiberationMono_8_16", " U", BLACK, &x, &y));
        // The status bar takes y 3 to 19, so a caption found at y 20 or more is clear of it.
        EXPECT_GE(y, 3 + 17) << "below the status bar";
        EXPECT_TRUE(gui_probe_find(shot, "LiberationMono_8_16", " F", BLACK, &x, &y));
    });
}

// Only clamp code 3 lets TEST start current harmonics; 0 and 1 give the no-clamp message, 2 and 9
// the other clamp message, and each refusal returns to the main screen.
TEST_F(harm_test, current_harmonics_need_the_harmonics_clamp) {
    pages_run(*this, [] {
        struct { uint8_t kind; int32_t screen; int16_t message; } cases[] = {
            {0, GUI_SCREEN_ERROR, HARM_MSG_NO_CLAMP},
            {1, GUI_SCREEN_ERROR, HARM_MSG_NO_CLAMP},
            {2, GUI_SCREEN_ERROR, HARM_MSG_CLAMP},
            {3, HARM_SCREEN_BARS, 0},
            {9, GUI_SCREEN_ERROR, HARM_MSG_CLAMP},
        };
        for (auto &c : cases) {
            p_state.harm_kind = HARM_KIND_CURRENT;
            p_state.harm_scale = HARM_SCALE_LOG;
            p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = c.kind;
            gui_switch_screen(&p_ctx, HARM_SCREEN_MAIN);
            key(KB_TEST);
            EXPECT_EQ(gui_state.screen, c.screen) << (int)c.kind;
            EXPECT_EQ(p_state.error_msg, c.message) << (int)c.kind;
            if (c.message)
                EXPECT_EQ(p_ctx.return_screen, HARM_SCREEN_MAIN);
            else
                EXPECT_EQ(p_state.prm_acq.iv_function, HARM_FUNCTION_CURRENT);
        }
        // with the table display TEST opens the table page
        p_state.harm_scale = HARM_SCALE_TABLE;
        p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = 3;
        gui_switch_screen(&p_ctx, HARM_SCREEN_MAIN);
        key(KB_TEST);
        EXPECT_EQ(gui_state.screen, HARM_SCREEN_TABLE);
    });
}

// The first three blocks after opening are not checked; the fourth reports. A NaN RMS reads as too
// low and a NaN frequency as too low a frequency. For current, low frequency has its own message
// but high frequency shares the voltage one, and 210 passes while 210.1 is too high.
TEST_F(harm_test, the_range_checks_start_after_three_refreshes_and_never_pass_what_is_not_a_number) {
    pages_run(*this, [] {
        struct { int32_t kind; uint8_t clamp; float rms, hz; int16_t message; } cases[] = {
            {HARM_KIND_VOLTAGE, 0, 9, 50, HARM_MSG_U_LOW},
            {HARM_KIND_VOLTAGE, 0, 551, 50, HARM_MSG_U_HIGH},
            {HARM_KIND_VOLTAGE, 0, 230, 15.7f, HARM_MSG_FREQ_LOW},
            {HARM_KIND_VOLTAGE, 0, 230, 65.1f, HARM_MSG_FREQ_HIGH},
            {HARM_KIND_VOLTAGE, 0, NaN, 50, HARM_MSG_U_LOW},
            {HARM_KIND_VOLTAGE, 0, 230, NaN, HARM_MSG_FREQ_LOW},
            {HARM_KIND_CURRENT, 3, 5, 15.7f, HARM_MSG_I_FREQ_LOW},
            {HARM_KIND_CURRENT, 3, 5, 70, HARM_MSG_FREQ_HIGH},
            {HARM_KIND_CURRENT, 3, 0.0009f, 50, HARM_MSG_I_LOW},
            {HARM_KIND_CURRENT, 3, 210, 50, 0},
            {HARM_KIND_CURRENT, 3, 210.1f, 50, HARM_MSG_I_HIGH},
            {HARM_KIND_CURRENT, 3, NaN, 50, HARM_MSG_I_LOW},
        };
        for (auto &c : cases) {
            p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = c.clamp;
            open_bars(HARM_SCALE_LINEAR, c.kind);
            p_state.error_msg = 0;
            for (int i = 0; i < 3; i++) {
                arrive(block(c.rms, c.hz, {{1, 1000}}));
                EXPECT_EQ(p_state.error_msg, 0) << "refresh " << i << ": " << c.rms << " " << c.hz;
            }
            arrive(block(c.rms, c.hz, {{1, 1000}}));
            EXPECT_EQ(p_state.error_msg, c.message) << c.rms << " " << c.hz;
            // A range message leaves the bars page open.
            EXPECT_EQ(gui_state.screen, HARM_SCREEN_BARS);
        }
        // a current block whose clamp is no longer the harmonics clamp returns to the main screen
        p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = 3;
        open_bars(HARM_SCALE_LINEAR, HARM_KIND_CURRENT);
        for (int i = 0; i < 3; i++)
            arrive(block(5, 50, {{1, 1000}}));
        // Clamp code 2 on the fourth block sends the page back to the main screen.
        p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = 2;
        arrive(block(5, 50, {{1, 1000}}));
        EXPECT_EQ(gui_state.screen, HARM_SCREEN_MAIN);
    });
}

TEST_F(harm_test, the_table_pages_through_the_harmonics_and_a_redraw_keeps_its_page) {
    pages_run(*this, [] {
        p_state.harm_scale = HARM_SCALE_TABLE;
        p_state.harm_kind = HARM_KIND_VOLTAGE;
        p_state.cur_record->label = 0;
        gui_switch_screen(&p_ctx, HARM_SCREEN_TABLE);
        measuring();
        res_fft r = block(230, 50, {{1, 1000}, {44, 20}, {50, 10}, {51, 999}});
        arrive(r);
        EXPECT_EQ(strncmp(table_line(0), "  THD_F:   5.0 %", 16), 0) << table_line(0);
        EXPECT_EQ(strncmp(table_line(1), "  U_RMS:", 8), 0) << table_line(1);
        EXPECT_EQ(strncmp(table_line(2), "H01:", 4), 0) << table_line(2);
        EXPECT_EQ(strncmp(table_line(7), "H06:", 4), 0) << table_line(7);
        struct { int32_t key; const char *first; const char *last; } steps[] = {
            {GUI_KEY_RIGHT, "H07:", "H14:"}, {GUI_KEY_RIGHT, "H15:", "H22:"},
            {GUI_KEY_RIGHT, "H23:", "H30:"}, {GUI_KEY_RIGHT, "H31:", "H38:"},
            {GUI_KEY_RIGHT, "H39:", "H46:"}, {GUI_KEY_RIGHT, "H44:", ""},
            {GUI_KEY_LEFT, "H39:", "H46:"},  {GUI_KEY_RIGHT, "H44:", ""},
        };
        for (auto &s : steps) {
            handler_key(s.key);
            EXPECT_EQ(strncmp(table_line(0), s.first, 4), 0) << s.first << ": " << table_line(0);
            EXPECT_EQ(strncmp(table_line(7), s.last, strlen(s.last)), 0) << table_line(7);
            if (!*s.last) {
                EXPECT_STREQ(table_line(7), "");
            }
        }
        // page 6: harmonics 44 to 50 on every redraw, harmonic 51 never
        for (int i = 0; i < 3; i++) {
            arrive(r);
            EXPECT_EQ(strncmp(table_line(0), "H44:", 4), 0) << "redraw " << i << ": " << table_line(0);
            EXPECT_EQ(strncmp(table_line(6), "H50:", 4), 0) << "redraw " << i << ": " << table_line(6);
            EXPECT_STREQ(table_line(7), "");
        }
        // Harmonic 44 at 20 of harm_max 1000 reads 2.0%.
        EXPECT_NE(strstr(table_line(0), "  2.0%"), nullptr) << table_line(0);
        // down stops at line 6 on page 6
        for (int i = 0; i < 9; i++)
            handler_key(GUI_KEY_DOWN);
        EXPECT_EQ(harm_table.line, 6);
        EXPECT_EQ(harm_table.marker_y, 34 + 20 * 6);
        // each block went into the record
        EXPECT_EQ(p_state.cur_record->test_type, HARM_TYPE_VOLTAGE);
        // The record holds the last block byte for byte, a pass in the first mark and the second
        // not judged.
        EXPECT_EQ(memcmp(p_state.cur_record->results, &r, sizeof r), 0);
        EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_PASS);
        EXPECT_EQ(p_state.cur_record->pass_mark[1], MARK_NOT_JUDGED);
    });
}

// On the table page the fourth 70 Hz block shows the high-frequency message as an overlay, and the
// next block at 50 Hz clears both the message and the overlay.
TEST_F(harm_test, the_table_shows_a_range_message_once_per_code) {
    pages_run(*this, [] {
        p_state.harm_scale = HARM_SCALE_TABLE;
        p_state.harm_kind = HARM_KIND_CURRENT;
        p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = 3;
        p_state.cur_record->label = 0;
        gui_switch_screen(&p_ctx, HARM_SCREEN_TABLE);
        measuring();
        for (int i = 0; i < 3; i++)
            arrive(block(5, 70, {{1, 1000}}));
        EXPECT_EQ(p_state.error_msg, 0);
        arrive(block(5, 70, {{1, 1000}}));
        EXPECT_EQ(p_state.error_msg, HARM_MSG_FREQ_HIGH);
        EXPECT_EQ(p_ctx.modal_mode, GUI_MODAL_OVERLAY);
        arrive(block(5, 50, {{1, 1000}}));
        EXPECT_EQ(p_state.error_msg, 0);
        EXPECT_EQ(p_ctx.modal_mode, GUI_MODAL_NONE);
    });
}

}  // namespace
}  // namespace korvex
