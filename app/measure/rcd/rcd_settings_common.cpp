// rcd_settings_common.cpp - the soft keys, the way back to the test and the reset question of
// the RCD settings pages (rcd_settings_widgets.h, rcd_settings_screens.h).
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "measure/rcd/rcd_settings_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"

namespace korvex {

// Holds the four soft keys shared by the RCD settings pages, plus the helpers those pages call.
// Each key draws its caption from its own 16-byte buffer and its picture through its own holder
// slot, both static here because the descriptors keep pointers to them. The helpers return from a
// page to its test's main screen, repaint a widget by id, and open, close and test the reset
// question. The question's state lives only in info_msg and the modal mode.
static const gui_image *s_holder[4];
static char s_caption[4][16];
gui_softkey rcd_w_set_key1 = {{1, gui_widget_type::softkey, 3, 21}, s_caption[0],
                              sizeof s_caption[0], &s_holder[0], 3, 64, "Terminal_6x8"};
gui_softkey rcd_w_set_key2 = {{2, gui_widget_type::softkey, 3, 73}, s_caption[1],
                              sizeof s_caption[1], &s_holder[1], 3, 116, "Terminal_6x8"};
gui_softkey rcd_w_set_key3 = {{3, gui_widget_type::softkey, 3, 125}, s_caption[2],
                              sizeof s_caption[2], &s_holder[2], 3, 168, "Terminal_6x8"};
// The fourth key carries MEMORY_KEY as its id rather than 4.
gui_softkey rcd_w_set_key4 = {{MEMORY_KEY, gui_widget_type::softkey, 3, 177}, s_caption[3],
                              sizeof s_caption[3], &s_holder[3], 3, 165, "Terminal_6x8"};

void rcd_settings_back(gui_ctx *ctx, bool trip_time) {
    mgr_state *s = ctx->state;
    // A record with a positive label goes back to the rotary position's main screen. Screen 37's
    // opening clears the label, so normally the test screen is chosen.
    if (s->cur_record->label > 0) {
        mgr_goto_main_screen(ctx);
        return;
    }
    // The current earth-rod detection picks between the twin main screens, so the page returns to
    // the one that matches the connection.
    bool rod = s->res_volt.vpiq_noise_roddet != 0;
    if (trip_time)
        mgr_goto_screen(ctx, rod ? RCD_SCREEN_TRIP_ROD : RCD_SCREEN_TRIP);
    else
        mgr_goto_screen(ctx, rod ? RCD_SCREEN_RAMP_ROD : RCD_SCREEN_RAMP);
}

void rcd_repaint(int32_t id) { gui_repaint_widget(gui_widget_index(id)); }

void rcd_ask_reset(gui_ctx *ctx) {
    // info_msg is set before the message is shown. rcd_question_shown reads it until
    // rcd_close_question sets it back to 0.
    ctx->state->info_msg = RCD_INFO_RESET;
    gui_set_modal(ctx, GUI_MODAL_OVERLAY);
    msg_show_info(ctx);
}

void rcd_close_question(gui_ctx *ctx) {
    ctx->state->info_msg = 0;
    ctx->modal_mode = GUI_MODAL_NONE;
    gui_repaint_screen(ctx);
}

bool rcd_question_shown(const gui_ctx *ctx) { return ctx->state->info_msg == RCD_INFO_RESET; }

void rcd_show_fraction(gui_ctx *ctx, int32_t key) {
    char caption[16];
    // The caption is formatted into a local buffer, and the key gets the rcd_key_rcd picture.
    rcd_fraction_caption(ctx->state->setup_values.rcd_uf_check, caption, sizeof caption);
    gui_set_softkey(key, &rcd_key_rcd, caption);
}

}  // namespace korvex
