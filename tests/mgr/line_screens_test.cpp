// The line position's screens by keys and events: the main screen 32 (device, leads, soft
// keys, TEST), the result screen 36 from its start to the record and its message, the start
// time-out, and the record views 120 and 117 of live and stored records.
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/line/line_result.h"
#include "measure/line/line_screens.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/pdt_table.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"
#include "pdt_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using line_screens_test = pages_fixture;

// Setting bit MEM_FD in p_ctx.working in healthy() keeps it matching mem_fd.
constexpr int MEM_FD = 7;  // the shared-memory descriptor as the screens see it

// Each key is sent as a release with count 3. press_test sends a press whose count 0 marks the
// first press, while count 1 marks a held key.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
void press_test(uint32_t count = 0) { gui_dispatch(&p_ctx, KB_TEST, GUI_EV_PRESS, count); }
int32_t screen() { return gui_state.screen; }

// A healthy 230 V, 50 Hz socket being monitored, warning word w.
void healthy(int32_t w = 0) {
    pages_healthy_supply(&p_state);
    p_state.res_volt.vlpe_acdc = p_state.res_volt.vln_acdc = p_state.res_volt.vnpe_acdc =
        VOLT_CODE_AC;
    p_state.res_volt.warning = w;
    p_state.UlCode = 1;
    p_state.seq_state = seq::monitoring;
    p_state.res_msrd.msr_status = 1;
    // FRESH_VOLT_SHOWN marks that a voltage block has been shown since monitoring started. Without
    // it, releasing TEST does nothing, as the main screen test shows.
    p_state.data_fresh = FRESH_R8C | FRESH_VOLT_SHOWN;
    p_state.mains_range = MAINS_220_230;
    p_state.iUref = 0;
    p_state.mem_fd = MEM_FD;
    p_ctx.working = 1ull << MEM_FD;
    p_ctx.modal_mode = GUI_MODAL_NONE;
}

// The descriptor turning readable with a new voltage block, while monitoring.
void voltages_arrive() {
    p_state.seq_state = seq::monitoring;
    p_state.res_msrd.msr_status = 1;
    // Only a new voltage block is flagged here, so the FD event runs the monitoring path and not
    // the loop result path.
    p_state.data_fresh |= FRESH_VOLT_NEW;
    gui_dispatch(&p_ctx, 0, GUI_EV_FD, 0);
}

// The loop result block of a finished measurement, as the co-processor leaves it while
// monitoring starts again.
void result_arrives(const res_loop &r) {
    // The result is copied raw into the shared block. msr_status 0 with monitor_started marks the
    // end of a measurement, so FRESH_LOOP is read as a finished result.
    memcpy(p_state.result, &r, sizeof r);
    p_state.seq_state = seq::monitor_started;
    p_state.res_msrd.msr_status = 0;
    p_state.data_fresh |= FRESH_LOOP;
    gui_dispatch(&p_ctx, 0, GUI_EV_FD, 0);
}

// Same as a pure resistance, with the inductance l added. line_of(0.5f, 0.002f) gives Ik = 460 A.
res_loop line_of(float z, float l = 0, float vln = 230) {
    res_loop r{};
    r.zln = r.rln = z;
    r.lln = l;
    r.ik = vln / z;
    return r;
}

TEST_F(line_screens_test, the_main_screen_prepares_the_device_the_leads_and_soft_key_1) {
    pages_run(*this, [] {
        // In the first case, choice 3 (the device limit) takes the 16 A rating, writes device kind
        // 0 and shows key_lead_off with 0.03 ohm per lead. The other two cases keep kind 9 and use
        // the loopcmp values. drop 1 turns soft key 1 into key_dv_zi, which opens screen 128 and
        // sets zidv_toggle.
        struct { uint8_t choice, leads, drop; float iv_in; uint8_t kind; float pe, n, l;
                 const gui_image *key1, *key2; } cases[] = {
            {3, 0, 0, 16, 0, 0.03f, 0.03f, 0.03f, &key_blank, &key_lead_off},
            {1, 1, 1, 0, 9, 0.1f, 0.2f, 0.3f, &key_dv_zi, &key_lead_on},
            {0, 1, 0, 0, 9, 0.1f, 0.2f, 0.3f, &key_blank, &key_lead_on},
        };
        for (auto &c : cases) {
            healthy();
            pdt_choose_device(2, 0, 16);  // 0.4 s gG 16 A
            p_state.setup_values.line_limit_choice = c.choice;
            p_state.setup_values.line_limits[2] = 107;
            p_state.lead_enable = (uint8_t)(c.leads << 3);
            p_state.loopcmp[0] = 0.1f, p_state.loopcmp[1] = 0.2f, p_state.loopcmp[2] = 0.3f;
            p_state.drop_option = c.drop;
            p_state.prm_loop.iv_function = 1;
            p_state.cur_record->device_kind = 9;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_MAIN), 0);
            const test_record *r = p_state.cur_record;
            // The main screen forces iv_function from 1 to 2.
            EXPECT_EQ(p_state.prm_loop.iv_function, 2);
            EXPECT_FLOAT_EQ(p_state.prm_loop.iv_in, c.iv_in) << (int)c.choice;
            EXPECT_EQ(r->device_kind, c.kind) << "written only with the device limit";
            if (c.choice == 3) {
                EXPECT_FLOAT_EQ(r->device_time, 0.4f);
                EXPECT_FLOAT_EQ(r->device_current, 107);
            }
            EXPECT_FLOAT_EQ(p_state.prm_loop.iv_complead_pe, c.pe);
            EXPECT_FLOAT_EQ(p_state.prm_loop.iv_complead_n, c.n);
            EXPECT_FLOAT_EQ(p_state.prm_loop.iv_complead_l, c.l);
            EXPECT_EQ(pages_softkey_image(1), c.key1);
            EXPECT_EQ(pages_softkey_image(2), c.key2);
            EXPECT_EQ(r->test_type, LINE_TYPE);
            EXPECT_EQ(r->label, 0);
            EXPECT_FALSE(pages_shown(LOOP_WIDGET_ARROWS));
            // Cleared before soft key 1 so the expected toggle value equals the drop option.
            p_state.setup_values.zidv_toggle = 0;
            key(KB_SOFT1);
            EXPECT_EQ(screen(), c.drop ? 128 : SCREEN_LINE_MAIN) << "soft key 1";
            EXPECT_EQ(p_state.setup_values.zidv_toggle, c.drop);
        }
    });
}

TEST_F(line_screens_test, the_main_screen_shows_the_voltage_rows_and_leads_to_its_pages) {
    pages_run(*this, [] {
        healthy();
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_MAIN), 0);
        EXPECT_EQ(pages_label(200), "L-PE");
        EXPECT_EQ(pages_label(201), "L-N");
        EXPECT_EQ(pages_label(202), "N-PE");
        p_state.res_volt.vln_rms = 231;
        voltages_arrive();
        // Row 210 shows the healthy L-PE 230 V, row 211 the 231 V set just above and row 212 zero
        // for N-PE.
        EXPECT_EQ(pages_label(210), " 230.0");
        EXPECT_EQ(pages_label(211), " 231.0");
        EXPECT_EQ(pages_label(212), "   0.0");
        // Showing the block clears FRESH_VOLT_NEW and keeps FRESH_VOLT_SHOWN.
        EXPECT_EQ(p_state.data_fresh & (FRESH_VOLT_NEW | FRESH_VOLT_SHOWN), FRESH_VOLT_SHOWN);
        struct { uint8_t kb; int32_t want; } cases[] = {
            {KB_SOFT2, SCREEN_LOOP_LEADS}, {KB_SOFT3, SCREEN_LINE_SETTINGS}};
        for (auto &c : cases) {
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_MAIN), 0);
            key(c.kb);
            EXPECT_EQ(screen(), c.want);
        }
    });
}

TEST_F(line_screens_test, test_on_the_main_screen_sets_the_supervisor_and_opens_the_result_screen) {
    pages_run(*this, [] {
        // With warning 0x8 the enable mask becomes 241 instead of 240 and the two-wire register
        // becomes 1.
        struct { int32_t warning; uint8_t mask; uint16_t two_wire; } cases[] = {
            {0, 240, 0}, {0x8, 241, 1}};  // PE flagged: two-wire, and the test still runs
        for (auto &c : cases) {
            healthy(c.warning);
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_MAIN), 0);
            press_test();
            EXPECT_EQ(p_state.r8c_regs[R8C_ENABLE_INTERRUPT], c.mask) << c.warning;
            EXPECT_EQ(mgr_r8c_u16(&p_state, R8C_DEUXFILS), c.two_wire) << c.warning;
            // Cleared so that the held press below can be seen to write nothing.
            p_state.r8c_regs[R8C_ENABLE_INTERRUPT] = 0;
            press_test(1);
            EXPECT_EQ(p_state.r8c_regs[R8C_ENABLE_INTERRUPT], 0) << "a held TEST does nothing";
            key(KB_TEST);
            EXPECT_EQ(screen(), SCREEN_LINE_RESULT) << c.warning;
            // Releasing TEST opens the result screen and only requests the start, stopping
            // monitoring first, without starting the measurement itself.
            EXPECT_EQ(p_state.seq_state, seq::stop_then_measure)
                << "36 starts the test, stopping the monitoring first";
        }

        // No voltage block since monitoring started: TEST released does nothing.
        healthy();
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_MAIN), 0);
        p_state.data_fresh = FRESH_R8C;
        key(KB_TEST);
        EXPECT_EQ(screen(), SCREEN_LINE_MAIN);

        // 80 V refuses the test: the error page over the main screen, on press and release.
        healthy();
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_MAIN), 0);
        // With 80 V on L-N and L-PE the press itself refuses the test: the error page opens and
        // will return to the main screen, while the enable register stays at 0.
        p_state.res_volt.vln_rms = p_state.res_volt.vlpe_rms = 80;
        p_state.r8c_regs[R8C_ENABLE_INTERRUPT] = 0;
        press_test();
        EXPECT_EQ(screen(), GUI_SCREEN_ERROR);
        EXPECT_EQ(p_ctx.return_screen, SCREEN_LINE_MAIN);
        EXPECT_EQ(p_state.r8c_regs[R8C_ENABLE_INTERRUPT], 0);
    });
}

TEST_F(line_screens_test, the_result_screen_judges_records_and_then_shows_the_message) {
    pages_run(*this, [] {
        // Bit 10 in the voltage warning is expected to show plug_pictures[1] on the result screen.
        healthy(1 << 10);
        p_state.limit_enable = 1 << 3;  // impedance limit 0.5 ohm
        p_state.line_alarm = 0.5f;
        p_state.setup_values.bip_flag = 0;
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_MAIN), 0);
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_RESULT), 0);
        const test_record *r = p_state.cur_record;
        // A live record carries label -1 and stays unjudged until a result arrives.
        EXPECT_EQ(r->label, -1);
        EXPECT_EQ(r->pass_mark[0], MARK_NOT_JUDGED);
        EXPECT_FLOAT_EQ(r->voltages.vln_rms, 230) << "the voltages of the start";
        EXPECT_EQ(pages_icon(LOOP_WIDGET_PLUG), plug_pictures[1]);
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_none);
        EXPECT_EQ(pages_label(203), "Ik");
        EXPECT_EQ(pages_label(200), "Zi");
        std::string blank = pages_label(213);
        // The Ik row holds no digits before a result.
        EXPECT_EQ(blank.find_first_of("0123456789"), std::string::npos) << blank;

        key(KB_RIGHT);
        EXPECT_EQ(screen(), SCREEN_LINE_RESULT) << "no views before a result";
        res_loop line = line_of(0.8f);
        line.warning = 5;
        // The negative Zi gives information 202. The verdict still passes against the 0.5 ohm
        // limit, and Ik stays 230 / 0.8 = 287.5.
        line.zln = -0.8f;  // negative beyond three counts: information 202
        result_arrives(line);
        EXPECT_EQ(pages_label(213), " 287.5");
        EXPECT_EQ(pages_label(211), " 0.800");
        EXPECT_EQ(pages_label(212), "   0.0");
        EXPECT_EQ(r->pass_mark[0], MARK_PASS) << "Zi below the limit";
        EXPECT_EQ(p_state.info_msg, 202);
        // The result is judged and shown but not yet stored, since msr_done stays 0.
        EXPECT_EQ(p_state.msr_done, 0);
        EXPECT_EQ(p_state.invert_ln_sent, -2);
        EXPECT_FALSE(pages_shown(LOOP_WIDGET_ARROWS));

        // The next voltage block takes the result into the record; the L/N code is sent.
        p_state.r8c_regs[R8C_ENABLE_INTERRUPT] = 241;
        // The first block after the result stores it and moves msr_done to 1. It also snapshots
        // 241 into the record, then writes 193 to the live register.
        voltages_arrive();
        EXPECT_EQ(p_state.msr_done, 1);
        res_loop kept;
        memcpy(&kept, r->results, sizeof kept);
        EXPECT_FLOAT_EQ(kept.ik, 287.5f);
        EXPECT_EQ(kept.warning, 5);
        EXPECT_EQ(r->r8c_registers[R8C_ENABLE_INTERRUPT], 241) << "the supervisor as it measured";
        EXPECT_EQ(r->info_message, 202);
        EXPECT_TRUE(pages_shown(LOOP_WIDGET_ARROWS));
        EXPECT_EQ(p_state.r8c_regs[R8C_ENABLE_INTERRUPT], 193);
        // Only one plug bit is set in the warning, so no two-wire code is sent and invert_ln_sent
        // goes from -2 to 0.
        EXPECT_EQ(p_state.invert_ln_sent, 0) << "one plug bit alone is no two-wire code";
        EXPECT_EQ(p_ctx.modal_mode, GUI_MODAL_NONE);

        // The block after it shows the pending message once.
        voltages_arrive();
        // The second block moves msr_done to 2 and opens the pending message as an overlay. A
        // third block leaves both unchanged, so the message shows only once.
        EXPECT_EQ(p_state.msr_done, 2);
        EXPECT_EQ(p_ctx.modal_mode, GUI_MODAL_OVERLAY);
        p_ctx.modal_mode = GUI_MODAL_NONE;
        voltages_arrive();
        EXPECT_EQ(p_state.msr_done, 2);
        EXPECT_EQ(p_ctx.modal_mode, GUI_MODAL_NONE);

        key(KB_LEFT);
        EXPECT_EQ(screen(), SCREEN_LINE_VIEW_VOLTAGES);
        key(KB_RIGHT);
        EXPECT_EQ(screen(), SCREEN_LINE_VIEW_RESULT);
        // The result view reads the record, so Zi keeps its minus sign there.
        EXPECT_EQ(pages_label(210), "-0.800") << "the view shows the record";
        EXPECT_EQ(pages_label(213), " 287.5");
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_pass);
        EXPECT_EQ(pages_icon(LOOP_WIDGET_PLUG), plug_pictures[1]);
    });
}

TEST_F(line_screens_test, the_result_screens_keys_wait_for_the_measurement) {
    pages_run(*this, [] {
        healthy();
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_RESULT), 0);
        // While measuring, each of these keys is ignored and the result screen stays.
        p_state.seq_state = seq::measuring;
        for (uint8_t kb : {KB_SOFT1, KB_SOFT2, KB_SOFT3, KB_SOFT4, KB_HELP}) {
            key(kb);
            EXPECT_EQ(screen(), SCREEN_LINE_RESULT) << "measuring: key " << (int)kb;
        }
        // The co-processor never starts: after 70 ticks the main screen is back.
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_RESULT), 0);
        p_state.seq_state = seq::measure_started;
        p_state.res_msrd.msr_status = 0;
        // Ticks 1 to 70 keep waiting for the co-processor. Tick 71 gives up and returns to the
        // main screen.
        for (uint32_t t = 1; t <= 70; t++)
            gui_dispatch(&p_ctx, 0, GUI_EV_TICK, t);
        EXPECT_EQ(screen(), SCREEN_LINE_RESULT) << "70 ticks";
        gui_dispatch(&p_ctx, 0, GUI_EV_TICK, 71);
        EXPECT_EQ(screen(), SCREEN_LINE_MAIN) << "the 71st";
    });
}

TEST_F(line_screens_test, an_error_word_shows_no_value_and_its_record_view_no_result) {
    pages_run(*this, [] {
        healthy();
        // Mode 2 with a limit of 100 would judge the reading, so the unjudged mark comes from the
        // error word alone.
        p_state.limit_enable = 2 << 3;
        p_state.line_alarm = 100;
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_RESULT), 0);
        res_loop line = line_of(0.8f);
        // Error bit 3 gives message 128, which the next voltage block stores in the record.
        line.error = 1 << 3;
        result_arrives(line);
        EXPECT_EQ(p_state.error_msg, 128);
        voltages_arrive();
        const test_record *r = p_state.cur_record;
        EXPECT_EQ(r->error_message, 128);
        EXPECT_EQ(r->pass_mark[0], MARK_NOT_JUDGED);
        // The first right key goes to the voltage view and the second to the result view.
        key(KB_RIGHT);
        key(KB_RIGHT);
        ASSERT_EQ(screen(), SCREEN_LINE_VIEW_RESULT);
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_no_result);
        std::string zi = pages_label(210);
        EXPECT_EQ(zi.find_first_of("0123456789"), std::string::npos) << zi;
    });
}

// A stored line record (label 1) or a live one (label -1), with its result.
void put_record(int16_t label, int32_t error = 0, int32_t warning = 0, int16_t info = 0) {
    // The whole record is zeroed first so that only the fields set here carry values.
    test_record *r = p_state.cur_record;
    memset(r, 0, sizeof *r);
    r->test_type = LINE_TYPE;
    r->label = label;
    res_loop v = line_of(0.5f, 0.002f);
    memcpy(r->results, &v, sizeof v);
    // MARK_FAIL is shown as the alarm icon in the result view.
    r->pass_mark[0] = MARK_FAIL;
    r->error_word = error;
    r->warning_word = warning;
    r->info_message = info;
    r->voltages.vlpe_rms = 229, r->voltages.vln_rms = 231;
    r->voltages.vlpe_acdc = r->voltages.vln_acdc = r->voltages.vnpe_acdc = VOLT_CODE_AC;
    // This warning is expected to show plug_pictures[3] in the voltage view.
    r->voltages.warning = 3 << 10;
    r->lead_on = 1;
}

TEST_F(line_screens_test, the_record_views_show_the_record_and_act_only_for_a_live_one) {
    pages_run(*this, [] {
        healthy();
        put_record(1);
        // Set so that a 100 V reading would show if the view used live data. It must show the
        // record's 229 V instead.
        p_state.res_volt.vlpe_rms = 100;  // the live block is not shown
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_VIEW_VOLTAGES), 0);
        EXPECT_EQ(pages_label(210), " 229.0");
        EXPECT_EQ(pages_label(211), " 231.0");
        EXPECT_EQ(pages_icon(MAIN_WIDGET_PLUG), plug_pictures[3]);
        EXPECT_EQ(pages_softkey_image(2), &key_lead_on);
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_VIEW_RESULT), 0);
        EXPECT_EQ(pages_label(210), " 0.500");
        // The stored 0.002 inductance displays as 2.0, and Ik displays as 230 / 0.5 = 460.
        EXPECT_EQ(pages_label(212), "   2.0");
        EXPECT_EQ(pages_label(213), "   460");
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_alarm);

        // Stored: the settings keys do nothing, TEST and OK go to the main screen.
        struct { int16_t label; int32_t view; uint8_t kb; int32_t want; } cases[] = {
            {1, SCREEN_LINE_VIEW_RESULT, KB_SOFT2, SCREEN_LINE_VIEW_RESULT},
            {1, SCREEN_LINE_VIEW_VOLTAGES, KB_SOFT3, SCREEN_LINE_VIEW_VOLTAGES},
            {1, SCREEN_LINE_VIEW_RESULT, KB_TEST, SCREEN_LINE_MAIN},
            {1, SCREEN_LINE_VIEW_VOLTAGES, KB_OK, SCREEN_LINE_MAIN},
            {1, SCREEN_LINE_VIEW_VOLTAGES, KB_LEFT, SCREEN_LINE_VIEW_RESULT},
            {-1, SCREEN_LINE_VIEW_RESULT, KB_SOFT2, SCREEN_LOOP_LEADS},
            {-1, SCREEN_LINE_VIEW_VOLTAGES, KB_SOFT3, SCREEN_LINE_SETTINGS},
            {-1, SCREEN_LINE_VIEW_VOLTAGES, KB_TEST, SCREEN_LINE_RESULT},
            {-1, SCREEN_LINE_VIEW_RESULT, KB_RIGHT, SCREEN_LINE_VIEW_VOLTAGES},
        };
        // For a stored record (label 1), the settings keys stay put and TEST and OK return to the
        // main screen. For a live record (label -1), the settings keys open their pages and TEST
        // restarts the result screen.
        for (auto &c : cases) {
            healthy();
            p_state.rotary_code = 32;
            put_record(c.label);
            ASSERT_EQ(gui_switch_screen(&p_ctx, c.view), 0);
            key(c.kb);
            EXPECT_EQ(screen(), c.want) << c.label << " view " << c.view << " key " << (int)c.kb;
        }

        // A live result view stops a start still pending before a settings page.
        healthy();
        put_record(-1);
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_VIEW_RESULT), 0);
        // A start still pending when soft key 3 opens the settings is cancelled back to idle.
        p_state.seq_state = seq::measure_started;
        key(KB_SOFT3);
        EXPECT_EQ(screen(), SCREEN_LINE_SETTINGS);
        EXPECT_EQ(p_state.seq_state, seq::idle);
    });
}

TEST_F(line_screens_test, a_stored_records_error_page_opens_at_the_fourth_tick) {
    pages_run(*this, [] {
        // In these cases only tick 4 opens the error page, and only for a stored record. An error
        // word or warning opens it from either view. Information 202 alone opens it from the
        // voltage view but not from the result view.
        struct { int16_t label; int32_t view; int32_t error, warning; int16_t info;
                 uint32_t tick; bool opens; } cases[] = {
            {1, SCREEN_LINE_VIEW_VOLTAGES, 1 << 16, 0, 0, 4, true},
            {1, SCREEN_LINE_VIEW_RESULT, 0, 2, 0, 4, true},
            {1, SCREEN_LINE_VIEW_VOLTAGES, 0, 0, 202, 4, true},  // information alone
            {1, SCREEN_LINE_VIEW_RESULT, 0, 0, 202, 4, false},
            {1, SCREEN_LINE_VIEW_VOLTAGES, 1, 0, 0, 3, false},   // another tick
            {-1, SCREEN_LINE_VIEW_VOLTAGES, 1, 0, 0, 4, false},  // a live record
        };
        for (auto &c : cases) {
            healthy();
            put_record(c.label, c.error, c.warning, c.info);
            ASSERT_EQ(gui_switch_screen(&p_ctx, c.view), 0);
            // Cleared before each tick so the case depends only on the record, the view and the
            // tick.
            p_state.popup_block = 0;
            p_ctx.return_screen = 0;
            gui_dispatch(&p_ctx, 0, GUI_EV_TICK, c.tick);
            EXPECT_EQ(screen() == GUI_SCREEN_ERROR, c.opens)
                << "view " << c.view << " error " << c.error << " info " << c.info;
            if (c.opens) {
                EXPECT_EQ(p_ctx.return_screen, 90);
            }
        }
    });
}

}  // namespace
}  // namespace korvex
