// harm_table.cpp - the harmonics table page (78): eight lines a page, the THD and the RMS
// value then harmonics 1 to 6 on page 0, harmonics 7 to 46 on pages 1 to 5 and 44 to 50 on
// page 6, with a marker box on the selected line.
//
// The page starts the acquisition like the bar page and redraws its page from every res_fft
// block (each block also goes into the record), or shows a stored record without measuring.
// A page's first harmonic follows from the page alone, so a redraw never shifts the lines.
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/harm/harm.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"

namespace korvex {

// Fills the table page's eight text lines from the stored record or the live result, choosing by
// the record's label, and moves a marker box over them. harm_table_render writes harm_table_text,
// pushes all eight lines to widgets 120 to 127 and picks the first, middle or last page picture.
// harm_table_screen moves the marker and the page and re-renders the current page on each fresh
// FFT block, storing the block each time. harm_table keeps the page, line, marker geometry and the
// row returned by the RMS formatting, which the harmonic lines reuse. Range checks apply only to
// live data.
harm_table_state harm_table;
char harm_table_text[HARM_TABLE_LINES][HARM_TABLE_TEXT];

namespace {

// Indices above LAST_INDEX (49) print as empty lines. Each marker move changes marker_y by
// LINE_PITCH.
constexpr int32_t LAST_PAGE = 6, LAST_INDEX = 49, LINE_PITCH = 20, MARKER_X = 79, MARKER_Y = 34,
                  MARKER_HEIGHT = 17, CHAR_WIDTH = 12;
constexpr int32_t VOLT_FIRST = 5, VOLT_LAST = 7, AMP_FIRST = 3;
constexpr float SMALL = 0.001f;

// The index of the first harmonic of a page (page 0: after the THD and RMS lines).
int32_t page_start(int32_t page) {
    // Example: page 3 starts at index 6 + 16 = 22, showing H23 to H30. Page 5 shows H39 to H46,
    // and page 6 starts at 43, showing H44 to H50 and then one empty line.
    if (page <= 0)
        return 0;
    if (page >= LAST_PAGE)
        return 43;
    return 6 + 8 * (page - 1);
}

struct source {
    res_fft r;
    bool current;
    bool stored;
    uint8_t clamp_kind;
};

// stored uses the same label > 0 rule as harm_stored. A stored record also supplies its own type
// and clamp register.
source table_source(const mgr_state *s) {
    source src;
    const test_record *rec = s->cur_record;
    src.stored = rec->label > 0;
    if (src.stored) {
        memcpy(&src.r, rec->results, sizeof src.r);
        src.current = rec->test_type != HARM_TYPE_VOLTAGE;
        src.clamp_kind = rec->r8c_registers[R8C_MSR_INFO_CLAMP];
    } else {
        memcpy(&src.r, s->result, sizeof src.r);
        src.current = s->harm_kind == HARM_KIND_CURRENT;
        src.clamp_kind = s->r8c_regs[R8C_MSR_INFO_CLAMP];
    }
    return src;
}

// The RMS line is formatted first and saves its returned row into rms_row. Each harmonic line
// passes that row back in, so page 0 must be rendered before the saved row applies.
void value_text(char *out, int size, const source &src, float v, bool rms) {
    char text[FMT_TEXT_SIZE], unit[FMT_TEXT_SIZE];
    if (!src.current) {
        int32_t row = fmt_volts(text, unit, v, VOLT_FIRST, rms ? 0 : harm_table.rms_row, VOLT_LAST, 0);
        if (rms)
            harm_table.rms_row = row;
    } else {
        int32_t row = fmt_amps(text, unit, v, rms ? AMP_FIRST : harm_table.rms_row, 0);
        if (rms)
            harm_table.rms_row = row;
    }
    snprintf(out, (size_t)size, "%s %s", text, unit);
}

void set_line(int32_t line) { gui_set_text(HARM_TABLE_LINE + line, harm_table_text[line]); }

// Example: a line of 20 characters gives a width of 12 x 20 + 1 = 241.
void marker_width() {
    harm_table.marker_width =
        CHAR_WIDTH * (int32_t)strlen(harm_table_text[harm_table.line]) + 1;
}

// Unlike the bar page, a wrong clamp (-1) is treated like a valid block here: the message is
// cleared and the page stays. A new non-zero code opens the overlay and the pending message only
// when it differs from the current one.
void range_checks(gui_ctx *ctx, const source &src) {
    mgr_state *s = ctx->state;
    if (s->page_value != 0) {
        s->page_value--;
        return;
    }
    int16_t code = harm_range_code(src.r, src.current, src.clamp_kind);
    if (code <= 0) {
        s->error_msg = 0;
        gui_set_modal(ctx, GUI_MODAL_NONE);
        return;
    }
    if (s->error_msg != code) {
        s->error_msg = code;
        gui_set_modal(ctx, GUI_MODAL_OVERLAY);
        msg_show_pending(ctx);
    }
}

}  // namespace

void harm_table_render(gui_ctx *ctx, int32_t page) {
    mgr_state *s = ctx->state;
    source src = table_source(s);
    uint32_t largest = harm_largest(src.r);
    int32_t line = 0;
    harm_table.next = page_start(page);
    if (page == 0) {
        gui_show_widget(HARM_TABLE_LAST, 0);
        gui_show_widget(HARM_TABLE_MIDDLE, 0);
        gui_show_widget(HARM_TABLE_FIRST, 1);
        if (s->harm_thd_ref == 0)
            snprintf(harm_table_text[0], HARM_TABLE_TEXT, "  THD_F: %5.1f %%  ",
                     (double)(100.0f * src.r.thd_r));
        else
            snprintf(harm_table_text[0], HARM_TABLE_TEXT, "  THD_R: %5.1f %%  ",
                     (double)(100.0f * src.r.thd_f));
        float rms = src.r.rms_val;
        if (rms > -SMALL && rms < SMALL)
            rms = 0;
        char value[HARM_TABLE_TEXT];
        value_text(value, sizeof value, src, rms, true);
        snprintf(harm_table_text[1], HARM_TABLE_TEXT, "%s%s",
                 src.current ? "  I_RMS:" : "  U_RMS:", value);
        line = 2;
    } else {
        gui_show_widget(HARM_TABLE_LAST, 0);
        gui_show_widget(HARM_TABLE_FIRST, 0);
        gui_show_widget(HARM_TABLE_MIDDLE, 1);
    }
    for (; line < HARM_TABLE_LINES; line++) {
        int32_t k = harm_table.next;
        // Past index 49 the line is blanked and the last-page picture replaces the others. On page
        // 6 this happens on the eighth line.
        if (k > LAST_INDEX) {
            harm_table_text[line][0] = 0;
            gui_show_widget(HARM_TABLE_LAST, 1);
            gui_show_widget(HARM_TABLE_FIRST, 0);
            gui_show_widget(HARM_TABLE_MIDDLE, 0);
            continue;
        }
        char value[HARM_TABLE_TEXT];
        value_text(value, sizeof value, src, harm_amplitude(src.r, k + 1), false);
        // This is the same percentage as the bar page's percent helper, computed against this
        // block's own largest value.
        float pc = largest ? (float)src.r.h[k] * 100.0f / (float)largest : 0.0f;
        snprintf(harm_table_text[line], HARM_TABLE_TEXT, "H%02d:%s %5.1f%%", (int)k + 1, value,
                 (double)pc);
        harm_table.next = k + 1;
    }
    for (int32_t i = 0; i < HARM_TABLE_LINES; i++)
        set_line(i);
    marker_width();
    if (!src.stored)
        range_checks(ctx, src);
    harm_table.rendered = page;
}

// Lines outside 0 to 7 are ignored.
void harm_table_line(int32_t line) {
    if (line >= 0 && line < HARM_TABLE_LINES)
        set_line(line);
}

namespace {

// again means the page is reopened from itself with a stored measurement while the monitor has
// just started. In that case, and for a stored record, page 0 is shown without measuring.
// Otherwise the acquisition starts and the lines stay empty until the first block. The skip
// counter is armed either way.
void open_table(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    gui_set_modal(ctx, GUI_MODAL_NONE);
    mgr_show_debug_widget(ctx);
    bool again = ctx->return_screen == HARM_SCREEN_TABLE && s->msr_done != 0 &&
                 s->seq_state == seq::monitor_started;
    memset(harm_table_text, 0, sizeof harm_table_text);
    for (int32_t i = 0; i < HARM_TABLE_LINES; i++)
        set_line(i);
    gui_show_widget(HARM_TABLE_LAST, 0);
    gui_show_widget(HARM_TABLE_FIRST, 0);
    gui_show_widget(HARM_TABLE_MIDDLE, 0);
    harm_table.marker_on = 0;
    harm_table.marker_x = MARKER_X;
    harm_table.marker_y = MARKER_Y;
    harm_table.marker_width = 0;
    harm_table.marker_height = MARKER_HEIGHT;
    harm_table.line = 0;
    harm_table.page = 0;
    harm_table.rendered = -1;
    s->page_value = HARM_CHECK_SKIPS;
    if (again || harm_stored(s)) {
        harm_keys(s, true);
        harm_table_render(ctx, 0);
    } else {
        harm_start(ctx);
        s->msr_done = 0;
    }
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
}

// The marker is hidden and the old line redrawn before the position moves. show_marker then draws
// it on the new line.
void move_marker(int32_t step) {
    gui_set_marker(HARM_TABLE_MARKER, 0);
    harm_table_line(harm_table.line);
    harm_table.marker_y += LINE_PITCH * step;
    harm_table.line += step;
}

void show_marker() {
    marker_width();
    gui_set_marker(HARM_TABLE_MARKER, 1);
    harm_table_line(harm_table.line);
}

void new_page(gui_ctx *ctx, int32_t page) {
    harm_table.line = 0;
    harm_table.marker_y = MARKER_Y;
    harm_table.page = page;
    harm_table_render(ctx, page);
    gui_repaint_screen(ctx);
}

}  // namespace

int harm_table_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    bool stored = harm_stored(s);
    switch (code) {
    case GUI_OPEN: open_table(ctx); return 0;
    case GUI_KEY_UP:
        if (harm_table.line > 0)
            move_marker(-1);
        show_marker();
        return 0;
    case GUI_KEY_DOWN:
        if (harm_table.line <= (harm_table.page == LAST_PAGE ? 5 : 6))
            move_marker(1);
        show_marker();
        return 0;
    // On page 0 the left key renders page 0 again.
    case GUI_KEY_LEFT: new_page(ctx, harm_table.page > 0 ? harm_table.page - 1 : 0); return 0;
    case GUI_KEY_RIGHT:
        if (harm_table.page == LAST_PAGE)
            show_marker();
        else
            new_page(ctx, harm_table.page + 1);
        return 0;
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2: {
        // A stored record's kind cannot change. The other choice keys stop any measurement first.
        if (code == GUI_KEY_SOFT1 && stored)
            return 0;
        static const int32_t pages[] = {HARM_SCREEN_KIND, HARM_SCREEN_SCALE, HARM_SCREEN_THD};
        harm_stop(ctx);
        mgr_goto_screen(ctx, pages[code - GUI_KEY_SOFT1]);
        return 0;
    }
    // A stored record enters memory with 1. A live one is stopped, stored and entered with 0, but
    // only once msr_done is 1.
    case GUI_KEY_SOFT1 + 3:
        if (stored) {
            mgr_enter_memory(ctx, 1);
        } else if (s->msr_done == 1) {
            s->seq_state = seq::idle;
            mgr_msr_step(ctx);
            harm_store(s);
            mgr_enter_memory(ctx, 0);
        }
        return 0;
    case GUI_KEY_OK:
        if (!stored && s->msr_done == 1 && mgr_debug_goto_screen(ctx, HARM_SCREEN_TABLE)) {
            s->seq_state = seq::start_monitor;
            mgr_msr_step(ctx);
        } else if (!mgr_debug_close_message(ctx)) {
            mgr_goto_main_screen(ctx);
        }
        return 0;
    case GUI_KEY_TEST:
        if (!stored && s->msr_done == 1 && s->setup_values.debug) {
            s->seq_state = seq::start_monitor;
            s->prm_acq.iv_function = HARM_FUNCTION_MONITOR;
            mgr_msr_step(ctx);
            mgr_goto_screen(ctx, HARM_SCREEN_TABLE);
        } else {
            mgr_goto_main_screen(ctx);
        }
        return 0;
    case GUI_KEY_HELP:
        if (s->seq_state == seq::measuring)
            return 0;
        if (s->msr_done != 0) {
            s->seq_state = seq::idle;
            mgr_msr_step(ctx);
        }
        gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
        return 0;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return 0;
    // Runs once, on the tick with count 4. A stored record with an error or warning word opens the
    // error popup, which returns to the memory tree.
    if ((flags & GUI_EV_TICK) && count == 4) {
        if (s->screen_settled == 0 && !mgr_show_record_message(ctx) && stored &&
            (r->error_word != 0 || r->warning_word != 0)) {
            gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
            ctx->return_screen = GUI_SCREEN_MEMORY_TREE;
        }
        return 0;
    }
    if (!measure_mem_event(ctx, flags))
        return 0;
    // Each fresh block outside monitoring updates harm_max, redraws the current page and is stored
    // in the record at once.
    if (s->seq_state != seq::monitoring && (s->data_fresh & FRESH_FFT)) {
        s->data_fresh &= (uint16_t)~FRESH_FFT;
        res_fft f;
        memcpy(&f, s->result, sizeof f);
        s->harm_max = harm_largest(f);
        harm_table_render(ctx, harm_table.page);
        gui_repaint_screen(ctx);
        harm_store(s);
    }
    mgr_msr_step(ctx);
    measure_debug_text(ctx);
    return 0;
}

}  // namespace korvex
