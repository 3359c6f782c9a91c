// The record views, and the pages they lead to, on the board with the displays: each shows its
// own pictures and texts whichever page of its family was shown before it. The pages of a
// family share widget descriptors, whose texts and pictures outlive a screen: a page that
// leaves one of them to what the page before set shows that page's picture or text instead.
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/cont/cont.h"
#include "measure/insul/insul.h"
#include "measure/line/drop_result.h"
#include "measure/line/drop_screens.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_screens.h"
#include "measure/power/power.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_trip.h"
#include "measure/rcd/rcd_trip_screens.h"
#include "mgr/mgr_seq.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using pages_views_test = pages_fixture;

constexpr int32_t PLUG_1 = 1 << 10, PLUG_2 = 1 << 11;
constexpr int32_t RCD_TRIP_TYPE = 11, RCD_NOTRIP_TYPE = 13;  // without earth rod

// The record a view shows: the results memory's (label 5), or the live one just measured
// (label -1); its stored voltages 230 V AC with warning bits, a mark and a message.
struct record_setup {
    int32_t type, label, warning;
    uint8_t mark;
    int16_t message;
};

void put_record(const record_setup &r) {
    test_record *rec = p_state.cur_record;
    memset(rec, 0, sizeof *rec);
    rec->test_type = r.type;
    rec->label = (int16_t)r.label;
    rec->pass_mark[0] = r.mark;
    rec->error_message = r.message;
    rec->voltages.warning = r.warning;
    rec->voltages.vmeg_rms = 230.0f;
    rec->voltages.vmeg_acdc = VOLT_CODE_AC;
    const float rx = 250e6f;  // an insulation record's resistance
    memcpy(rec->results, &rx, sizeof rx);
}

TEST_F(pages_views_test, a_page_shows_its_own_pictures_and_texts_whatever_page_came_before) {
    pages_run(*this, [] {
        pages_healthy_supply(&p_state);
        p_state.data_fresh = FRESH_R8C | FRESH_VOLT_SHOWN;
        p_state.seq_state = seq::monitoring;
        p_state.res_msrd.msr_status = 1;
        p_state.drop_option = p_state.device_option = 1;
        p_state.mem_fd = open("/mnt/mem", OPEN_WRITE | OPEN_CREATE);
        ASSERT_GE(p_state.mem_fd, 0);
        p_ctx.working = 1u << p_state.mem_fd;
        const struct {
            const char *what;
            record_setup record;
            int32_t before, view;
            bool (*shows)();
        } cases[] = {
            // first: no page of the loop lists has set their arrows yet
            {"133 the page arrows of the loop lists, after the drop pages' own",
             {DROP_TYPE, 5, 0, MARK_PASS, 0}, SCREEN_DROP_VIEW_RESULT, SCREEN_DROP_VIEW_VOLTAGES,
             [] { return pages_icon(LOOP_WIDGET_ARROWS) == &page_arrows; }},
            {"84 the record's connection picture, not 85's verdict",
             {CONT_TYPE_CONTINUITY, 5, PLUG_1, MARK_FAIL, 0}, CONT_SCREEN_VIEW_RESULT,
             CONT_SCREEN_VIEW_MAIN, [] { return pages_icon(CONT_ICON) == cont_plug_pictures[1]; }},
            {"98 the record's voltage in the large row, not 99's resistance",
             {INSUL_TYPE, 5, 0, MARK_PASS_2, 0}, INSUL_SCREEN_VIEW_RESULT, INSUL_SCREEN_VIEW_MAIN,
             [] { return pages_label(210) == " 230.0" && pages_label(216) == " V1"; }},
            {"123 the record's connection picture, not the run screen's",
             {RCD_NOTRIP_TYPE, 5, PLUG_2, MARK_PASS_2, 0}, RCD_SCREEN_TRIP_RUN, RCD_VIEW_NOTRIP,
             [] { return pages_icon(181) == rcd_plug_of(PLUG_2); }},
            {"42 its limits key, not the view's settings picture",
             {RCD_TRIP_TYPE, -1, 0, MARK_PASS_2, 0}, RCD_VIEW_TRIP, RCD_SCREEN_TRIP_RUN,
             [] { return pages_softkey_image(3) == &rcd_key_limits_off; }},
            {"134 no verdict on a reference, not 135's",
             {DROP_ZREF_TYPE, 5, 0, MARK_PASS, 0}, SCREEN_DROP_VIEW_RESULT, SCREEN_DROP_VIEW_ZREF,
             [] { return pages_icon(LOOP_WIDGET_VERDICT) == &icon_none; }},
            {"56 no warning before its first curves, not 109's",
             {POWER_TYPE_SINGLE, -1, 0, MARK_PASS, POWER_MSG_I_LOW}, POWER_SCREEN_VIEW_RESULT,
             POWER_SCREEN_WAVE, [] { return !pages_shown(POWER_WARNING); }},
        };
        for (auto &c : cases) {
            put_record(c.record);
            ASSERT_EQ(gui_switch_screen(&p_ctx, c.before), 0);
            ASSERT_EQ(gui_state.screen, c.before) << c.what;
            put_record(c.record);
            ASSERT_EQ(gui_switch_screen(&p_ctx, c.view), 0);
            ASSERT_EQ(gui_state.screen, c.view) << c.what;
            EXPECT_TRUE(c.shows()) << c.what;
        }
    });
}

}  // namespace
}  // namespace korvex
