// msg_error_page.cpp - the error page, screen 2: the bitmap of the highest error or warning bit
// in the folder of the return screen's family, its explanation on HELP, storing the error as a
// record, and the remote probe's button as an acknowledgement on the insulation screens.
//
// The families open it as a pop-up in modal mode 2; it returns to the screen that opened it.
#include <cstring>
#include "gui/gui_screen.h"
#include "gui/sbar_areas.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_start.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"

namespace korvex {

// Written only when errpage_open draws a bit picture. When a pending message is shown instead, it
// keeps the value of an earlier opening, and the store checks still read it.
int32_t errpage_index;

static const gui_image *s_memory_key_holder;
static char s_memory_key_caption[8];
// The caption buffer and image holder belong to this key. errpage_open and errpage_leave switch it
// through the MEMORY_KEY id.
static gui_softkey s_memory_key = {{MEMORY_KEY, gui_widget_type::softkey, 3, 174},
                                   s_memory_key_caption, sizeof s_memory_key_caption,
                                   &s_memory_key_holder, 3, 162, "Terminal_6x8"};
gui_widget *const msg_error_list[MSG_ERROR_COUNT] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                                     &s_memory_key.head};

// The folder of the return screen's family and the offset of its picture index.
struct errpage_folder {
    const char *folder;
    int32_t offset;
};

// Every listed family adds 64, which lifts its index above the 15 and 44-47 tested by
// errpage_offers_store. So only return screens reaching the default case can offer storing.
static errpage_folder errpage_folder_of(int32_t screen) {
    switch (screen) {
    case 10: return {"c/", 64};
    case 14: return {"M/", 64};
    case 19: return {"e/", 64};
    case 28: case 29: case 30: case 31: case 36: case 104: return {"l/", 64};
    case 42: case 49: case 86: case 101: return {"d/", 64};
    case 5: case 17: case 23: return {"v/", 64};
    default: return {"v/", 0};
    }
}

// Indexes whose page offers storing the result: error bit 16 and warning bits 19 to 16 of the
// pre-test checks.
static bool errpage_offers_store(int32_t index) {
    // Index 15 is error bit 16 (31 - 16), and 44-47 are warning bits 19-16 (63 - bit), both with
    // offset 0.
    return index == 15 || (index >= 44 && index <= 47);
}

// Scans from bit 31 down, so the first hit is the most significant set bit. A zero word gives -1.
static int highest_bit(uint32_t word) {
    for (int bit = 31; bit >= 0; bit--)
        if (word & (1u << bit))
            return bit;
    return -1;
}

// Appends "error/NN.bmp", "warn/NN.bmp" or "msg/31.bmp" to msg_folder_path; the picture's
// index (0-31 error bits 31-0, 32-63 warning bits 31-0, 64 none).
static int32_t errpage_append_bitmap(uint32_t error, uint32_t warning) {
    char name[16];
    int bit = highest_bit(error);
    int32_t index;
    // Errors outrank warnings: the warning word is searched only when no error bit is set.
    // Example: error 0 with warning 0x00010000 gives bit 16, "warn/16.bmp" and index 32 + 31 - 16
    // = 47.
    if (bit >= 0) {
        snprintf(name, sizeof name, "error/%02d.bmp", bit);
        index = 31 - bit;
    } else if ((bit = highest_bit(warning)) >= 0) {
        snprintf(name, sizeof name, "warn/%02d.bmp", bit);
        index = 32 + 31 - bit;
    } else {
        snprintf(name, sizeof name, "msg/31.bmp");
        index = 64;
    }
    msg_path_append(msg_folder_path, MSG_PATH_SIZE, name);
    return index;
}

static void errpage_open(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->screen_settled = 0;
    s->screen_events = 0;
    // When a pending message is shown, no bit picture is drawn, and the memory key and
    // errpage_index are left as they were.
    if (!msg_show_pending(ctx)) {
        const test_record *r = s->cur_record;
        bool stored = r->label > 0;
        errpage_folder f = errpage_folder_of(ctx->return_screen);
        msg_language_folder(s->setup_values.language, msg_folder_path, MSG_PATH_SIZE);
        msg_path_append(msg_folder_path, MSG_PATH_SIZE, f.folder);
        // A stored record shows the words saved with it; an unstored one shows the live
        // measurement words.
        uint32_t error = stored ? (uint32_t)r->error_word : s->msr_error;
        uint32_t warning = stored ? (uint32_t)r->warning_word : s->msr_warning;
        errpage_index = errpage_append_bitmap(error, warning) + f.offset;
        if (errpage_offers_store(errpage_index))
            mgr_show_memory_key(s, MEMORY_KEY_STORE);
        else
            gui_show_widget(MEMORY_KEY, 0);
        // A failed draw shows the fallback picture in the box, but errpage_index still names the
        // bit.
        if (mgr_draw_bmp_centered(msg_folder_path, MSG_BOX_X, MSG_BOX_Y, MSG_BOX_WIDTH,
                                  MSG_BOX_HEIGHT) < 0)
            msg_show_ie_not_found(s);
        msg_refresh_lcd();
    }
    // Reset on each opening, so the debug TEST shortcut needs a fresh press (counted at count 0)
    // on this page before it acts.
    s->page_value = -1;
}

void msg_copy_error_to_record(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    // A stored record is never overwritten.
    if (r->label > 0)
        return;
    // Goes on when the page offers storing, or when error_msg is below 100 and not 40. For
    // example, error_msg 0 or 60 proceeds on any page, and 150 only on a store page.
    if (!errpage_offers_store(errpage_index) && !(s->error_msg != 40 && s->error_msg < 100))
        return;
    // A nonzero prm_loop.iv_current picks the second test type for return screens 21 and 20.
    // Return screens not listed keep the record's test_type.
    int16_t high = s->prm_loop.iv_current != 0;
    switch (ctx->return_screen) {
    case 21: r->test_type = high ? 6 : 5; break;
    case 20: r->test_type = high ? 8 : 7; break;
    case 32: r->test_type = 10; break;
    case 37: r->test_type = 11; break;
    case 44: r->test_type = 16; break;
    case 83: r->test_type = 15; break;
    default: break;
    }
    // Results are cleared so the record holds only the error data copied below.
    memset(r->results, 0, sizeof r->results);
    r->error_word = (int32_t)s->msr_error;
    r->warning_word = (int32_t)s->msr_warning;
    r->info_message = s->info_msg;
    r->error_message = s->error_msg;
    static_assert(sizeof r->voltages == sizeof s->res_volt, "the voltage copy");
    memcpy(&r->voltages, &s->res_volt, sizeof r->voltages);
    // label is set after gui_return. The value -1 is not above 0, so a second call still passes
    // the label check.
    gui_return(ctx);
    r->label = -1;
}

// The record view of each return screen, for the debug shortcut of OK.
static int32_t errpage_record_view(int32_t screen) {
    // Maps each family's screens to one record view; screens not listed go to 84.
    switch (screen) {
    case 11: case 14: return 98;
    case 15: case 19: return 111;
    case 20: case 30: case 31: case 104: return 119;
    case 21: case 28: case 29: return 114;
    case 32: case 36: return 120;
    case 37: case 42: return 88;
    case 44: case 49: return 93;
    case 51: case 52: return 96;
    case 53: case 54: return 124;
    case 55: case 58: return 108;
    case 59: case 61: case 78: return 59;
    case 80: return 122;
    case 83: case 86: return 105;
    case 128: case 129: case 130: return 133;
    default: return 84;
    }
}

static void errpage_leave(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // The R8C is put idle before leaving, a stored record gets the recall key back, and the start
    // flag is written only after gui_return.
    mgr_r8c_idle_mode(ctx);
    if (s->cur_record->label > 0)
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    gui_return(ctx);
    mgr_r8c_write_flg_start(ctx);
    s->restart_monitor = 1;
}

// HELP: the page's picture (".bmp") and its explanation (".bmh") in turn.
static void errpage_toggle_help(gui_ctx *ctx) {
    // Swaps the last letter of the path, turning ".bmp" into ".bmh" and back. A path ending in any
    // other letter is redrawn unchanged.
    size_t n = strlen(msg_folder_path);
    if (n == 0)
        return;
    char &last = msg_folder_path[n - 1];
    if (last == 'p')
        last = 'h';
    else if (last == 'h')
        last = 'p';
    if (mgr_draw_bmp_centered(msg_folder_path, MSG_BOX_X, MSG_BOX_Y, MSG_BOX_WIDTH,
                              MSG_BOX_HEIGHT) < 0)
        msg_show_file_not_found(ctx->state);
    msg_refresh_lcd();
}

static bool is_insulation_screen(int32_t screen) {
    return screen == 11 || screen == 14 || screen == 98 || screen == 99;
}

// The remote probe's button on a fresh R8C read: a press (2) acknowledges the page and returns
// to the insulation main screen.
static void errpage_remote_button(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    uint8_t b = s->r8c_regs[R8C_MSR_INFO_REMOTE];
    // A press counts only from state 0 or 2. After a press the state stays 1 until a release (1)
    // moves it to 2, so a held button acknowledges once. Trace: state 0 with b 2 leaves the page.
    // On the next page, b 2 in state 1 does nothing, b 1 gives state 2, and b 2 again leaves.
    if (s->remote_button_state == 1 && b == 1) {
        s->remote_button_state = 2;
    } else if ((s->remote_button_state == 0 || s->remote_button_state == 2) && b == 2) {
        s->remote_button_state = 1;
        // The return screen is forced to 11, whichever insulation screen opened the page.
        ctx->return_screen = 11;
        errpage_leave(ctx);
        return;
    }
    // Values 0 and 3 reset the state to 0, so the next 2 counts as a press.
    if (b == 0 || b == 3)
        s->remote_button_state = 0;
}

static void errpage_descriptor_event(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // The measurement sequence advances on every watched descriptor event, not only on insulation
    // screens.
    mgr_msr_step(ctx);
    if (is_insulation_screen(ctx->return_screen) && (s->data_fresh & FRESH_R8C)) {
        // The flag is cleared so each R8C read is handled once.
        s->data_fresh &= (uint16_t)~FRESH_R8C;
        errpage_remote_button(ctx);
    }
}

int msg_error_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    bool stored = s->cur_record->label > 0;
    switch (code) {
    case GUI_OPEN:
        errpage_open(ctx);
        break;
    case GUI_KEY_SOFT1 + MEMORY_KEY - 1:
        // For a stored record the key does nothing here.
        if (!stored) {
            msg_copy_error_to_record(ctx);
            mgr_enter_memory(ctx, 1);
        }
        break;
    case GUI_KEY_OK:
        if (!stored && s->setup_values.debug) {
            // Read before the copy, because msg_copy_error_to_record may call gui_return.
            int32_t back = ctx->return_screen;
            msg_copy_error_to_record(ctx);
            // After a copy this is the value just stored. When the copy returned early, it is the
            // record's earlier error.
            s->error_msg = s->cur_record->error_message;
            mgr_goto_screen(ctx, errpage_record_view(back));
            s->popup_block = 1;
            break;
        }
        errpage_leave(ctx);
        break;
    case GUI_KEY_UP: case GUI_KEY_DOWN: case GUI_KEY_LEFT: case GUI_KEY_RIGHT:
        errpage_leave(ctx);
        break;
    case GUI_KEY_HELP:
        errpage_toggle_help(ctx);
        break;
    case GUI_KEY_TEST_PRESSED:
        // Only the first report of a press (count 0) is counted, so a held TEST raises page_value
        // once.
        if (count == 0)
            s->page_value++;
        break;
    case GUI_KEY_TEST:
        if (s->setup_values.debug && s->page_value >= 0)
            mgr_goto_main_screen(ctx);
        break;
    default:
        // Only events on mem_fd that are within the watch range and set in ctx->working go on. The
        // range check keeps the shift defined.
        if (flags == GUI_EV_FD && s->mem_fd >= 0 && s->mem_fd < GUI_WATCH_MAX &&
            (ctx->working >> s->mem_fd & 1))
            errpage_descriptor_event(ctx);
        break;
    }
    return 0;
}

}  // namespace korvex
