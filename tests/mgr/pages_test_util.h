// pages_test_util.h - the manager's pages on the whole board with the displays (gui_test_util.h):
// pages_run(fn) runs fn with the key device as descriptor 0, the LCD as descriptor 1, the
// graphics open, and a manager state and loop context as mgrd's start-up leaves them
// (language 2, the current test record empty and live, no co-processor descriptors). Pictures
// of the language folders are written into /mnt (a RAM disk) by the test itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "gui/gui_widget.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_state.h"
#include "storage/records/test_record.h"
#include "toolkit_test_util.h"

namespace korvex {

using pages_fixture = gui_fixture;

extern mgr_state p_state;
extern gui_ctx p_ctx;

void pages_run(const pages_fixture &f, void (*fn)());

// A one-colour 8-bit BMP of w x h at path, with its folders made.
void pages_picture(const std::string &path, int w, int h, uint32_t rgb);
// The panel's colour (0xRRGGBB) at a point of the displayed frame, after a refresh.
uint32_t pages_pixel(int x, int y);
// Whether the board's output line PA27 is high.
bool pages_pa27();
// How many tones the buzzer has logged, once 1.6 s of virtual time let the last one end.
int pages_tones();

// Opens screen as from a screen without a pop-up (the modal mode cleared first).
void pages_open(int32_t screen);

// The widgets of the screen on show (its row of gui_screens), by id and type: nullptr when it
// has none. A soft key's caption and picture, a label's text and an icon's picture read
// "(no soft key)", "(no label)" or nullptr when the widget is not there.
const gui_widget *pages_widget(int32_t id, gui_widget_type type);
const gui_softkey *pages_softkey(int32_t id);
std::string pages_caption(int32_t id);
const gui_image *pages_softkey_image(int32_t id);
std::string pages_label(int32_t id);
const gui_image *pages_icon(int32_t id);
// Whether widget id of the displayed list is visible.
bool pages_shown(int32_t id);

// A healthy supply at the terminals in s: the voltage block zeroed but for 230 V L-PE and
// L-N, 0.3 V N-PE and 50 Hz, and the board at 25 degrees in the supervisor's registers.
void pages_healthy_supply(mgr_state *s);

// A field of the current record at its byte offset (offsetof the record's layout).
template <typename T> T pages_record_at(size_t offset) {
    T v;
    memcpy(&v, (const uint8_t *)p_state.cur_record + offset, sizeof v);
    return v;
}

// The loop block in mgr_state's result buffer, written and read back whole.
void pages_put_loop(const res_loop &r);
res_loop pages_loop_result();

}  // namespace korvex
