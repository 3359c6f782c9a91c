// rcd_settings_widgets.h - what the RCD settings pages share: their soft keys with captions
// (ids 1 to 4), the repaint of a widget by id and the reset question (defined in
// rcd_settings_common.cpp).
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "gui/gui_widget.h"

namespace korvex {

// Soft keys 1 to 4 of the settings pages: each a picture with a caption.
extern gui_softkey rcd_w_set_key1, rcd_w_set_key2, rcd_w_set_key3, rcd_w_set_key4;

// The reset question (information message 201).
constexpr int16_t RCD_INFO_RESET = 201;

// Repaints the widget of an id on the current screen (an icon list's items).
void rcd_repaint(int32_t id);
// Asks the reset question: info_msg 201, modal mode 2, the message shown.
void rcd_ask_reset(gui_ctx *ctx);
// Closes the question: info_msg 0, modal mode 0, the screen repainted.
void rcd_close_question(gui_ctx *ctx);
// Whether the reset question is up.
bool rcd_question_shown(const gui_ctx *ctx);
// The fraction caption of setup_values.rcd_uf_check on a soft key, with its picture.
void rcd_show_fraction(gui_ctx *ctx, int32_t key);

}  // namespace korvex
