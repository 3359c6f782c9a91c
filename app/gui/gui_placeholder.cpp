// gui_placeholder.cpp - screen 0, and the stand-in screen of every row not built yet.
#include "gui/gui_placeholder.h"
#include "gui/sbar_areas.h"
#include "ulib/format.h"

namespace korvex {

constexpr int32_t GUI_PLACEHOLDER_TEXT = 200;
// snprintf cuts the text to 39 characters; "screen 142 not available" is 24, so it fits.
static char s_text[40];
static gui_label s_label = {{GUI_PLACEHOLDER_TEXT, gui_widget_type::label, 60, 110}, s_text,
                            sizeof s_text, "Arial_6x12", nullptr, 0};

gui_widget *const gui_empty_list[GUI_EMPTY_COUNT] = {&sbar_area_top.head, &sbar_area_bottom.head};
gui_widget *const gui_placeholder_list[GUI_PLACEHOLDER_COUNT] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &s_label.head};

int gui_empty_screen(gui_ctx *, int32_t, uint8_t, uint32_t, uint32_t) { return 0; }

int gui_placeholder_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    bool popup = ctx->modal_mode != GUI_MODAL_NONE;
    switch (code) {
    case GUI_OPEN:
        snprintf(s_text, sizeof s_text, "screen %d not available", (int)gui_state.screen);
        // In keys-only mode gui_open_screen returns without painting, so the screen paints itself
        // here.
        if (ctx->modal_mode == GUI_MODAL_KEYS)
            gui_repaint_screen(ctx);  // an opening in this mode paints nothing itself
        else if (!popup)
            gui_set_modal(ctx, GUI_MODAL_NONE);
        return 0;
    case GUI_KEY_HELP:
        // When this screen is itself a pop-up, HELP goes back; otherwise it opens screen 1
        // keys-only, with this screen to return to.
        return popup ? gui_return(ctx) : gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
    case GUI_KEY_OK: return popup ? gui_return(ctx) : 0;
    default: return 0;
    }
}

}  // namespace korvex
