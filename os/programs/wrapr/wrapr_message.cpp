// wrapr_message.cpp - numbered messages of a language's "msr.m".
//
// The file holds entries "NUMBER:TEXT" separated by white space, as the scan "%d:%s" reads
// them: a decimal number, a colon right behind it, then a word without blanks. The first
// entry with the number is written without a line end; the search stops at the first entry
// that does not scan, and a message that is not there prints nothing.
#include "programs/wrapr/wrapr.h"
#include <cstring>
#include "ulib/format.h"
#include "ulib/stdio.h"

namespace korvex {

constexpr const char *LOCALE_DIR = "/usr/share/locale/";
constexpr const char *MESSAGE_FILE = "/msr.m";

static bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next byte that is not white space.
static int message_skip_space(FILE *f) {
    int c;
    while ((c = fgetc(f)) != STREAM_EOF && is_space(c)) {
    }
    return c;
}

// Reads "%d": true with *number set, false when no digit comes.
static bool message_number(FILE *f, int32_t *number) {
    int c = message_skip_space(f);
    bool minus = c == '-';
    if (c == '-' || c == '+')
        c = fgetc(f);
    if (c < '0' || c > '9')
        return false;
    uint32_t n = 0;
    for (; c >= '0' && c <= '9'; c = fgetc(f))
        n = n * 10 + (uint32_t)(c - '0');
    ungetc(c, f);
    *number = (int32_t)(minus ? 0u - n : n);
    return true;
}

// Reads ':' and "%s" into text (its first WRAPR_TEXT_MAX characters); *len gets the whole
// word's length. False when the entry does not scan.
static bool message_text(FILE *f, char *text, int *len) {
    if (fgetc(f) != ':')
        return false;
    int c = message_skip_space(f);
    if (c == STREAM_EOF)
        return false;
    int n = 0;
    for (; c != STREAM_EOF && !is_space(c); c = fgetc(f), n++)
        if (n < WRAPR_TEXT_MAX)
            text[n] = (char)c;
    text[n < WRAPR_TEXT_MAX ? n : WRAPR_TEXT_MAX] = 0;
    *len = n;
    return true;
}

// The entry of `number` in f: 0 written or not there, -1 when its text is over 63 characters.
static int message_find(FILE *f, int32_t number) {
    char text[WRAPR_TEXT_MAX + 1];
    int32_t n;
    int len;
    while (message_number(f, &n) && message_text(f, text, &len)) {
        if (n != number)
            continue;
        if (len > WRAPR_TEXT_MAX)
            return -1;
        wrapr_out(text, len);
        return 0;
    }
    return 0;
}

int wrapr_message(const char *lang, int32_t number) {
    if (strlen(lang) > (size_t)WRAPR_FIELD_MAX)
        return -1;
    char path[64];
    snprintf(path, sizeof path, "%s%s%s", LOCALE_DIR, lang, MESSAGE_FILE);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    int r = message_find(f, number);
    fclose(f);
    return r;
}

}  // namespace korvex
