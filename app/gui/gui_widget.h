// gui_widget.h - the widgets of the screens: their descriptors, the visibility and blink
// bitmaps of the current screen, the painting events, the painters and the widget keys.
//
// A screen is a list of pointers to widget descriptors. Every descriptor begins with the head
// record gui_widget (id, type, x, y); the record of its type follows the head, so a painter
// turns a gui_widget* into its type's record by the type word (gui_widget_as). Screens define
// descriptors statically and change their variable parts (texts, holders, values, phase and
// style words) at any time. Every text buffer a widget owns carries its size: a longer text is
// cut, never written past the buffer.
//
// Visibility and blinking are bitmaps of 256 bits, bit n for the widget at index n of the
// current screen's list; every screen opening makes all visible and none blinking. Children
// of the status areas have no bits: they are always painted visible and steady.
//
// Painters select their widget's font, draw, and end with the default font "Font_8x16". All
// of it runs on the screen-loop thread; nothing is locked.
#pragma once
#include <cstddef>
#include <cstdint>
#include "gui/gui_graphics.h"

namespace korvex {

enum class gui_widget_type : int32_t {
    none = 0,          // ends a status area's children
    icon_button = 1,
    softkey_image = 2,
    edit = 3,
    text_list = 4,
    icon_list = 5,
    radio_list = 6,
    label = 7,
    bitmap = 8,
    icon = 9,
    softkey = 10,
    curve = 11,
    bar_graph = 12,
    gauge = 13,
    animation = 14,
    status_top = 15,
    status_bottom = 16,
    marker = 17,
    tree = 18,
    keyboard = 19,
};

// The head of every descriptor.
struct gui_widget {
    int32_t id;              // unique within a screen by convention; 1 to 8 for soft keys
    gui_widget_type type;
    int32_t x, y;            // pixels of the top left corner
};

// Event codes: keys as screen handlers and widgets get them, and the painting events.
constexpr int32_t GUI_KEY_SOFT1 = 101;    // soft keys 1 to 8 are 101 to 108
constexpr int32_t GUI_KEY_OK = 109, GUI_KEY_UP = 110, GUI_KEY_DOWN = 111, GUI_KEY_LEFT = 112,
                  GUI_KEY_RIGHT = 113, GUI_KEY_TEST = 114, GUI_KEY_HELP = 115,
                  GUI_KEY_LIGHT = 116, GUI_KEY_TEST_PRESSED = 117;
constexpr int32_t GUI_NO_KEY = -1;        // a tick or a readable descriptor
constexpr int32_t GUI_PAINT_UNFOCUSED = 350;
constexpr int32_t GUI_PAINT_FOCUSED = 351;  // also the focus-enter event of gui_widget_key
constexpr int32_t GUI_FOCUS_ENTER = 351;
constexpr int32_t GUI_OPEN = 352;           // the screen is being opened (handlers only)
constexpr int32_t GUI_PAINT_ITEMS = 353;    // redraw the items of an icon list
constexpr int32_t GUI_PAINT_LIST = 354;     // an unfocused icon list in full
constexpr int32_t GUI_PAINT_LIST_FOCUSED = 355;
constexpr int32_t GUI_PAINT_HIDE = 356;     // erase on hiding
constexpr int GUI_SOFTKEY_PRESSED = 4, GUI_SOFTKEY_RELEASED = 8;  // gui_paint_softkey modes

// ---- display-only widgets

struct gui_icon_button {  // type 1
    gui_widget head;
    const gui_image *image;
    int32_t caption_x, caption_y;
    const char *caption;  // null: no caption
    const char *font;
};

struct gui_softkey_image {  // type 2
    gui_widget head;
    const gui_image *image;
};

struct gui_label {  // type 7
    gui_widget head;
    char *text;
    int32_t text_size;     // bytes of text, its terminating zero included
    const char *font;
    int32_t *phase;        // blinking: > 0 shown; in a status area: the style word
    int32_t period_ms;     // 10 or more: flipped and repainted every period
};

struct gui_bitmap {  // type 8
    gui_widget head;
    const gui_image *image;
    int32_t *phase;        // blinking: 1 shown
    int32_t period_ms;
    int32_t *style;        // 1, above 5 or none: normal; 0, 2 to 5: inverted
};

struct gui_icon {  // type 9
    gui_widget head;
    const gui_image **holder;  // the variable that holds the picture
    int32_t caption_x, caption_y;
    char *caption;
    int32_t caption_size;
    const char *font;
    int32_t *phase;
    int32_t period_ms;
    int32_t *style;
};

struct gui_softkey {  // type 10
    gui_widget head;
    char *caption;
    int32_t caption_size;
    const gui_image **holder;
    int32_t caption_x, caption_y;
    const char *font;
};

// A curve's axes reach this many pixels above and below its origin; points beyond are not drawn.
constexpr int32_t GUI_CURVE_REACH = 100;
struct gui_curve {  // type 11
    gui_widget head;
    int32_t count;
    nx_colour colour;
    const char *label;
    int32_t label_mode;    // 0 none, 1 at the first smallest point, 2 at the first largest
    const int32_t *data;   // count values, pixels above y
};

struct gui_gauge {  // type 13
    gui_widget head;
    int32_t *value;        // pixels, 0 to 206
};

struct gui_frames {
    int32_t count;
    const gui_image *const *frames;
};

struct gui_animation {  // type 14
    gui_widget head;
    const gui_frames *frames;
    int32_t *index;
    int32_t period_ms;
};

constexpr int GUI_STATUS_CHILDREN = 20;
struct gui_status_area {  // types 15 (top) and 16 (bottom)
    gui_widget head;
    int32_t *phase;
    int32_t period_ms;
    // bitmaps, icons and text labels, ended by a null or a descriptor of type none
    gui_widget *children[GUI_STATUS_CHILDREN];
};

struct gui_marker {  // type 17: a box at variable coordinates; the head's x and y are unused
    gui_widget head;
    int32_t *x, *y, *width, *height;
    int32_t *state;        // 1 or none: filled black; other: cleared white
};

// ---- interactive widgets (keys through gui_widget_key while focused)

constexpr uint32_t GUI_EDIT_READ_ONLY = 1;
struct gui_edit_field {  // type 3
    gui_widget head;
    int32_t mode;          // 1, 2 digits; 3 characters; other: the cursor only
    int32_t length;        // character positions
    uint32_t flags;        // GUI_EDIT_READ_ONLY
    char *text;
    int32_t text_size;     // at least length + 1
    const char *font;
};

struct gui_text_items {
    int32_t count;
    const char *const *items;
};

struct gui_text_list {  // type 4
    gui_widget head;
    const gui_text_items *list;
    int32_t width;         // characters
    int32_t *selection;    // the keys store its low byte
    const char *font;
};

struct gui_image_items {
    int32_t count;
    const gui_image *const *items;
};

struct gui_icon_list {  // type 5
    gui_widget head;
    const gui_image_items *list;
    int32_t *selection;
};

struct gui_radio_items {
    int32_t count;
    const gui_image *const *items;
    const int32_t *values;  // the value of each row; null: the row number
};

struct gui_radio_list {  // type 6
    gui_widget head;
    const gui_radio_items *list;
    int32_t *value;
};

struct gui_bar_graph {  // type 12
    gui_widget head;
    int32_t bar_width, gap, count;
    nx_colour colour;
    const int32_t *heights;  // count values, pixels
    int32_t *cursor;
};

struct gui_keyboard {  // type 19
    gui_widget head;
    int32_t key_size, columns, rows;
    int32_t column, row;   // the selected key
    int32_t gap;
    int32_t length;        // characters in text
    int32_t text_x, text_y;
    int32_t max_length;
    char *text;            // kept zero-filled by the screen
    int32_t text_size;
    const char *const *keys;  // one string of key characters per row
    const gui_image *picture;
    const char *font;
};

// The tree view (type 18) walks nodes that live elsewhere: each node begins with its name as a
// text; its links (pointers to nodes, none = null), collapsed flag (u8, 0 expanded), status
// picture (gui_image*) and label (char*) are read at the byte offsets given here.
struct gui_tree {
    gui_widget head;
    int32_t right, bottom;       // limits of the rows and of the scroll buttons
    int32_t indent;              // pixels a level
    int32_t row_height;
    const gui_image *up, *down;  // scroll buttons
    int32_t button_width, button_height;
    const void *root;            // its children are level 1
    int32_t rows;
    int32_t child_offset, parent_offset, next_offset, prev_offset;
    int32_t collapsed_offset, icon_offset, label_offset;
    int32_t name_column;         // characters
    int32_t style;               // 0 tree, other: table
    int32_t level;               // of the current node
    const void *current;         // the selected node
    const char *font;
};

// The transient state of the focused widget, rebuilt by the focus-enter event. Words by
// widget (the constants below); the tree view keeps its nodes in the pointer fields.
struct gui_edit_state {
    int32_t word[5];
    const void *tree_key_node;   // tree: the current node at the last key other than OK and arrows
    const void *tree_first;      // tree: the first shown node
    const void *tree_last;       // tree: the last shown node
};
constexpr int GUI_EDIT_CURSOR = 0, GUI_EDIT_INDEX = 1;
constexpr int GUI_TEXT_LIST_HOLD = 2, GUI_TEXT_LIST_ROW = 3;
constexpr int GUI_ICON_LIST_HOLD = 1;
constexpr int GUI_RADIO_HOLD = 1, GUI_RADIO_ROW = 2;
constexpr int GUI_BAR_PAGE = 0, GUI_BAR_LAST_PAGE = 1, GUI_BAR_PER_PAGE = 2;
constexpr int GUI_TREE_FIRST_LEVEL = 4;
extern gui_edit_state gui_edit;

// A descriptor's record of its type: only for a head of that type.
template <typename T> T *gui_widget_as(gui_widget *w) { return reinterpret_cast<T *>(w); }
template <typename T> const T *gui_widget_as(const gui_widget *w) {
    return reinterpret_cast<const T *>(w);
}

// The current screen: number, focus and the index the painting and key operations act on.
constexpr uint32_t GUI_STATE_EDITING = 0x10;  // an edit field's cursor has not wrapped yet
struct gui_screen_state {
    int32_t screen;
    int32_t focused_id;    // -1: none
    int32_t current;       // index in the current list; -1 none
    uint32_t flags;        // GUI_STATE_EDITING
    uint16_t extra_steps;  // focus steps of the next opening after the first focusable widget
};
extern gui_screen_state gui_state;

// ---- visibility and blinking (bit n: the widget at index n; index -1: no bits)

constexpr int GUI_BITMAP_BITS = 256;
void gui_reset_bitmaps();  // all visible, none blinking
bool gui_is_visible(int index);
bool gui_is_blinking(int index);
void gui_set_visible(int index, bool on);
void gui_set_blinking(int index, bool on);

// ---- painting

// The widget list of a screen state's screen and its length (none: null, 0).
gui_widget *const *gui_list_of(const gui_screen_state *state, int *count);
// The widget at the state's current index; null when there is none.
gui_widget *gui_current_widget(const gui_screen_state *state);

// Paints the widget at the state's current index for an event: -1 when the state has no
// focused id or no current index; else the painter's result (0, or -1 from a tree view with
// nothing to show). A hidden widget gets only the erase event 356, and only edit fields and
// icon and radio lists act on it. Soft keys are not painted here.
int gui_paint_widget(int32_t event, const gui_screen_state *state, gui_edit_state *es);
// Paints the soft key whose id is code - 100 on the state's screen: pressed (mode 4) or
// released (mode 8); nothing when the list has none.
void gui_paint_softkey(int32_t code, const gui_screen_state *state, int mode);
void gui_paint_softkey_widget(const gui_widget *w, int mode);
// Passes a key code or the focus-enter event 351 to the widget at the state's current index:
// -1 when the state has no focused id or current index, else 0.
int gui_widget_key(int32_t code, gui_screen_state *state, gui_edit_state *es);

// Type painters; index is the widget's list index for its bits (-1: always visible, steady).
void gui_paint_label(const gui_label *w, int index);
// Clears the extent of the label's present text where its painter clears before drawing
// (visible, steady, outside the status bars and the left edge), so that a shorter text drawn
// next leaves nothing of it; nothing elsewhere.
void gui_erase_label(const gui_label *w, int index);
void gui_paint_bitmap(const gui_bitmap *w, int index);
void gui_paint_icon(const gui_icon *w, int index);
void gui_paint_icon_button(const gui_icon_button *w, int32_t event);
void gui_paint_curve(const gui_curve *w);
void gui_paint_gauge(const gui_gauge *w);
void gui_paint_animation(const gui_animation *w);
void gui_paint_status_area(const gui_status_area *w);
void gui_paint_marker(const gui_marker *w, int index);
// The off phase of a blinking widget: fills its box black (the status bars are black); a
// marker box's off state clears its box white.
void gui_erase_widget(const gui_widget *w);

// Interactive widgets: keys and painters (Part of gui_widget_key and gui_paint_widget).
void gui_edit_key(const gui_edit_field *w, int32_t code, gui_screen_state *state,
                  gui_edit_state *es);
void gui_paint_edit(const gui_edit_field *w, int32_t event, const gui_edit_state *es);
void gui_text_list_key(const gui_text_list *w, int32_t code, gui_edit_state *es);
void gui_paint_text_list(const gui_text_list *w, int32_t event);
void gui_icon_list_key(const gui_icon_list *w, int32_t code, gui_edit_state *es);
void gui_paint_icon_list(const gui_icon_list *w, int32_t event);
void gui_radio_list_key(const gui_radio_list *w, int32_t code, gui_edit_state *es);
void gui_paint_radio_list(const gui_radio_list *w, int32_t event);
void gui_bar_graph_key(const gui_bar_graph *w, int32_t code, gui_edit_state *es);
void gui_paint_bar_graph(const gui_bar_graph *w);
void gui_keyboard_key(gui_keyboard *w, int32_t code);
void gui_paint_keyboard(const gui_keyboard *w);
void gui_tree_key(gui_tree *w, int32_t code, gui_edit_state *es);
int gui_paint_tree(const gui_tree *w, const gui_edit_state *es);

// Copies text into a widget's buffer of size bytes, cut to fit and always terminated; null
// text gives "". Nothing when text is the buffer itself or there is no buffer.
void gui_copy_text(char *buffer, int32_t size, const char *text);

// Whether a bitmap or icon with this style word draws inverted.
bool gui_style_inverted(const int32_t *style);

}  // namespace korvex
