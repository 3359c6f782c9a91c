// msg_pages.h - message pages, the error page (screen 2) and the help pages (screen 1).
//
// Every message is a bitmap of the language folder, drawn centred in the message box over the
// current screen. Two words of mgr_state carry the pending messages: error_msg (errors and
// warnings, shown with the alarm sound) and info_msg (information, silent). The error page
// picks a bitmap for the highest set bit of the error or warning word in a folder of the
// measurement family of its return screen. The help page shows full-screen pictures chosen by
// the screen it was opened from, paged with the arrows.
//
// Paths are built in msg_folder_path with bounded appends: a path that does not fit is cut
// and so names no file, which shows the fallback picture. All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_loop.h"
#include "gui/gui_widget.h"
#include "mgr/mgr_state.h"

namespace korvex {

// msg_code ranges: 1-39 "r/", 41-99 "p/", 101-299 "m/" (errors and warnings, error_msg);
// 201-210 "m/" (information, info_msg).
constexpr int16_t MSG_OVER_TEMPERATURE = 3, MSG_LOW_BATTERY = 4, MSG_NO_BATTERY_MONITOR = 9,
                  MSG_R8C_ALARM_1 = 60, MSG_R8C_ALARM_8 = 61, MSG_MEMORY_FULL = 206;

// The message box: bitmaps are drawn centred in it.
constexpr int MSG_BOX_X = 48, MSG_BOX_Y = 24, MSG_BOX_WIDTH = 272, MSG_BOX_HEIGHT = 192;

// The path of the bitmap on screen; the memory screens also build record paths in it.
constexpr int MSG_PATH_SIZE = 160;
extern char msg_folder_path[MSG_PATH_SIZE];
// The error page's picture index (0-31 error bits 31-0, 32-63 warning bits 31-0, 64 none)
// plus the offset of its folder.
extern int32_t errpage_index;

// The language folder of a setup language into out (size bytes, at least 24):
// "/mnt/share/locale/l1/" to "l5/" for 1 to 5, "/mnt/share/locale/usr/" for 6, "l2/" for any
// other. Returns out.
char *msg_language_folder(int32_t language, char *out, int size);
// Appends text to the path in out (size bytes), cut to fit and always terminated.
void msg_path_append(char *out, int size, const char *text);

// Builds the pending message's path in msg_folder_path: 0 when there is none (the path is
// left as it was), else the code. info_only: information messages only.
int16_t msg_bitmap_path(gui_ctx *ctx, int info_only);
// The displayed number of a message code; -1 when the code has no entry.
int32_t msg_display_number(int32_t code);
// Shows the pending message (error or warning first, with the alarm sound): 1, or 0 when
// there is none.
int msg_show_pending(gui_ctx *ctx);
// Shows the pending information message silently: 1, or 0 when there is none.
int msg_show_info(gui_ctx *ctx);
// The fallback pictures "/mnt/share/locale/fnotfound.bmp" and "iefnfound.bmp" in the message
// box; both log the missing path first.
void msg_show_file_not_found(mgr_state *s);
void msg_show_ie_not_found(mgr_state *s);
// With debug output on: "\r\nError file :", msg_folder_path and "\r\n" to the debug log.
void msg_log_missing_file(mgr_state *s);
// LCD_REFRESH on descriptor 1.
void msg_refresh_lcd();
// Stores the displayed number of the current record's message in the record (no entry: the
// field is left alone).
void msg_store_display_number(gui_ctx *ctx);
// Turns the current (unstored) record into an error record and closes the error page.
void msg_copy_error_to_record(gui_ctx *ctx);
// Screen 2's widgets: the two status areas and soft key 4, the memory key, left of the box.
constexpr uint32_t MSG_ERROR_COUNT = 3;
extern gui_widget *const msg_error_list[MSG_ERROR_COUNT];
// Screen 2's handler.
int msg_error_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                     uint32_t count);

// The help page: current page (0-based), pages of the set, the current page's file name.
extern int32_t help_page;
extern int32_t help_page_count;
extern const char *help_name;
// The help page's image record.
extern gui_image help_image;
// Draws the help page help_page of the return screen's set and refreshes the LCD.
void msg_help_bitmap(gui_ctx *ctx);
// Screen 1 has the two status areas only (gui_empty_list). Its handler:
int msg_help_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                    uint32_t count);

}  // namespace korvex
