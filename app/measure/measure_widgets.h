// measure_widgets.h - the widgets every measurement family's screens carry at the same places:
// the left column of soft keys 1 to 4, the verdict icon (180) at the top right and the
// sequencing's debug text (233) at the bottom right; and the two checks their idle ticks share.
//
// Each family (and each group of screens within one that keeps keys of its own) owns its
// instances: a key one family set never shows on another family's screens, and a family's
// first screen shows blank keys until it sets them. All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "gui/gui_widget.h"
#include "gui/sbar_areas.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"

namespace korvex {

// Bytes of a soft key's caption buffer, its terminating zero included: seven characters, or
// nine on the voltage-drop screens, whose blank reference caption is that long.
constexpr int32_t MEASURE_KEY_CAPTION = 8, MEASURE_KEY_CAPTION_WIDE = 10;
constexpr int32_t MEASURE_VERDICT = 180;

// Soft keys 1-4 down the left column, 48 pixels apart, each with its picture holder and its
// caption in "Terminal_6x8" above the picture: key 1's caption starts at y 20, clear of the
// status bar (y 3 to 19). gui_set_softkey fills them by id.
struct measure_keys {
    const gui_image *holder[4];
    char caption[4][MEASURE_KEY_CAPTION_WIDE];
    gui_softkey key[4];

    constexpr explicit measure_keys(int32_t caption_size = MEASURE_KEY_CAPTION)
        : holder{}, caption{},
          key{column_key(0, caption_size), column_key(1, caption_size),
              column_key(2, caption_size), column_key(3, caption_size)} {}

private:
    constexpr gui_softkey column_key(int i, int32_t caption_size) {
        return {{i + 1, gui_widget_type::softkey, 3, 30 + 48 * i}, caption[i], caption_size,
                &holder[i], 3, 20 + 48 * i, "Terminal_6x8"};
    }
};

// The debug text (MGR_DEBUG_WIDGET) at the bottom right, in "Terminal_6x8".
struct measure_debug {
    char text[SEQ_DEBUG_TEXT_SIZE];
    gui_label label;

    constexpr measure_debug()
        : text{}, label{{MGR_DEBUG_WIDGET, gui_widget_type::label, 280, 206}, text,
                        SEQ_DEBUG_TEXT_SIZE, "Terminal_6x8", nullptr, 0} {}
};

// The verdict icon (180) at the top right, showing *holder; a family may share the holder
// with its other icon 180 (the connection picture of its main screen).
constexpr gui_icon measure_verdict_icon(const gui_image **holder) {
    return {{MEASURE_VERDICT, gui_widget_type::icon, 270, 30}, holder, 0, 0, nullptr, 0,
            nullptr, nullptr, 0, nullptr};
}

// The head of every measurement screen's list: the two status areas and the soft keys k.
#define MEASURE_HEAD(k)                                                                     \
    &sbar_area_top.head, &sbar_area_bottom.head, &(k).key[0].head, &(k).key[1].head,        \
        &(k).key[2].head, &(k).key[3].head

// True when flags carry a readable descriptor and the results memory's one (mgr_state's
// mem_fd) is among the readable ones: a measuring step is due.
bool measure_mem_event(gui_ctx *ctx, uint32_t flags);
// The sequencing's debug text into widget 233 when the debug setting is on.
void measure_debug_text(gui_ctx *ctx);

}  // namespace korvex
