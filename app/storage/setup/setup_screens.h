// setup_screens.h - the screens of the setup position: the menu (62), the option pages of the
// touch-voltage limit (25), the automatic power-off (67), the backlight delay (68) and the key
// beep (69), the service readings (127), the date and time page (65), restore default (70),
// the language page (66) and the PC-link screen (116). The information and summary pages (63,
// 64) are with the memory screens (storage/screens/setup_info_screens.h).
//
// The pages change setup_values or the manager's state only; the setup record is written at
// power-off, on the PC-link screen and after a restore default. Every page goes back to the
// menu with the focus on its own icon (SETUP_FOCUS_*: steps from the first icon). Everything
// runs on mgrd's screen-loop thread.
#pragma once
#include <cstdint>
#include "gui/gui_screen.h"
#include "ulib/timelib.h"

namespace korvex {

struct mgr_state;

constexpr int32_t SETUP_SCREEN_MENU = 62, SETUP_SCREEN_PC_LINK = 116;
constexpr int32_t SETUP_LIST_ID = 107;  // the choice list of the option pages

// Focus steps from the menu's first icon to a page's icon.
constexpr uint16_t SETUP_FOCUS_DATE = 1, SETUP_FOCUS_BEEP = 2, SETUP_FOCUS_UL = 3,
                   SETUP_FOCUS_BACKLIGHT = 4, SETUP_FOCUS_AUTOOFF = 5, SETUP_FOCUS_RESTORE = 8,
                   SETUP_FOCUS_LANGUAGE = 9, SETUP_FOCUS_SERVICE = 11;

// Back to the menu with the focus steps of a page's icon.
void setup_back_to_menu(gui_ctx *ctx, uint16_t steps);

// ---------------------------------------------------------------- the PC-link screen
// The automatic power-off delay the user had when the session began: the screen stops the
// power-off for the session only.
extern int32_t setup_pclink_user_autooff;
// The end of a PC session (the PC link closed it, or the instrument is switched off during
// it): the user's own power-off delay back in setup_values, then "/etc/.setup" as the PC left
// it validated (setup_validate). Only while the PC-link screen is the return screen.
void setup_pclink_finish(gui_ctx *ctx);

// ---------------------------------------------------------------- the date and time page
// The page field of a widget index of the current screen: 1 year, 2 month, 3 day, 4 hour,
// 5 minute; 0 for the format list and any other widget.
int32_t setup_datetime_field(int index);
// Normalises the edited calendar time (mktime's carries) and refills the page's six
// two-digit texts "YY" "MM" "DD" "hh" "mm" "ss" from it.
void setup_datetime_split(tm *edit);

// ---------------------------------------------------------------- restore default
// The PC port's speed code: 115200 bit/s.
constexpr uint16_t SETUP_PC_SPEED = 4098;
// The PC serial port of the state (when open) set to 115200 bit/s in and out, 8 data bits, no
// parity, one stop bit; SETUP_PC_SPEED into setup_values.pc_speed.
void setup_pc_port_init(mgr_state *s);
// A format with one argument written to fd when it makes 1 to 79 characters; otherwise the
// text "oneParmWrite strlen crash\r\n" instead.
void oneParmWrite(int fd, const char *format, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------------------------- handlers and widget lists
int setup_menu_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int setup_ul_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int setup_autooff_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int setup_backlight_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                           uint32_t count);
int setup_beep_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int setup_service_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int setup_pclink_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int setup_datetime_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                          uint32_t count);
int setup_restore_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int setup_language_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                          uint32_t count);

// The choice word of the option pages' lists (and of the restore and language pages).
extern int32_t setup_choice;

// Screen 127: the readings into the value and unit texts, and those texts into the widgets.
void setup_service_format(gui_ctx *ctx);
void setup_service_show();

extern gui_widget *const setup_menu_list[];
extern const uint32_t SETUP_MENU_COUNT;
extern gui_widget *const setup_ul_list[], *const setup_autooff_list[],
    *const setup_backlight_list[], *const setup_beep_list[];
extern const uint32_t SETUP_OPTION_COUNT;
extern gui_widget *const setup_service_list[];
extern const uint32_t SETUP_SERVICE_COUNT;
extern gui_widget *const setup_datetime_list[];
extern const uint32_t SETUP_DATETIME_COUNT;
extern gui_widget *const setup_restore_list[], *const setup_language_list[];
extern const uint32_t SETUP_RESTORE_COUNT, SETUP_LANGUAGE_COUNT;
extern gui_widget *const setup_pclink_list[];
extern const uint32_t SETUP_PCLINK_COUNT;

}  // namespace korvex
