// mgrd_test_util.h - mgrd's start-up in the steps its tests take of it, on the whole board with
// its displays (gui_test_util.h), inside gui_run:
//
//   mgrd_open_display    the keys as descriptor 0, the LCD as descriptor 1, the graphics open;
//   mgrd_open_state      the loop context and state record zeroed and linked as mgrd's (the
//                        current test record, no log);
//   mgrd_link_r8c        the R8C stacked over ttys2 at 57600 baud as both R8C descriptors, its
//                        copy of the registers as a new mgrd starts them (the idle alarm mask,
//                        the default voltage, temperature and battery bounds);
//   mgrd_start_screens   the manager's screen table installed, the empty screen open, the
//                        backlight lit.
//
// The helpers that open descriptors assert on them: call them under ASSERT_NO_FATAL_FAILURE.
#pragma once
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

void mgrd_open_display();
void mgrd_open_state(gui_ctx *ctx, mgr_state *st);
void mgrd_link_r8c(mgr_state *st);
void mgrd_start_screens(gui_ctx *ctx);

}  // namespace korvex
