// pdt_page.cpp - the editing state of the device choice page (136): three columns (time,
// kind, rating) whose rating column shows its list ten ratings at a time.
#include "measure/loop/pdt_table.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"

namespace korvex {

pdt_page_state pdt_page;

namespace {

// The list follows the time and kind columns, so changing either changes the list that rows index
// into.
const pdt_list &edited_list() { return pdt_list_of(pdt_page.time, pdt_page.kind); }

}  // namespace

void pdt_build_page() {
    const pdt_list &l = edited_list();
    int32_t n = (int32_t)l.count;
    // The row is clamped into the list first, so the page and selection below stay inside it.
    pdt_page.row = pdt_clamp_row(l, pdt_page.row);
    int32_t first = pdt_page.row - pdt_page.row % PDT_PAGE_ROWS;
    // For example, 25 ratings with row 22: first is 20, 22 / 10 equals 25 / 10, so 5 items; with
    // row 12 the page holds 10 items.
    bool last_page = pdt_page.row / PDT_PAGE_ROWS == n / PDT_PAGE_ROWS;
    pdt_page.items = last_page ? n % PDT_PAGE_ROWS : PDT_PAGE_ROWS;
    for (int i = 0; i < PDT_PAGE_ROWS; i++) {
        if (i < pdt_page.items)
            snprintf(pdt_page.texts[i], sizeof pdt_page.texts[i], "%5u",
                     (unsigned)l.rows[first + i].rating);
        else
            pdt_page.texts[i][0] = 0;
    }
    pdt_page.selection = pdt_page.row % PDT_PAGE_ROWS;
}

void pdt_pick_row() {
    const pdt_list &l = edited_list();
    int32_t row = 0;
    // Takes the last row in list order whose rating does not exceed the remembered rating, or row
    // 0 when none does, carrying the rating over to a new list.
    for (int32_t i = 0; i < (int32_t)l.count; i++)
        if (l.rows[i].rating <= pdt_page.rating)
            row = i;
    pdt_page.row = row;
    pdt_page.rating = l.rows[row].rating;
}

void pdt_step(int direction) {
    // Outside the rating column (2), a step only re-picks the row for the new time or kind list.
    if (pdt_page.column != 2) {
        pdt_pick_row();
        pdt_build_page();
        return;
    }
    const pdt_list &l = edited_list();
    int32_t n = (int32_t)l.count;
    int32_t row = pdt_clamp_row(l, pdt_page.row);
    // The rating column wraps: with 25 ratings, up from row 0 goes to 24, and down from 24 goes to
    // 0.
    if (direction == PDT_UP)
        row = row == 0 ? n - 1 : row - 1;
    else
        row = row == n - 1 ? 0 : row + 1;
    pdt_page.row = row;
    pdt_build_page();  // the same page when the row stays on it
    pdt_page.rating = l.rows[row].rating;
}

void pdt_page_open(const mgr_state *s) {
    pdt_page.column = 0;
    pdt_page.time = s->setup_values.fuse_delay;
    pdt_page.kind = s->setup_values.fuse_type;
    // Stored time and kind values out of range fall back to 0.
    if (pdt_page.time < 0 || pdt_page.time >= PDT_TIMES)
        pdt_page.time = 0;
    if (pdt_page.kind < 0 || pdt_page.kind >= PDT_KINDS)
        pdt_page.kind = 0;
    pdt_page.row = s->setup_values.fuse_in;
    // fuse_in is clamped inside pdt_build_page, so the rating below is read from a row inside the
    // list.
    pdt_build_page();
    pdt_page.rating = edited_list().rows[pdt_page.row].rating;
}

void pdt_page_accept(mgr_state *s) {
    const pdt_list &l = edited_list();
    // The row is clamped again, so the stored index and the device's minimum current come from a
    // valid row.
    int32_t row = pdt_clamp_row(l, pdt_page.row);
    s->setup_values.fuse_delay = pdt_page.time;
    s->setup_values.fuse_type = pdt_page.kind;
    s->setup_values.fuse_in = row;
    test_record *r = s->cur_record;
    r->device_kind = (uint8_t)pdt_page.kind;
    r->device_time = pdt_seconds(pdt_page.time);
    r->device_current = l.rows[row].min_current;
}

}  // namespace korvex
