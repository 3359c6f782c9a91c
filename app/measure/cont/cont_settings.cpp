// cont_settings.cpp - the settings pages of the continuity position: the test current (4), the
// settings menu (6), repeat (7) and the polarity of the 200 mA test (8).
//
// The pages change mgr_state only, except the polarity, which goes into the setup record at
// once. The choice list (widget 107) holds its index in cont_choice; the toolkit moves it on
// up and down before the handler is called.
#include "measure/cont/cont.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"
#include "mgr/sbar.h"
#include "storage/setup/setup.h"

namespace korvex {

// Index of the choice list shared by every settings page: open_choice sets it when a page opens,
// the toolkit moves it with up and down, and each OK handler reads it back. The limit page's
// enable list is bound to it too.
int32_t cont_choice;

namespace {

// Each page calls this before its own switch. A GUI_NO_KEY event that measure_mem_event accepts
// runs one mgr_msr_step and counts as handled, so the page's handler returns 0 without looking at
// the code.
bool data_event(gui_ctx *ctx, int32_t code, uint32_t flags) {
    if (code == GUI_NO_KEY && measure_mem_event(ctx, flags)) {
        mgr_msr_step(ctx);
        return true;
    }
    return false;
}

// Sets the list's starting row and shows the recall memory key.
void open_choice(gui_ctx *ctx, int32_t choice) {
    cont_choice = choice;
    mgr_show_memory_key(ctx->state, MEMORY_KEY_RECALL);
}

}  // namespace

int cont_current_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    if (data_event(ctx, code, flags))
        return 0;
    switch (code) {
    case GUI_OPEN: {
        uint16_t c = s->prm_cont.iv_curent;
        // Maps the stored current to a row of current_texts ("k~", "12 mA", "200 mA"): 12 mA gives
        // 1, 200 mA gives 2, and any other value, ohm included, gives 0.
        open_choice(ctx, c == CONT_MODE_12MA ? 1 : c == CONT_MODE_200MA ? 2 : 0);
        return 0;
    }
    case GUI_KEY_OK: {
        static const uint16_t modes[] = {CONT_MODE_OHM, CONT_MODE_12MA, CONT_MODE_200MA};
        // Same order as the rows. An index outside 0 to 2 falls back to the ohm mode, so the array
        // read stays in bounds.
        s->prm_cont.iv_curent = modes[cont_choice >= 0 && cont_choice < 3 ? cont_choice : 0];
        // Choosing 200 mA loads the polarity from the setup record into mgr_state before the main
        // screen shows.
        if (s->prm_cont.iv_curent == CONT_MODE_200MA)
            setup_get_cont_polarity(s);
        mgr_goto_main_screen(ctx);
        // The title and alarm parts of the status bar are marked for redraw, since both can change
        // with the current.
        sbar_invalidate_title();
        sbar_invalidate_alarm();
        return 0;
    }
    // The fourth soft key leaves without storing, so cont_choice is dropped.
    case GUI_KEY_SOFT1 + 3: mgr_goto_main_screen(ctx); return 0;
    default: return 0;
    }
}

int cont_menu_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    if (data_event(ctx, code, flags))
        return 0;
    bool c200 = s->prm_cont.iv_curent == CONT_MODE_200MA;
    switch (code) {
    case GUI_OPEN: {
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        gui_set_softkey(1, s->prm_cont.iv_repeat ? &cont_key_repeat_on : &cont_key_repeat_off, "");
        // The alarm key reads bit 1 (value 2) of limit_enable in ohm mode and bit 0 (value 1) in
        // the current modes. For example, limit_enable 2 with 12 mA shows the alarm-off key.
        bool alarm = s->prm_cont.iv_curent == CONT_MODE_OHM ? (s->limit_enable & 2) : (s->limit_enable & 1);
        gui_set_softkey(3, alarm ? &cont_key_alarm_on : &cont_key_alarm_off, "");
        uint8_t p = s->prm_cont.iv_polar;
        // The polarity key is blank outside 200 mA. Otherwise iv_polar 2 picks entry 0 (+/-), 1
        // picks entry 1 (+) and any other value picks entry 2 (-).
        gui_set_softkey(2, !c200 ? &cont_key_blank : &cont_key_polarity[p == 2 ? 0 : p == 1 ? 1 : 2], "");
        return 0;
    }
    case GUI_KEY_SOFT1: mgr_goto_screen(ctx, CONT_SCREEN_REPEAT); return 0;
    case GUI_KEY_SOFT1 + 1:
        // The polarity page opens only at 200 mA; at other currents the key does nothing.
        if (c200)
            mgr_goto_screen(ctx, CONT_SCREEN_POLARITY);
        return 0;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, CONT_SCREEN_LIMIT); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_goto_main_screen(ctx); return 0;
    default: return 0;
    }
}

int cont_repeat_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    if (data_event(ctx, code, flags))
        return 0;
    switch (code) {
    // iv_repeat 0 opens on row 1 ("off"); any non-zero value opens on row 0 ("on").
    case GUI_OPEN: open_choice(ctx, s->prm_cont.iv_repeat == 0 ? 1 : 0); return 0;
    case GUI_KEY_OK: {
        // Row 1 stores 0 and any other index stores 2. The value is written to prm_ohm as well, so
        // both positions hold the same repeat after OK.
        uint16_t repeat = cont_choice == 1 ? 0 : 2;
        s->prm_cont.iv_repeat = s->prm_ohm.iv_repeat = repeat;
        mgr_goto_screen(ctx, CONT_SCREEN_MENU);
        return 0;
    }
    case GUI_KEY_SOFT1 + 3: mgr_goto_screen(ctx, CONT_SCREEN_MENU); return 0;
    default: return 0;
    }
}

int cont_polarity_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    if (data_event(ctx, code, flags))
        return 0;
    switch (code) {
    case GUI_OPEN: {
        // Reads the stored polarity into mgr_state first, so the list starts at the saved value.
        setup_get_cont_polarity(s);
        uint8_t p = s->prm_cont.iv_polar;
        // 1 gives row 1 (+), 2 gives row 0 (+/-), any other value gives row 2 (-).
        open_choice(ctx, p == 1 ? 1 : p == 2 ? 0 : 2);
        return 0;
    }
    case GUI_KEY_OK: {
        // The inverse of the mapping on open. An out-of-range index stores 2 (+/-), and
        // setup_put_cont_polarity writes the setup record at once.
        static const uint8_t polar[] = {2, 1, 0};
        s->prm_cont.iv_polar = polar[cont_choice >= 0 && cont_choice < 3 ? cont_choice : 0];
        setup_put_cont_polarity(s);
        mgr_goto_screen(ctx, CONT_SCREEN_MENU);
        return 0;
    }
    case GUI_KEY_SOFT1 + 3: mgr_goto_screen(ctx, CONT_SCREEN_MENU); return 0;
    default: return 0;
    }
}

}  // namespace korvex
