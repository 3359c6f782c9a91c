// The tree view on a fixture of 7 nodes (the root, three folders at level 1, two records under
// the first, one more under its first record): moving, folding, scrolling, the scroll
// buttons, and the table style with texts shorter than the parts it shows.
#include <cstddef>
#include <cstring>
#include "gui/gui_pictures.h"
#include "toolkit_test_util.h"

namespace korvex {

using toolkit_tree_test = gui_fixture;

// Node layout the tree widget reads only through the byte offsets that open_tree passes it. child
// points to the first child, parent up, and next/prev link siblings both ways. collapsed is the
// fold flag the widget reads and the tests check.
struct tree_node {
    char name[24];
    tree_node *child, *parent, *next, *prev;
    uint8_t collapsed;
    const gui_image *icon;
    const char *label;
};

// Seven fixed nodes that build_tree relinks from scratch, so a test that unfolds a node or moves
// the current one does not leak into the next.
static tree_node s_root, s_a, s_b, s_c, s_a1, s_a2, s_a1a;
static const char s_short_label[] = "abc";  // shorter than the 5 characters the header skips

// Zeroes the node first, so child, next and label stay null until later links fill them. Every
// node starts folded and with the same icon. A node is hooked either after prev or as parent's
// first child, so each node must be linked after its previous sibling. name must fit 24 bytes with
// its terminator.
static void link(tree_node *n, const char *name, tree_node *parent, tree_node *prev) {
    memset(n, 0, sizeof *n);
    strcpy(n->name, name);
    n->parent = parent;
    n->prev = prev;
    n->collapsed = 1;
    n->icon = &gui_radio_selected;
    if (prev)
        prev->next = n;
    else if (parent)
        parent->child = n;
}

//   root
//     A            (folder)
//       A1         (record, with a child)
//         A1a
//       A2
//     B
//     C
static void build_tree() {
    // Only the root gets a label; it is the text the table style shows as the header.
    link(&s_root, "root", nullptr, nullptr);
    s_root.label = "MEM: Site 7";
    link(&s_a, "A", &s_root, nullptr);
    link(&s_b, "B", &s_root, &s_a);
    link(&s_c, "C", &s_root, &s_b);
    link(&s_a1, "-C001O1 kitchen", &s_a, nullptr);
    link(&s_a2, "short", &s_a, &s_a1);
    link(&s_a1a, "-C002K1 garage", &s_a1, nullptr);
}

// STEP is the indent per level and ROW the row height. For example, "-C001O1 kitchen" at level 2
// in row 1 is probed at x = 2*20+10 = 50 and y = 20+12+2 = 34.
constexpr int TREE_X = 0, TREE_Y = 20, STEP = 20, ROW = 12;
static gui_tree s_tree;

static void open_tree(int32_t rows, int32_t style) {
    // The offsetof values let the widget walk tree_node without knowing its type. The 19 and 12
    // match the column the tests probe for the scroll arrows (x from 320-19) and the down arrow's
    // row (240-TREE_Y-12-1). s_a is the node current when the view opens.
    s_tree = {{80, gui_widget_type::tree, TREE_X, TREE_Y},
              320, 240, STEP, ROW, &gui_scroll_up, &gui_scroll_down, 19, 12,
              &s_root, rows,
              (int32_t)offsetof(tree_node, child), (int32_t)offsetof(tree_node, parent),
              (int32_t)offsetof(tree_node, next), (int32_t)offsetof(tree_node, prev),
              (int32_t)offsetof(tree_node, collapsed), (int32_t)offsetof(tree_node, icon),
              (int32_t)offsetof(tree_node, label),
              20, style, 1, &s_a, "Terminal_6x8"};
    // Static, so the one-entry widget list is still valid after open_tree returns.
    static gui_widget *list[1];
    list[0] = &s_tree.head;
    tk_screen(5, list, 1);
    static gui_ctx ctx;
    // A failing ASSERT here returns only from open_tree, not from the calling test body.
    ASSERT_EQ(gui_switch_screen(&ctx, 5), 0);
    ASSERT_EQ(gui_state.focused_id, 80);
}

static void key(uint8_t kb) {
    static gui_ctx ctx;
    gui_dispatch(&ctx, kb, GUI_EV_RELEASE, 1);
}

// Maps null to "(none)", so a failed check on a missing node prints a readable name instead of
// crashing.
static const char *name_of(const void *n) { return n ? ((const tree_node *)n)->name : "(none)"; }

TEST_F(toolkit_tree_test, left_at_level_1_stays_and_right_enters_a_collapsed_folder_expanding_it) {
    gui_run(*this, [] {
        tk_open_display();
        build_tree();
        open_tree(17, 0);
        // A is at level 1 and its parent is the root, so left leaves current and level unchanged.
        key(KB_LEFT);
        EXPECT_STREQ(name_of(s_tree.current), "A") << "its parent is the root";
        EXPECT_EQ(s_tree.level, 1);
        gui_probe_picture shot = tk_shot();
        int x, y;
        EXPECT_FALSE(gui_probe_find(shot, "Terminal", "short", 0, &x, &y)) << "A is folded";
        // Right on a folded folder unfolds it and moves to its first child, one level down.
        key(KB_RIGHT);
        EXPECT_STREQ(name_of(s_tree.current), "-C001O1 kitchen");
        EXPECT_EQ(s_tree.level, 2);
        EXPECT_EQ(s_a.collapsed, 0) << "the folder left behind is expanded";
        shot = tk_shot();
        // Rows: A, -C001O1 kitchen (current, inverted), short, B, C; A1 has a child, folded.
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "A", 1 * STEP + 10, TREE_Y + 2)) << gui_probe_why();
        // The current row is drawn inverted, so its text is probed in white (0xFFFFFF) rather than
        // the default.
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "-C001O1 kitchen", 2 * STEP + 10, TREE_Y + ROW + 2, 0xFFFFFF))
            << gui_probe_why();
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "short", 2 * STEP + 10, TREE_Y + 2 * ROW + 2)) << gui_probe_why();
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "C", 1 * STEP + 10, TREE_Y + 4 * ROW + 2)) << gui_probe_why();
        // Two pixels of A's mark: y+5 black and y+3 white tell a minus from a plus.
        EXPECT_EQ(tk_pixel(STEP + 4, TREE_Y + 5), 0) << "A's minus mark";
        EXPECT_EQ(tk_pixel(STEP + 4, TREE_Y + 3), 255);
        EXPECT_EQ(tk_pixel(2 * STEP + 4, TREE_Y + ROW + 3), 0) << "A1's plus mark";
        key(KB_OK);
        EXPECT_EQ(s_a1.collapsed, 0) << "OK unfolds the current node";
        shot = tk_shot();
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "-C002K1 garage", 3 * STEP + 10, TREE_Y + 2 * ROW + 2)) << gui_probe_why();
        // The status picture sits at x = 320-19-10+6 = 297, left of the scroll-button column.
        EXPECT_EQ(tk_pixel(320 - 19 - 10 + 6, TREE_Y + 2 * ROW + 6), 0) << "a level-3 node's status picture";
        key(KB_LEFT);
        EXPECT_STREQ(name_of(s_tree.current), "A");
        EXPECT_EQ(s_tree.level, 1);
    });
}

TEST_F(toolkit_tree_test, the_view_scrolls_a_page_down_at_its_last_row_and_back_up_past_its_first) {
    gui_run(*this, [] {
        tk_open_display();
        build_tree();
        // Four rows leave three for nodes, so at the start A, B and C fill the view.
        open_tree(4, 0);  // three rows of nodes
        EXPECT_STREQ(name_of(gui_edit.tree_first), "A");
        EXPECT_STREQ(name_of(gui_edit.tree_last), "C");
        struct {
            uint8_t kb;
            const char *current, *first, *last;
        } steps[] = {
            {KB_DOWN, "B", "A", "C"},
            {KB_DOWN, "C", "C", "C"},   // onto the last row of a full view: it pages
            {KB_DOWN, "C", "C", "C"},   // no next sibling
            {KB_UP, "B", "B", "C"},     // up past the first row: the new first
            {KB_UP, "A", "A", "C"},
            {KB_UP, "A", "A", "C"},
            {KB_TEST, "A", "A", "C"},   // another key: only remembered
        };
        // Each step checks current, first and last together. The second down lands on the last row
        // of a full view, so the page starts at C.
        for (auto &s : steps) {
            key(s.kb);
            EXPECT_STREQ(name_of(s_tree.current), s.current) << s.current;
            EXPECT_STREQ(name_of(gui_edit.tree_first), s.first) << s.current;
            EXPECT_STREQ(name_of(gui_edit.tree_last), s.last) << s.current;
        }
        // KB_TEST moves nothing but records the node it was pressed on.
        EXPECT_STREQ(name_of(gui_edit.tree_key_node), "A");
    });
}

TEST_F(toolkit_tree_test, scroll_buttons_show_where_more_rows_are) {
    gui_run(*this, [] {
        tk_open_display();
        build_tree();
        // bx = 310 and up_y = 24 for the up arrow; down_y = 240-20-12-1+4 = 211 for the down
        // arrow. A black pixel there means the arrow is drawn.
        const int bx = 320 - 19 + 9, up_y = TREE_Y + 4, down_y = 240 - TREE_Y - 12 - 1 + 4;  // the arrows' tips
        struct {
            int32_t rows;
            const char *keys;
            bool up, down;
        } cases[] = {
            {17, "", false, false},  // everything fits, from the root's first child
            {3, "", false, true},    // a full view
            {3, "dd", true, false},  // paged to C: one row shown, not the first child
        };
        for (auto &c : cases) {
            // Rebuilt per case so the links and fold flags are the same at every open.
            build_tree();
            open_tree(c.rows, 0);
            for (const char *k = c.keys; *k; k++)
                key(KB_DOWN);
            EXPECT_EQ(tk_pixel(bx, up_y) == 0, c.up) << c.rows << c.keys;
            EXPECT_EQ(tk_pixel(bx, down_y) == 0, c.down) << c.rows << c.keys;
        }
    });
}

TEST_F(toolkit_tree_test, the_table_style_shows_parts_of_texts_and_nothing_of_texts_too_short) {
    gui_run(*this, [] {
        tk_open_display();
        build_tree();
        // A is unfolded before opening, so its records A1 and A2 appear as rows 2 and 3 of the
        // table.
        s_a.collapsed = 0;
        open_tree(17, 1);
        gui_probe_picture shot = tk_shot();
        // "MEM: Site 7" from index 5 is "Site 7".
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "Site 7", TREE_X + 1, TREE_Y + 2)) << "the label from its 6th: " << gui_probe_why();
        int t = TREE_Y + ROW;
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "A", STEP + 6, t + 2, 0xFFFFFF)) << gui_probe_why();
        // The part of "-C001O1 kitchen" from its 8th character is probed at x = 2*20+20*6-12 =
        // 148.
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", " kitchen", 2 * STEP + 20 * 6 - 12, t + ROW + 2)) << gui_probe_why();
        int x, y;
        EXPECT_FALSE(gui_probe_find(shot, "Terminal", "short", 0, &x, &y));
        // "short" has 5 characters, fewer than the 8 skipped, so its part of row 3 from x 148 to
        // 260 stays white.
        EXPECT_FALSE(tk_any_black(2 * STEP + 20 * 6 - 12, t + 2 * ROW + 2, 260, t + 2 * ROW + 9))
            << "nothing of a name shorter than 8";
        EXPECT_EQ(tk_pixel(320 - 19 - 10 + 6, t + 2 * ROW + 6), 0) << "every row's status picture";
        // "abc" is shorter than the 5 characters the header skips, so after the repaint the header
        // row is blank.
        s_root.label = s_short_label;
        gui_repaint_widget(0);
        shot = tk_shot();
        EXPECT_FALSE(gui_probe_find(shot, "Terminal", "Site", 0, &x, &y));
        EXPECT_FALSE(tk_any_black(TREE_X, TREE_Y, 200, TREE_Y + ROW - 1)) << "an empty header";
    });
}

}  // namespace korvex
