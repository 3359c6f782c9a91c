// rcd_ramp_widgets.h - the widget descriptors every ramp screen lists: the four soft keys, the
// page arrows and the debug text (defined with the main screens, rcd_ramp_main.cpp).
#pragma once
#include "gui/gui_widget.h"

namespace korvex {

extern gui_softkey rcd_w_key1, rcd_w_key4, rcd_w_key3_limits;
extern gui_softkey_image rcd_w_key2, rcd_w_key3;
extern gui_bitmap rcd_w_arrows;
extern gui_label rcd_w_debug;

}  // namespace korvex
