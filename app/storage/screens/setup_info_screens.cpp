// setup_info_screens.cpp - screens 63 (information) and 64 (setup summary).
//
// The two pages share one set of text buffers, cleared at each opening: nine labels and nine
// values. The information page's value texts (releases of 24 to 26 characters and more with
// large numbers) are formatted into buffers that hold them whole, never past their ends.
// Resource files are read as lines of one text field and its line end; a short file leaves the
// labels of its missing lines empty, a missing one gives the built-in labels.
#include <cstring>
#include "drivers/board/dev_board.h"
#include "gui/sbar_areas.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_state.h"
#include "mgr/msg_pages.h"
#include "storage/screens/setup_info_screens.h"
#include "storage/setup/setup.h"
#include "storage/setup/setup_date.h"
#include "storage/setup/setup_pictures.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

// Rows shared by both pages; the summary uses indexes 0, 1 and 8 only.
constexpr int TEXTS = 9;
// Sizes include the terminator: a short text holds 14 characters and a long one 22.
constexpr int SHORT_SIZE = 15, LONG_SIZE = 23;  // 14 and 22 characters
// Example: "(A): 1.02.3 / (L): 1.02.3" is 25 characters and fits with room for larger version
// numbers.
constexpr int VALUE_SIZE = 40;                   // the information page's values, whole
// Also bounds each resource-file field before it is cut down to a label's size.
constexpr int BUILD_FIELD_SIZE = 64;
// A language name is read into 14 bytes but only its first 12 characters are shown.
constexpr int LANGUAGE_NAME_SIZE = 14, LANGUAGE_SHOWN = 12;
constexpr int32_t SCREEN_INFO = 63, SCREEN_SUMMARY = 64;
constexpr int32_t LABEL_X = 63, INFO_VALUE_X = 159, SUMMARY_VALUE_X = 207;
// Keeps the low five bits of the board identity, so the shown value is 0 to 31.
constexpr uint8_t BOARD_ID_MASK = 0x1F;
constexpr const char *LOCALE = "/mnt/share/locale/";

// The information page's labels and the summary's values use the same rows, which is safe because
// each opening clears them first.
char s_short[TEXTS][SHORT_SIZE];   // information labels, summary values
char s_long[TEXTS][LONG_SIZE];     // summary labels
char s_values[TEXTS][VALUE_SIZE];  // information values

const char *const INFO_LABELS[] = {"Soft release :", "Hard release :", "Date format  :",
                                   "Time format  :", "Buzzer level :", "Serial number:"};
const char *const SUMMARY_LABELS[] = {"Backlight shutoff    :", "General autoshutoff  :",
                                      "Language             :"};
const char *const LANGUAGE_NAMES[] = {"Deutsch", "English", "Espanol", "Francais", "Italiano",
                                      "User"};

// The label draws from a caller-owned buffer, so the returned widget keeps pointing at the shared
// arrays.
gui_label text_widget(int32_t id, int32_t x, int32_t y, char *text, int32_t size) {
    return {{id, gui_widget_type::label, x, y}, text, size, "Terminal_6x8", nullptr, 0};
}
// Values are shown in read-only edit fields; length is the visible width in characters.
gui_edit_field value_widget(int32_t id, int32_t x, int32_t y, int32_t length, char *text,
                            int32_t size) {
    return {{id, gui_widget_type::edit, x, y}, 3, length, GUI_EDIT_READ_ONLY, text, size,
            "Terminal_6x8"};
}

// Screen 63: labels 120-126 and values 101-107, a row every 16 pixels from y 74.
gui_label s_info_labels[7] = {
    text_widget(120, LABEL_X, 74, s_short[0], SHORT_SIZE),
    text_widget(121, LABEL_X, 90, s_short[1], SHORT_SIZE),
    text_widget(122, LABEL_X, 106, s_short[2], SHORT_SIZE),
    text_widget(123, LABEL_X, 122, s_short[3], SHORT_SIZE),
    text_widget(124, LABEL_X, 138, s_short[4], SHORT_SIZE),
    text_widget(125, LABEL_X, 154, s_short[5], SHORT_SIZE),
    text_widget(126, LABEL_X, 170, s_short[6], SHORT_SIZE)};
gui_edit_field s_info_values[7] = {
    value_widget(101, INFO_VALUE_X, 74, 22, s_values[0], VALUE_SIZE),
    value_widget(102, INFO_VALUE_X, 90, 22, s_values[1], VALUE_SIZE),
    value_widget(103, INFO_VALUE_X, 106, 22, s_values[2], VALUE_SIZE),
    value_widget(104, INFO_VALUE_X, 122, 22, s_values[3], VALUE_SIZE),
    value_widget(105, INFO_VALUE_X, 138, 22, s_values[4], VALUE_SIZE),
    value_widget(106, INFO_VALUE_X, 154, 22, s_values[5], VALUE_SIZE),
    value_widget(107, INFO_VALUE_X, 170, 22, s_values[6], VALUE_SIZE)};
// Screen 64: three rows.
gui_label s_summary_labels[3] = {text_widget(120, LABEL_X, 90, s_long[0], LONG_SIZE),
                                 text_widget(121, LABEL_X, 106, s_long[1], LONG_SIZE),
                                 text_widget(128, LABEL_X, 122, s_long[8], LONG_SIZE)};
// Rows 0, 1 and 8 match the indexes open_summary writes and that the resource table targets.
gui_edit_field s_summary_values[3] = {
    value_widget(101, SUMMARY_VALUE_X, 90, 14, s_short[0], SHORT_SIZE),
    value_widget(102, SUMMARY_VALUE_X, 106, 14, s_short[1], SHORT_SIZE),
    value_widget(109, SUMMARY_VALUE_X, 122, 14, s_short[8], SHORT_SIZE)};

gui_bitmap s_info_icon = {{131, gui_widget_type::bitmap, 274, 21}, &setup_info_icon, nullptr, 0,
                          nullptr};
// The right and left hints share id 132 but never appear on the same page, one per list.
gui_bitmap s_right_hint = {{132, gui_widget_type::bitmap, 220, 198}, &setup_hint_right, nullptr,
                           0, nullptr};
gui_bitmap s_left_hint = {{132, gui_widget_type::bitmap, 220, 198}, &setup_hint_left, nullptr, 0,
                          nullptr};
const gui_image *s_exit_holder = &mgr_key_exit;
// Empty caption: the exit key is shown by its picture only.
char s_exit_caption[2];
gui_softkey s_exit = {{4, gui_widget_type::softkey, 3, 174}, s_exit_caption,
                      sizeof s_exit_caption, &s_exit_holder, 3, 162, "Terminal_6x8"};

// Run at each opening so texts from the other page or a previous opening never remain.
void clear_texts() {
    memset(s_short, 0, sizeof s_short);
    memset(s_long, 0, sizeof s_long);
    memset(s_values, 0, sizeof s_values);
}

// The language folder's resource file into path.
void resource_path(const mgr_state *s, const char *name, char *path, int size) {
    msg_language_folder(s->setup_values.language, path, size);
    msg_path_append(path, size, name);
}

// Lines of an open resource file into the labels their table names (-1: read and skipped).
// A field longer than its label is cut to the label's size.
void read_labels(FILE *f, const int *targets, int lines, char *labels, int label_size) {
    char field[BUILD_FIELD_SIZE], end[8];
    // Line n of the file goes to targets[n]; reading stops quietly at end of file, leaving later
    // labels empty.
    for (int line = 0; line < lines; line++) {
        int r = setup_read_text_field(f, field, sizeof field);
        if (r == STREAM_EOF)
            return;
        // Only a complete field (result 1) is stored; snprintf cuts it to label_size - 1
        // characters.
        if (r == 1 && targets[line] >= 0)
            snprintf(labels + targets[line] * label_size, (size_t)label_size, "%s", field);
        // No line end is read after the last line, so a file without a final newline still gives
        // every label.
        if (line + 1 < lines && setup_read_line_end(f, end, sizeof end) == STREAM_EOF)
            return;
    }
}

// The co-processor's identity file: its hard byte and its release (0s when missing).
void read_coprocessor(int *hard, setup_release *rel) {
    *hard = 0;
    *rel = {0, 0, 0};
    FILE *f = fopen("/var/.idm16c", "r");
    if (!f)
        return;
    int bytes[4];
    // The first four bytes are a header; the hard byte is the second, used only when all four are
    // present.
    for (int &b : bytes)
        b = fgetc(f);
    if (bytes[3] != STREAM_EOF) {
        *hard = bytes[1];
        char field[BUILD_FIELD_SIZE];
        // The release field follows the header; if it does not scan, the release stays 0.0.0.
        if (setup_read_text_field(f, field, sizeof field) == 1)
            setup_scan_release(field, rel);
    }
    fclose(f);
}

uint32_t read_serial() {
    uint32_t serial = 0;
    int fd = open("/etc/.s_num", OPEN_READ, 0);
    if (fd < 0)
        return 0;
    // Reads four raw bytes in memory order; a short read or failed seek shows 0.
    if (lseek(fd, 0, 0) != 0 || read(fd, &serial, sizeof serial) != (int)sizeof serial)
        serial = 0;
    close(fd);
    return serial;
}

void open_info(gui_ctx *ctx) {
    const mgr_state *s = ctx->state;
    clear_texts();
    char path[64];
    resource_path(s, "setupv1.rc", path, sizeof path);
    if (FILE *f = fopen(path, "r")) {
        // Seven file lines: the sixth is skipped and the seventh fills label 6. Label 1 stays
        // empty, so the second release row sits under the first label.
        static const int targets[] = {0, 2, 3, 4, 5, -1, 6};
        read_labels(f, targets, 7, &s_short[0][0], SHORT_SIZE);
        fclose(f);
    } else {
        // The built-in labels skip row 1 in the same way as the file table.
        static const int targets[] = {0, 2, 3, 4, 5, 6};
        for (int i = 0; i < 6; i++)
            snprintf(s_short[targets[i]], SHORT_SIZE, "%s", INFO_LABELS[i]);
    }
    setup_release app = setup_read_build_release("/usr/etc/.build");
    setup_release data = setup_read_build_release("/mnt/etc/.build");
    int hard;
    setup_release m16c;
    read_coprocessor(&hard, &m16c);
    snprintf(s_values[0], VALUE_SIZE, "(A): %d.%02d.%1d / (L): %d.%02d.%1d", app.version,
             app.release, app.build, data.version, data.release, data.build);
    // Only the low four bits of the co-processor version are shown; the two register bytes appear
    // in hex, for example 3 and 0x0A as "3.0a".
    snprintf(s_values[1], VALUE_SIZE, "(M): %d.%02d.%1d / (R): %X.%02x", m16c.version & 0xF,
             m16c.release, m16c.build, s->r8c_regs[1], s->r8c_regs[0]);
    // Both numbers are padded to two digits, e.g. board id 5 and hard byte 12 give "(A): 05 / (M):
    // 12".
    snprintf(s_values[2], VALUE_SIZE, "(A): %02d / (M): %02d", dev_board_read_id() & BOARD_ID_MASK,
             hard);
    uint32_t format = (uint32_t)s->setup_values.date_format;
    // Date and clock names both come from the single date_format setting.
    snprintf(s_values[3], 21, "%s", setup_date_format_name(format));
    snprintf(s_values[4], 21, "%s", setup_clock_format_name(format));
    // Click levels 0 and 1 both show as off.
    snprintf(s_values[5], VALUE_SIZE, "%s", ctx->click_level > 1 ? " ON" : " Off");
    // At least six digits, e.g. serial 42 shows as "000042".
    snprintf(s_values[6], VALUE_SIZE, "%06ld", (long)read_serial());
}

// Line n of "lang_view.rc" into name when every line up to it holds a field; else false.
bool read_language_name(int32_t n, char *name) {
    // Language numbers start at 1; 0 or a negative number never reads the file.
    if (n < 1)
        return false;
    char path[64];
    snprintf(path, sizeof path, "%slang_view.rc", LOCALE);
    FILE *f = fopen(path, "r");
    if (!f)
        return false;
    char field[LANGUAGE_NAME_SIZE], end[8];
    bool whole = true;
    // Example n = 2: field, line end, field; a missing field or line end before line n makes the
    // result false.
    for (int32_t line = 1; line <= n && whole; line++) {
        whole = setup_read_text_field(f, field, sizeof field) == 1;
        if (whole && line < n)
            whole = setup_read_line_end(f, end, sizeof end) == 1;
    }
    fclose(f);
    if (whole)
        snprintf(name, LANGUAGE_NAME_SIZE, "%s", field);
    return whole;
}

void open_summary(gui_ctx *ctx) {
    const mgr_state *s = ctx->state;
    clear_texts();
    char path[64];
    resource_path(s, "setupv2.rc", path, sizeof path);
    if (FILE *f = fopen(path, "r")) {
        // Nine file lines: the first two fill labels 0 and 1, the ninth fills label 8 and the six
        // between are read and dropped.
        static const int targets[] = {0, 1, -1, -1, -1, -1, -1, -1, 8};
        read_labels(f, targets, 9, &s_long[0][0], LONG_SIZE);
        fclose(f);
    } else {
        snprintf(s_long[0], LONG_SIZE, "%s", SUMMARY_LABELS[0]);
        snprintf(s_long[1], LONG_SIZE, "%s", SUMMARY_LABELS[1]);
        snprintf(s_long[8], LONG_SIZE, "%s", SUMMARY_LABELS[2]);
    }
    // Delays are held in seconds: 300 shows as "5 min", and whole minutes are rounded down.
    snprintf(s_short[0], SHORT_SIZE, "%d min", (int)(s->setup_values.backlight_delay / 60));
    // A zero auto-off delay shows as " --- " rather than "0 min".
    if (s->setup_values.autooff_delay == 0)
        snprintf(s_short[1], SHORT_SIZE, " --- ");
    else
        snprintf(s_short[1], SHORT_SIZE, "%d min", (int)(s->setup_values.autooff_delay / 60));
    int32_t language = s->setup_values.language;
    char name[LANGUAGE_NAME_SIZE] = "";
    // The built-in names cover languages 1 to 6; any other number with no file entry leaves the
    // name empty.
    if (!read_language_name(language, name) && language >= 1 && language <= 6)
        snprintf(name, sizeof name, "%s", LANGUAGE_NAMES[language - 1]);
    // Size 13 cuts the name to its first 12 characters.
    snprintf(s_short[8], LANGUAGE_SHOWN + 1, "%s", name);
}

void back_to_menu(gui_ctx *ctx) {
    // Focus 0 puts the setup menu back on its first entry.
    gui_set_initial_focus(0);
    mgr_goto_screen(ctx, 62);
}

}  // namespace

gui_widget *const setup_info_list[] = {
    &sbar_area_top.head,       &sbar_area_bottom.head,    &s_info_labels[0].head,
    &s_info_labels[1].head,    &s_info_labels[2].head,    &s_info_labels[3].head,
    &s_info_labels[4].head,    &s_info_labels[5].head,    &s_info_labels[6].head,
    &s_info_values[0].head,    &s_info_values[1].head,    &s_info_values[2].head,
    &s_info_values[3].head,    &s_info_values[4].head,    &s_info_values[5].head,
    &s_info_values[6].head,    &s_info_icon.head,         &s_right_hint.head,
    &s_exit.head};
const uint32_t SETUP_INFO_COUNT = sizeof setup_info_list / sizeof setup_info_list[0];
gui_widget *const setup_summary_list[] = {
    &sbar_area_top.head,       &sbar_area_bottom.head,    &s_summary_labels[0].head,
    &s_summary_labels[1].head, &s_summary_labels[2].head, &s_summary_values[0].head,
    &s_summary_values[1].head, &s_summary_values[2].head, &s_info_icon.head,
    &s_left_hint.head,         &s_exit.head};
const uint32_t SETUP_SUMMARY_COUNT = sizeof setup_summary_list / sizeof setup_summary_list[0];

bool setup_scan_release(const char *text, setup_release *out) {
    int project, v, r, b;
    // Expects text such as "Ma3v1r02b4_"; the project number is parsed but dropped, and out is
    // untouched on any mismatch.
    if (strncmp(text, "Ma", 2) != 0 || sscanf(text, "Ma%dv%dr%db%d_", &project, &v, &r, &b) != 4)
        return false;
    *out = {v, r, b};
    return true;
}

setup_release setup_read_build_release(const char *path) {
    // A missing or unreadable file shows as release 0.02.0.
    setup_release rel = {0, 2, 0};
    FILE *f = fopen(path, "r");
    if (!f)
        return rel;
    char field[BUILD_FIELD_SIZE];
    // A field that does not scan leaves the default release in place.
    if (setup_read_text_field(f, field, sizeof field) == 1)
        setup_scan_release(field, &rel);
    fclose(f);
    return rel;
}

int setup_info_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    switch (code) {
    case GUI_OPEN: open_info(ctx); break;
    case GUI_KEY_SOFT1 + 3:
    case GUI_KEY_TEST: back_to_menu(ctx); break;
    // Right goes to the summary and the summary's left key comes back, so the two pages form a
    // pair.
    case GUI_KEY_RIGHT: mgr_goto_screen(ctx, SCREEN_SUMMARY); break;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); break;
    default: break;
    }
    return 0;
}

int setup_summary_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    switch (code) {
    case GUI_OPEN: open_summary(ctx); break;
    case GUI_KEY_SOFT1 + 3:
    // OK also leaves the summary; on the information page it does nothing.
    case GUI_KEY_OK:
    case GUI_KEY_TEST: back_to_menu(ctx); break;
    case GUI_KEY_LEFT: mgr_goto_screen(ctx, SCREEN_INFO); break;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
