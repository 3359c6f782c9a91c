// vfat_name.cpp - long names: their slots, their checksum, and the short alias of a new name.
//
// A long name of n x 13 characters or fewer takes n slots; each character is one byte, stored
// as the low byte of a UTF-16 unit; a 0x0000 terminator and 0xFFFF padding fill the last slot
// unless the name fills it exactly.
//
// The alias is the short entry PCs list a long name by: the name in upper case when that is a
// valid 8.3 name already, otherwise up to six characters of the base, "~" and the lowest
// number that no other short name of the directory has, then the first three characters after
// the last '.'. Spaces and inner dots are dropped, characters a short name may not hold become
// '_'.
#include <cctype>
#include <cstring>
#include "fs/fat/fat.h"
#include "kernel/errors.h"
#include "ulib/strnlen.h"

namespace korvex {

uint8_t vfat_checksum(const uint8_t *name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; i++)
        sum = uint8_t(((sum & 1) << 7 | sum >> 1) + name11[i]);
    return sum;
}

// The byte offsets of a slot's 13 characters.
static constexpr uint8_t s_char_at[VFAT_SLOT_CHARS] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

void vfat_unpack_name_chars(const vfat_slot *slot, uint16_t *out) {
    const uint8_t *p = (const uint8_t *)slot;
    for (int i = 0; i < VFAT_SLOT_CHARS; i++)
        out[i] = fat_get16(p + s_char_at[i]);
}

int vfat_pack_long_name(const char *name, vfat_slot *slots, uint8_t checksum) {
    size_t len = strlen(name);
    if (len == 0 || len > (size_t)VFAT_NAME_MAX)
        return -1;
    int n = (int)((len + VFAT_SLOT_CHARS - 1) / VFAT_SLOT_CHARS);
    for (int k = n; k >= 1; k--) {  // device order: sequence n first
        vfat_slot &s = slots[n - k];
        s = vfat_slot{};
        s.sequence = uint8_t(k | (k == n ? VFAT_LAST : 0));
        s.attr = FAT_ATTR_LONG;
        s.checksum = checksum;
        uint8_t *p = (uint8_t *)&s;
        for (int i = 0; i < VFAT_SLOT_CHARS; i++) {
            size_t pos = (size_t)(k - 1) * VFAT_SLOT_CHARS + (size_t)i;
            uint32_t unit = pos < len ? (uint8_t)name[pos] : pos == len ? 0 : 0xFFFF;
            fat_put16(p + s_char_at[i], unit);
        }
    }
    return n;
}

int vfat_check_name(const char *name) {
    size_t len = strnlen(name, VFAT_NAME_MAX + 1);
    if (len > (size_t)VFAT_NAME_MAX) {
        kernel_error_record(ERR_NAMETOOLONG);
        return -1;
    }
    bool ok = len > 0 && name[0] != '.';
    for (size_t i = 0; ok && i < len; i++)
        ok = fat_char_allowed((uint8_t)name[i]);
    if (!ok)
        kernel_error_record(ERR_INVAL);
    return ok ? 0 : -1;
}

// One character for a short name: upper case, '_' for what a short name may not hold; 0 for
// a space or a dot, which are dropped.
static uint8_t alias_char(uint8_t c) {
    if (c == ' ' || c == '.')
        return 0;
    if (c >= 0x80 || !fat_char_allowed(c) || strchr("+,;=[]", c))
        return '_';
    return (uint8_t)toupper(c);
}

// The alias basis: base and extension converted and cut. Whether nothing but letter case was
// changed (the basis then is the name itself).
static bool alias_basis(const char *name, char *base, int *base_len, char *ext) {
    const char *dot = strrchr(name, '.');
    const char *end = dot ? dot : name + strlen(name);
    bool exact = true;
    int n = 0;
    for (const char *p = name; p < end; p++) {
        uint8_t c = alias_char((uint8_t)*p);
        exact = exact && c == toupper((uint8_t)*p);
        if (c && n < 8)
            base[n++] = (char)c;
        else
            exact = false;
    }
    if (n == 0) {
        base[n++] = '_';
        exact = false;
    }
    *base_len = n;
    memset(ext, ' ', 3);
    int m = 0;
    for (const char *p = dot ? dot + 1 : end; *p; p++) {
        uint8_t c = alias_char((uint8_t)*p);
        exact = exact && c == toupper((uint8_t)*p);
        if (c && m < 3)
            ext[m++] = (char)c;
        else
            exact = false;
    }
    return exact;
}

// "~k" into tail: its length.
static int alias_tail(uint32_t k, char *tail) {
    char digits[7];
    int d = 0;
    do {
        digits[d++] = char('0' + k % 10);
        k /= 10;
    } while (k);
    tail[0] = '~';
    for (int i = 0; i < d; i++)
        tail[1 + i] = digits[d - 1 - i];
    return d + 1;
}

int vfat_make_alias(const fat_volume *v, uint32_t dir_cluster, const char *name, uint8_t *out) {
    char base[8], ext[3];
    int base_len;
    bool exact = alias_basis(name, base, &base_len, ext);
    memset(out, ' ', 11);
    memcpy(out, base, (size_t)base_len);
    memcpy(out + 8, ext, 3);
    if (exact && !fat_dir_has_short(v, dir_cluster, out))
        return 0;
    // some number up to the directory's slot count + 1 is free; 999999 bounds the search
    for (uint32_t k = 1; k <= 999999; k++) {
        char tail[8];
        int t = alias_tail(k, tail);
        int keep = base_len < 8 - t ? base_len : 8 - t;
        memset(out, ' ', 8);
        memcpy(out, base, (size_t)keep);
        memcpy(out + keep, tail, (size_t)t);
        if (!fat_dir_has_short(v, dir_cluster, out))
            return 0;
    }
    return -1;
}

}  // namespace korvex
