// btb_filter.cpp - the two searches of a filter file: a section's header, then one of its
// parameter lines.
//
// Both read the filter a byte at a time from a fixed position (its start, or the section's
// first line), so a search never depends on the one before. A section ends at the first '/'
// after its header, wherever it stands: in a comment too.
#include "programs/btb/btb.h"
#include <cstring>
#include "fs/vfs.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int SEEK_FROM_START = 0, SEEK_FROM_HERE = 1;
constexpr uint32_t BTB_DATA_FLAGS = OPEN_READ | OPEN_WRITE | OPEN_CREATE | OPEN_NONBLOCK;

// The next filter byte, or -1 at the end or on a failed read; ctrl-x ends the program.
static int filter_byte(int filter) {
    uint8_t c;
    if (read(filter, &c, 1) != 1)
        return -1;
    if (c == BTB_CANCEL)
        exit(0);
    return c;
}

static bool is_line_end(int c) { return c == '\r' || c == '\n'; }

// The next byte of a header: spaces, CR and LF are no part of it.
static int header_byte(int filter) {
    int c;
    do {
        c = filter_byte(filter);
    } while (c == ' ' || is_line_end(c));
    return c;
}

// Reads past the next CR or LF. -1 at the end of the filter, or (with stop_at_slash) at a
// '/'; else 0.
static int skip_line(int filter, bool stop_at_slash) {
    for (;;) {
        int c = filter_byte(filter);
        if (c < 0 || (stop_at_slash && c == '/'))
            return -1;
        if (is_line_end(c))
            return 0;
    }
}

// Collects header characters into text (at most BTB_PATH_MAX) up to one of the two
// terminators, which it returns; -1 at the end of the filter, BTB_FILTER_BAD at the 64th
// character.
static int header_field(int filter, char *text, char end1, char end2) {
    for (int n = 0;; n++) {
        int c = header_byte(filter);
        if (c < 0)
            return -1;
        if (c == end1 || c == end2) {
            text[n] = 0;
            return c;
        }
        if (n == BTB_PATH_MAX)
            return BTB_FILTER_BAD;
        text[n] = (char)c;
    }
}

// After a '/': 1 when the header names `name` (its name then read up to the '|'), 0 when it
// names another (its line skipped), -1 at the end of the filter.
static int header_is(int filter, const char *name) {
    for (size_t i = 0;; i++) {
        int c = header_byte(filter);
        if (c < 0)
            return -1;
        char want = name[i] ? name[i] : '|';
        if (c != want)
            return skip_line(filter, false) < 0 ? -1 : 0;
        if (!name[i])
            return 1;
    }
}

// The header's PATH and BASE, once its name matched (see btb_find_section).
static int header_open(int filter, int *data, int32_t *base) {
    char text[BTB_PATH_MAX + 1];
    int end = header_field(filter, text, '@', ';');
    if (end < 0)
        return end;
    int fd = open(text, BTB_DATA_FLAGS);
    if (fd >= 0) {
        if (*data >= 0)
            close(*data);
        *data = fd;
    }
    if (end == '@') {
        int r = header_field(filter, text, ';', '@');
        if (r < 0)
            return r;
        *base = atoi(text);
    }
    return lseek(filter, 0, SEEK_FROM_HERE);
}

int btb_find_section(int filter, const char *name, int *data, int32_t *base) {
    *base = 0;
    if (lseek(filter, 0, SEEK_FROM_START) != 0)
        return -1;
    for (;;) {
        int c = filter_byte(filter);
        if (c < 0)
            return -1;
        if (c == '#' && skip_line(filter, false) < 0)
            return -1;
        if (c != '/')
            continue;
        int r = header_is(filter, name);
        if (r < 0)
            return -1;
        if (r == 1)
            return header_open(filter, data, base);
    }
}

// Reads a parameter's number up to `end` into *value: 0, -1 at the end of the filter or at a
// '/', BTB_FILTER_BAD at the 16th character.
static int param_number(int filter, char end, int32_t *value) {
    char text[BTB_NUMBER_MAX + 1];
    for (int n = 0;; n++) {
        int c = filter_byte(filter);
        if (c < 0 || c == '/')
            return -1;
        if (c == end) {
            text[n] = 0;
            *value = atoi(text);
            return 0;
        }
        if (n == BTB_NUMBER_MAX)
            return BTB_FILTER_BAD;
        text[n] = (char)c;
    }
}

// The rest of a matching line, after its ':': the type letter, SIZE and OFFSET.
static int param_fields(int filter, btb_param *param) {
    int c;
    do {
        c = filter_byte(filter);
        if (c < 0 || c == '/')
            return -1;
    } while (c != '%');
    param->type = 0;
    while ((c = filter_byte(filter)) != '#') {
        if (c < 0 || c == '/')
            return -1;
        param->type = (uint8_t)c;
    }
    int32_t size, offset;
    int r = param_number(filter, '@', &size);
    if (r == 0)
        r = param_number(filter, ';', &offset);
    if (r < 0)
        return r;
    param->size = (uint8_t)size;
    param->offset = offset;
    return 0;
}

// An entry's name, its first character c already read, compared whole with `name`: 1 when it
// matches (read up to its ':'), 0 when not (its line skipped), -1 at the end of the section.
static int param_is(int filter, int c, const char *name) {
    size_t len = strlen(name), i = 0;
    bool same = true;
    for (;; c = filter_byte(filter)) {
        if (c < 0 || c == '/')
            return -1;
        if (is_line_end(c))
            return 0;
        if (c == ':')
            break;
        if (c == ' ')
            continue;
        if (i < len && name[i] == c)
            i++;
        else
            same = false;
    }
    if (same && i == len)
        return 1;
    return skip_line(filter, true) < 0 ? -1 : 0;
}

int btb_find_param(int filter, int32_t section, const char *name, btb_param *param) {
    if (lseek(filter, section, SEEK_FROM_START) != section)
        return -1;
    for (;;) {
        int c = filter_byte(filter);
        if (c < 0 || c == '/')
            return -1;
        if (c == ' ' || is_line_end(c))
            continue;
        if (c == '#') {
            if (skip_line(filter, true) < 0)
                return -1;
            continue;
        }
        int r = param_is(filter, c, name);
        if (r < 0)
            return -1;
        if (r == 1)
            return param_fields(filter, param);
    }
}

}  // namespace korvex
