// The protective-device table: its lists, the lookups of the chosen device (also from a setup
// a PC wrote with indexes outside the table), and the choice page's columns, pages and OK.
#include <cmath>
#include <cstring>
#include "measure/loop/pdt_table.h"
#include "pages_test_util.h"

namespace korvex {
namespace {

using loop_pdt_test = pages_fixture;

void choose(mgr_state *s, int32_t time, int32_t kind, int32_t row) {
    s->setup_values.fuse_delay = time;
    s->setup_values.fuse_type = kind;
    s->setup_values.fuse_in = row;
}

// The row of a rating in a list, -1 when absent.
int32_t row_of(int32_t time, int32_t kind, uint32_t rating) {
    const pdt_list &l = pdt_list_of(time, kind);
    for (uint32_t i = 0; i < l.count; i++)
        if (l.rows[i].rating == rating)
            return (int32_t)i;
    return -1;
}

TEST(loop_pdt, every_list_has_its_size_and_rises_in_rating) {
    const uint32_t sizes[] = {21, 14, 14, 14, 22, 14, 16, 14, 21, 11, 11, 11,
                              26, 16, 16, 16, 18, 14, 14, 14};
    for (int i = 0; i < PDT_TIMES * PDT_KINDS; i++) {
        const pdt_list &l = protective_device_table[i];
        EXPECT_EQ(l.count, sizes[i]) << i;
        for (uint32_t r = 1; r < l.count; r++)
            EXPECT_LT(l.rows[r - 1].rating, l.rows[r].rating) << i << " row " << r;
    }
}

TEST(loop_pdt, the_chosen_device_gives_its_rating_and_minimum_fault_current) {
    static mgr_state s;
    struct { int32_t time, kind; uint32_t rating; float current; } cases[] = {
        {1, 3, 32, 640}, {0, 0, 35, 453.2f}, {3, 3, 80, 520}, {2, 1, 63, 315},
        {2, 0, 16, 107}, {3, 2, 63, 500}, {4, 0, 315, 7767}, {3, 1, 2, 10}};
    for (auto &c : cases) {
        int32_t row = row_of(c.time, c.kind, c.rating);
        ASSERT_GE(row, 0) << c.rating;
        choose(&s, c.time, c.kind, row);
        EXPECT_EQ(pdt_rating(&s), c.rating);
        EXPECT_FLOAT_EQ(pdt_min_current(&s), c.current) << c.time << " " << c.kind;
    }
}

TEST(loop_pdt, indexes_from_outside_the_table_fall_back_inside_it) {
    static mgr_state s;
    struct { int32_t time, kind, row; uint32_t rating; float current; } cases[] = {
        {7, 0, 0, 2, 23},         // time beyond: 0.1 s
        {-1, 0, 1, 4, 47},
        {0, 9, 0, 2, 23},         // kind beyond: gG
        {0, -5, 0, 2, 23},
        {2, 1, 40, 63, 315},      // row beyond: the last row
        {3, 0, 100000, 1000, 9500},
        {1, 2, -3, 2, 20},        // a negative row: the first
    };
    for (auto &c : cases) {
        choose(&s, c.time, c.kind, c.row);
        EXPECT_EQ(pdt_rating(&s), c.rating) << c.time << " " << c.kind << " " << c.row;
        EXPECT_FLOAT_EQ(pdt_min_current(&s), c.current);
    }
}

TEST_F(loop_pdt_test, a_new_time_or_kind_keeps_the_nearest_rating_not_above) {
    pages_run(*this, [] {
        struct { int32_t time, kind; uint32_t rating; int32_t to_time, to_kind; uint32_t want; } cases[] = {
            {0, 0, 16, 0, 2, 16},     // gG 16 A -> curve C keeps 16 A
            {3, 0, 1000, 3, 1, 125},  // 5 s gG 1000 A -> curve B: 125 A
            {3, 0, 2, 2, 0, 6},       // nothing at or below 2 A at 0.4 s: row 0
        };
        for (auto &c : cases) {
            choose(&p_state, c.time, c.kind, row_of(c.time, c.kind, c.rating));
            pdt_page_open(&p_state);
            EXPECT_EQ(pdt_page.rating, c.rating);
            pdt_page.column = c.to_kind != c.kind ? 1 : 0;
            pdt_page.time = c.to_time;
            pdt_page.kind = c.to_kind;
            pdt_step(PDT_DOWN);
            EXPECT_EQ(pdt_page.rating, c.want) << c.rating;
        }
    });
}

TEST_F(loop_pdt_test, the_rating_column_pages_by_ten_and_wraps_both_ways) {
    pages_run(*this, [] {
        choose(&p_state, 3, 0, 0);  // 5 s gG: 26 rows
        pdt_page_open(&p_state);
        EXPECT_EQ(pdt_page.items, 10);
        EXPECT_STREQ(pdt_page.texts[0], "    2");
        pdt_page.column = 2;
        pdt_step(PDT_UP);  // row 0 up: the last row on the partial page
        EXPECT_EQ(pdt_page.row, 25);
        EXPECT_EQ(pdt_page.items, 6);
        EXPECT_EQ(pdt_page.selection, 5);
        EXPECT_EQ(pdt_page.rating, 1000u);
        EXPECT_STREQ(pdt_page.texts[5], " 1000");
        pdt_step(PDT_DOWN);  // and down again to row 0 on the first page
        EXPECT_EQ(pdt_page.row, 0);
        EXPECT_EQ(pdt_page.items, 10);
        int items[26];
        for (int i = 0; i < 26; i++) {
            items[i] = pdt_page.items;
            pdt_step(PDT_DOWN);
        }
        EXPECT_EQ(items[9], 10);
        EXPECT_EQ(items[10], 10) << "the second page";
        EXPECT_EQ(items[20], 6) << "the partial third page";
        EXPECT_EQ(pdt_page.row, 0) << "26 steps come round";
        pdt_step(PDT_UP);
        pdt_step(PDT_UP);
        pdt_step(PDT_UP);
        pdt_step(PDT_UP);
        pdt_step(PDT_UP);
        pdt_step(PDT_UP);
        pdt_step(PDT_UP);  // 25 -> 19: back onto the second page
        EXPECT_EQ(pdt_page.row, 19);
        EXPECT_EQ(pdt_page.items, 10);
        EXPECT_EQ(pdt_page.selection, 9);
    });
}

TEST_F(loop_pdt_test, ok_stores_the_indexes_and_writes_the_device_into_the_record) {
    pages_run(*this, [] {
        choose(&p_state, 0, 0, 0);
        pdt_page_open(&p_state);
        pdt_page.time = 1;
        pdt_page.kind = 3;
        pdt_page.row = row_of(1, 3, 32);
        pdt_page_accept(&p_state);
        EXPECT_EQ(p_state.setup_values.fuse_delay, 1);
        EXPECT_EQ(p_state.setup_values.fuse_type, 3);
        EXPECT_EQ(p_state.setup_values.fuse_in, 6);
        const uint8_t *r = (const uint8_t *)p_state.cur_record;
        float t, i;
        memcpy(&t, r + 108, 4);
        memcpy(&i, r + 112, 4);
        EXPECT_EQ(r[106], 3);
        EXPECT_FLOAT_EQ(t, 0.2f);
        EXPECT_FLOAT_EQ(i, 640);
    });
}

}  // namespace
}  // namespace korvex
