// rec_save_screen.cpp - screen 100, the label choice before a record is stored, and its save.
//
// rec_save_state: 0 after opening; 1 no free name for the record (the warning 210 comes on the
// next tick, with a beep, once); 2 the save runs on the next tick, because a free name was
// found or OK was pressed again after the warning (the record then replaces the one at the
// last index). The tick that saves leaves the screen.
#include <cstring>
#include "drivers/board/dev_board.h"
#include "gui/sbar_areas.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_state.h"
#include "storage/records/rec_labels.h"
#include "storage/records/rec_save.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_pictures.h"
#include "storage/screens/mem_screens.h"
#include "storage/setup/setup.h"
#include "ulib/strnlen.h"
#include "ulib/syscalls.h"

namespace korvex {

// Index chosen in the label list; ok_key turns 0 into label 1 and any other index n into n plus
// the type family's offset.
int32_t rec_label_choice;
uint8_t rec_save_state;

namespace {

constexpr int32_t SCREEN_SAVE = 100, SCREEN_DROP_MAIN = 128;
constexpr int32_t LABEL_LIST_ID = 107, PICTURE_ID = 130, WAIT_ID = 131;
constexpr int16_t MSG_NO_FREE_NAME = 210;

const gui_image *s_key_holder = &mem_softkey;
const gui_image *s_wait_holder;
const gui_image *s_picture_holder;
char s_caption[4][12] = {"", "", "", "Exit"};
gui_softkey s_keys[4] = {
    {{1, gui_widget_type::softkey, 2, 202}, s_caption[0], 12, &s_key_holder, 8, 207, "Terminal_6x8"},
    {{2, gui_widget_type::softkey, 81, 202}, s_caption[1], 12, &s_key_holder, 87, 207, "Terminal_6x8"},
    {{3, gui_widget_type::softkey, 160, 202}, s_caption[2], 12, &s_key_holder, 166, 207, "Terminal_6x8"},
    {{4, gui_widget_type::softkey, 239, 202}, s_caption[3], 12, &s_key_holder, 245, 207, "Terminal_6x8"}};
// Count starts at 0 and is set from rec_label_count each time the screen opens, after
// rec_open_save_screen has loaded the labels for the record's type.
gui_text_items s_items = {0, rec_label_list};
gui_text_list s_labels = {{LABEL_LIST_ID, gui_widget_type::text_list, 100, 30}, &s_items,
                          REC_LABEL_WIDTH, &rec_label_choice, "Terminal_6x8"};
gui_icon s_picture = {{PICTURE_ID, gui_widget_type::icon, 20, 30}, &s_picture_holder, 0, 0,
                      nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon s_wait = {{WAIT_ID, gui_widget_type::icon, 150, 100}, &s_wait_holder, 0, 0, nullptr,
                   0, nullptr, nullptr, 0, nullptr};

// A family offset of 0 or less means the type has no labels to choose from, so the record keeps
// label 1.
bool has_labels(int32_t type) { return rec_label_family_of(type)->offset > 0; }

void show_wait() { gui_set_icon(WAIT_ID, &mem_busy, nullptr); }

// The record's folder names and end marker, before its name is searched.
void prepare_record(gui_ctx *ctx) {
    test_record *r = mem_state(ctx)->cur_record;
    // Clears every byte from object_name_1 up to end_marker, so folder names shorter than their
    // fields and absent folders leave zeros behind.
    memset(r->object_name_1, 0, (size_t)(r->end_marker - r->object_name_1));
    mem_node *folders[3];
    // Up to three folder nodes; a null entry leaves its name field empty.
    rec_current_folders(folders);
    char *names[3] = {r->object_name_1, r->object_name_2, r->object_name_3};
    for (int i = 0; i < 3; i++)  // the fields are zero: a name keeps its end within them
        if (folders[i])
            memcpy(names[i], folders[i]->name, strnlen(folders[i]->name, REC_NAME_SIZE - 1));
    memset(r->end_marker, 0, sizeof r->end_marker);
    strcpy(r->end_marker, REC_END_MARKER);
}

void open_screen(gui_ctx *ctx) {
    mgr_state *s = mem_state(ctx);
    rec_label_choice = 0;
    rec_save_state = 0;
    s_items.count = rec_label_count;
    prepare_record(ctx);
    // Label 1 here means rec_open_save_screen found no labels for the type; any other label leaves
    // the list on screen for the user to pick and waits for OK.
    if (s->cur_record->label != 1) {
        s_wait_holder = nullptr;
        return;
    }
    gui_show_widget(LABEL_LIST_ID, 0);
    // The name search runs at once instead of on OK; its result picks state 1 (warning) or 2 (save
    // on the next tick).
    if (!rec_find_free_name(ctx)) {
        s->info_msg = MSG_NO_FREE_NAME;
        rec_save_state = 1;
    } else {
        gui_show_widget(PICTURE_ID, 0);
        rec_save_state = 2;
        // Set before the first paint so the busy icon appears without a separate gui_set_icon
        // call.
        s_wait_holder = &mem_busy;
    }
}

void ok_key(gui_ctx *ctx) {
    test_record *r = mem_state(ctx)->cur_record;
    if (has_labels(r->test_type))
        r->label = (int16_t)(rec_label_choice == 0
                                 ? 1
                                 : rec_label_choice + rec_label_family_of(r->test_type)->offset);
    if (rec_find_free_name(ctx)) {
        show_wait();
        rec_save_state = 2;
        return;
    }
    mem_state(ctx)->info_msg = MSG_NO_FREE_NAME;
    // First OK with no free name moves 0 to 1 and lets tick show the warning; OK while the warning
    // is up moves 1 to 2, closes the modal and shows the busy picture so the save goes ahead.
    if (++rec_save_state >= 2) {
        rec_save_state = 2;
        ctx->modal_mode = GUI_MODAL_NONE;
        show_wait();
        gui_show_widget(PICTURE_ID, 0);
        gui_repaint_screen(ctx);
    }
}

void beep(gui_ctx *ctx) {
    // No board device open: the warning is shown without sound.
    if (ctx->board_fd < 0)
        return;
    // Frequency, duration and click level, in the order the BOARD_BEEP ioctl reads them.
    uint32_t b[3] = {ctx->alarm_hz, ctx->alarm_ms, ctx->click_level};
    ioctl(ctx->board_fd, (int)BOARD_BEEP, b);
}

void tick(gui_ctx *ctx) {
    mgr_state *s = mem_state(ctx);
    // Waits while any modal is open, so the warning is not stacked on top of another message.
    if (rec_save_state == 1 && ctx->modal_mode == GUI_MODAL_NONE) {
        beep(ctx);
        mem_show_message(ctx, MSG_NO_FREE_NAME);
        return;
    }
    if (rec_save_state != 2)
        return;
    // Cleared before saving so a later tick cannot run the same save a second time.
    rec_save_state = 0;
    const rec_type_screen_row *row = rec_type_screens(ctx);
    // rec_save opens a screen when it refuses; a changed open count is how that is detected here.
    uint32_t openings = gui_open_count;
    rec_save(ctx);
    if (gui_open_count != openings)
        return;  // refused, memory full: the label screen is back and tries again
    if (!row)
        return;
    // Drop-main types go to their view screen instead, with the label reset to 0.
    if (row->main_screen == SCREEN_DROP_MAIN) {
        s->cur_record->label = 0;
        gui_switch_screen(ctx, row->view_screen);
    } else {
        gui_switch_screen(ctx, row->main_screen);
    }
}

}  // namespace

gui_widget *const rec_save_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                     &s_keys[0].head,     &s_keys[1].head,
                                     &s_keys[2].head,     &s_keys[3].head,
                                     &s_labels.head,      &s_picture.head,
                                     &s_wait.head};
const uint32_t REC_SAVE_COUNT = sizeof rec_save_list / sizeof rec_save_list[0];

void rec_open_save_screen(gui_ctx *ctx) {
    mgr_state *s = mem_state(ctx);
    rec_load_labels(s->cur_record->test_type, s->setup_values.language);
    if (!has_labels(s->cur_record->test_type))
        s->cur_record->label = 1;
    gui_open_screen(ctx, SCREEN_SAVE);
}

int rec_save_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    if (code == GUI_OPEN)
        open_screen(ctx);
    else if (flags & GUI_EV_TICK)
        tick(ctx);
    else if (code == GUI_KEY_OK)
        ok_key(ctx);
    else if (code == GUI_KEY_SOFT1 + 3)
        mgr_enter_memory(ctx, 0);
    else if ((flags & GUI_EV_FD) && mem_state(ctx)->mem_fd >= 0 &&
             (ctx->working >> mem_state(ctx)->mem_fd & 1))
        mgr_msr_step(ctx);
    return 0;
}

}  // namespace korvex
