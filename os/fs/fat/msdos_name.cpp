// msdos_name.cpp - 8.3 names: converting a name to the 11 bytes of a short entry and back.
//
// msdos stores a name's characters as given (no change of case). A name that a PC would flag
// as a bad short name is refused rather than written: a second '.', a leading space, or a
// character PCs do not allow. Shown, a name keeps its inner spaces and loses the padding, so
// every listed name converts back to the bytes it came from.
#include <cctype>
#include <cstring>
#include "fs/fat/fat.h"
#include "ulib/strnlen.h"

namespace korvex {

bool fat_char_allowed(uint8_t c) {
    return c >= 0x20 && c != 0x7F && !strchr("*?<>|\"\\/:", c);
}

int msdos_make_name(const char *name, uint8_t *out) {
    memset(out, ' ', 11);
    if (!name || !*name)
        return -1;
    if (name[0] == '.') {  // "." and "..": the directory and its parent
        out[0] = '.';
        if (name[1] == '.')
            out[1] = '.';
        return 0;
    }
    size_t len = strnlen(name, 12);
    const char *dot = (const char *)memchr(name, '.', len);
    size_t base = dot ? (size_t)(dot - name) : len;
    size_t ext = dot ? len - base - 1 : 0;
    if (base > 8 || ext > 3 || name[0] == ' ' || (dot && memchr(dot + 1, '.', ext)))
        return -1;
    for (size_t i = 0; i < len; i++)
        if (&name[i] != dot && !fat_char_allowed((uint8_t)name[i]))
            return -1;
    memcpy(out, name, base);
    if (dot)
        memcpy(out + 8, dot + 1, ext);
    if (out[0] == FAT_SLOT_DELETED)
        out[0] = FAT_SLOT_E5;
    return 0;
}

// The characters of one part up to its last non-space: their number.
static int part_length(const uint8_t *p, int n) {
    while (n > 0 && p[n - 1] == ' ')
        n--;
    return n;
}

void msdos_print_name(const uint8_t *name, uint8_t case_bits, char *out) {
    int n = 0, base = part_length(name, 8), ext = part_length(name + 8, 3);
    for (int i = 0; i < base; i++) {
        uint8_t c = i == 0 && name[0] == FAT_SLOT_E5 ? FAT_SLOT_DELETED : name[i];
        out[n++] = (char)((case_bits & FAT_CASE_BASE) ? tolower(c) : c);
    }
    if (ext > 0) {
        out[n++] = '.';
        for (int i = 0; i < ext; i++)
            out[n++] = (char)((case_bits & FAT_CASE_EXT) ? tolower(name[8 + i]) : name[8 + i]);
    }
    out[n] = 0;
}

bool fat_is_dot(const uint8_t *name11) { return name11[0] == '.' && name11[1] == ' '; }
bool fat_is_dotdot(const uint8_t *name11) {
    return name11[0] == '.' && name11[1] == '.' && name11[2] == ' ';
}

}  // namespace korvex
