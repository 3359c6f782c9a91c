// sbar_titles.cpp - the titles of the measurement functions in the bottom status area: 18
// built-in texts, replaced line by line by the language folder's "fct_msg.rc".
//
// The file is read as lines of characters from the blank to 'z'; a line's first character
// outside that set ends its title, and the rest of the line is dropped, so a long or foreign
// line never runs into the next title. A missing file keeps the built-in texts; a short file
// replaces only the first titles.
#include <cstring>
#include "gui/sbar_areas.h"
#include "gui/gui_screen.h"
#include "mgr/msg_pages.h"
#include "mgr/sbar.h"
#include "ulib/syscalls.h"

namespace korvex {

static const int32_t sbar_title_codes[SBAR_TITLE_COUNT] = {3,  4,  11, 15, 20, 21, 32, 37, 46,
                                                           44, 51, 53, 55, 59, 60, 24, 62, 128};
static const char *const sbar_title_defaults[SBAR_TITLE_COUNT] = {
    "  CONTINUITY  ", "  RESISTANCE  ", "  INSULATION  ", "   EARTH 3P   ", "   ZLOOP Zs   ",
    " EARTH (live) ", "   ZLINE Zi   ", " RCD: Ta TRIP ", "RCD: Ta NOTRIP", "   RCD: Ia    ",
    "   CURRENT    ", "PHASE SEQUENCE", "    POWER     ", "  HARMONICS U ", "  HARMONICS I ",
    "    Ra sel.   ", "    SETUP     ", "    LOOP dv   "};

static char sbar_titles[SBAR_TITLE_COUNT][SBAR_TITLE_LENGTH + 1];
static bool sbar_titles_loaded;

constexpr int SBAR_LINE_SIZE = 128;

// A small reader of one file, a buffer at a time.
struct sbar_reader {
    int fd;
    uint8_t buffer[64];
    int length, next;
};

// The next byte, or -1 at the end.
static int sbar_read_byte(sbar_reader *r) {
    if (r->next == r->length) {
        r->length = read(r->fd, r->buffer, (int)sizeof r->buffer);
        r->next = 0;
        if (r->length <= 0) {
            r->length = 0;
            return -1;
        }
    }
    return r->buffer[r->next++];
}

static bool sbar_is_line_end(int c) { return c >= 10 && c <= 13; }

// One line's title characters into line (at most SBAR_LINE_SIZE - 1); the rest of the line and
// its end are consumed. The count, or -1 at the end of the file with nothing read.
static int sbar_read_line(sbar_reader *r, char line[SBAR_LINE_SIZE]) {
    int n = 0, c = sbar_read_byte(r);
    if (c < 0)
        return -1;
    bool taking = true;
    for (; c >= 0 && !sbar_is_line_end(c); c = sbar_read_byte(r)) {
        taking = taking && c >= ' ' && c <= 'z' && n < SBAR_LINE_SIZE - 1;
        if (taking)
            line[n++] = (char)c;
    }
    while (c >= 0 && sbar_is_line_end(c)) {
        c = sbar_read_byte(r);
        if (c >= 0 && !sbar_is_line_end(c)) {
            r->next--;  // the next line's first byte
            break;
        }
    }
    return n;
}

static void sbar_default_titles() {
    for (int i = 0; i < SBAR_TITLE_COUNT; i++)
        gui_copy_text(sbar_titles[i], sizeof sbar_titles[i], sbar_title_defaults[i]);
    sbar_titles_loaded = true;
}

static void sbar_load_titles(int32_t language) {
    sbar_default_titles();
    char path[GUI_IMAGE_PATH_MAX];
    msg_language_folder(language, path, sizeof path);
    msg_path_append(path, sizeof path, "fct_msg.rc");
    sbar_reader r{};
    r.fd = open(path, 1);
    if (r.fd < 0)
        return;
    char line[SBAR_LINE_SIZE];
    for (int i = 0; i < SBAR_TITLE_COUNT; i++) {
        memset(line, 0, sizeof line);
        int n = sbar_read_line(&r, line);
        if (n < 0)
            break;
        if (n > 0) {
            line[n < SBAR_TITLE_LENGTH ? n : SBAR_TITLE_LENGTH] = 0;
            gui_copy_text(sbar_titles[i], sizeof sbar_titles[i], line);
        }
    }
    close(r.fd);
}

const char *sbar_function_title(int32_t code, int32_t language) {
    if (language != 0)
        sbar_load_titles(language);
    else if (!sbar_titles_loaded)
        sbar_default_titles();
    for (int i = 0; i < SBAR_TITLE_COUNT; i++)
        if (sbar_title_codes[i] == code)
            return sbar_titles[i];
    return "";
}

void sbar_show_title(int32_t code, int32_t language) {
    gui_set_status_item(SBAR_AREA_BOTTOM, SBAR_TITLE, nullptr,
                        sbar_function_title(code, language), 0);
}

}  // namespace korvex
