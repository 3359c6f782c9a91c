// pdt_table.h - the protective-device table: for each disconnection time and device kind, the
// device ratings with the minimum fault current that disconnects them in that time; the two
// lookups of the chosen device, and page 136 on which the user chooses it.
//
// The choice lives in setup_values (fuse_delay, fuse_type, fuse_in) and may come from a setup
// file a PC wrote, so the lookups never trust it: a time or kind outside the table counts as
// 0, a row beyond its list as the list's last row (as the page itself clamps it).
#pragma once
#include <cstdint>
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int PDT_TIMES = 5;   // 0.1 s, 0.2 s, 0.4 s, 5 s, 35 ms
constexpr int PDT_KINDS = 4;   // fuse gG, circuit breakers of curves B, C, D
constexpr int PDT_PAGE_ROWS = 10;

struct pdt_row {
    uint32_t rating;       // A
    float min_current;     // A
};
struct pdt_list {
    uint32_t count;
    const pdt_row *rows;   // in increasing rating order
};

// Indexed by time x PDT_KINDS + kind.
extern const pdt_list protective_device_table[PDT_TIMES * PDT_KINDS];
// The disconnection times in seconds, by time index, as test records hold them.
extern const float pdt_time_seconds[PDT_TIMES];

// The list of a time and kind, and the row index clamped into it (outside: 0 and the last row).
const pdt_list &pdt_list_of(int32_t time, int32_t kind);
int32_t pdt_clamp_row(const pdt_list &list, int32_t row);
// The disconnection time in seconds of a time index (0 outside the table's indexes counts 0).
float pdt_seconds(int32_t time);

// The rating (A) and the minimum fault current (A) of the chosen device.
uint32_t pdt_rating(const mgr_state *s);
float pdt_min_current(const mgr_state *s);

// ---- page 136
// The page's state: the active column (0 time, 1 kind, 2 rating), the time, kind and row
// being edited, the selection within the rating page, the current rating, the rating page's
// item count and its texts.
struct pdt_page_state {
    int16_t column;
    int32_t time, kind, row;
    int32_t selection;
    uint32_t rating;
    int32_t items;
    char texts[PDT_PAGE_ROWS][8];
};
extern pdt_page_state pdt_page;
// Widget ids of page 136.
constexpr int32_t PDT_LIST_TIME = 107, PDT_LIST_KIND = 108, PDT_LIST_RATING = 109,
                  PDT_TEXT_CURRENT = 200, PDT_HINT = 130;
// The directions of pdt_step.
constexpr int PDT_DOWN = 1, PDT_UP = 2;

// The rating page of the edited row: the row clamped into its list, the ten (or, on the last
// page, fewer) ratings from the row's page start, the selection within the page.
void pdt_build_page();
// After the time or kind changed: the last row whose rating is not above the current rating
// (row 0 when all are), which becomes the current rating.
void pdt_pick_row();
// One step of the focused column (PDT_DOWN, PDT_UP): in the time and kind columns the row
// follows the current rating (pdt_pick_row); in the rating column the row moves by one,
// wrapping at both ends, and the page turns when the row leaves it.
void pdt_step(int direction);
// Opening: the edited choice from the setup, the page built, the current rating its row's.
void pdt_page_open(const mgr_state *s);
// OK: the edited choice into the setup and the device fields of the current record (kind,
// disconnection time, minimum fault current).
void pdt_page_accept(mgr_state *s);

}  // namespace korvex
