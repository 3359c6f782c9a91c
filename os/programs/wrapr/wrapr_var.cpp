// wrapr_var.cpp - the variables of one run, as records appended to "/var/.wrpr".
//
// A look-up reads the file from its start, record by record: the stored name byte by byte
// (its zero byte too), then its type and size, seeking over the value of a record whose name
// differs. A record's size is fixed when it is made; no record is ever removed.
#include "programs/wrapr/wrapr.h"
#include <cstring>
#include "ulib/syscalls.h"

namespace korvex {

constexpr int SEEK_FROM_START = 0, SEEK_FROM_HERE = 1, SEEK_FROM_END = 2;

bool wrapr_is_name_char(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads the next record's name and compares it with name: 1 same, 0 another, -1 at the end of
// the file.
static int var_name_is(int fd, const char *name) {
    bool same = true;
    for (size_t i = 0;; i++) {
        char c;
        if (read(fd, &c, 1) != 1)
            return -1;
        if (same)
            same = c == name[i];  // name[i] is inside name while every byte before matched
        if (c == 0)
            return same ? 1 : 0;
    }
}

// The file position of the type byte of variable name's record, or -1.
static int var_find(int fd, const char *name) {
    if (lseek(fd, 0, SEEK_FROM_START) != 0)
        return -1;
    for (;;) {
        int r = var_name_is(fd, name);
        if (r < 0)
            return -1;
        int at = lseek(fd, 0, SEEK_FROM_HERE);
        uint8_t head[2];
        if (at < 0 || read(fd, head, 2) != 2)
            return -1;
        if (r == 1)
            return at;
        if (lseek(fd, head[1], SEEK_FROM_HERE) < 0)
            return -1;
    }
}

int wrapr_var_append(int fd, const char *name, uint8_t type, uint8_t size, const uint8_t *value) {
    static const uint8_t zeros[WRAPR_VALUE_MAX] = {};
    int len = (int)strlen(name) + 1;
    uint8_t head[2] = {type, size};
    if (size > WRAPR_VALUE_MAX || lseek(fd, 0, SEEK_FROM_END) < 0 || write(fd, name, len) != len ||
        write(fd, head, 2) != 2)
        return -1;
    if (size > 0 && write(fd, value ? value : zeros, size) != size)
        return -1;
    return 0;
}

int wrapr_var_get(int fd, const char *name, uint8_t *type, uint8_t *size, uint8_t *value) {
    int at = var_find(fd, name);
    uint8_t head[2];
    if (at < 0 || lseek(fd, at, SEEK_FROM_START) != at || read(fd, head, 2) != 2 ||
        head[1] > WRAPR_VALUE_MAX)
        return -1;
    *type = head[0];
    *size = head[1];
    if (value) {
        memset(value, 0, WRAPR_VALUE_MAX);
        if (head[1] > 0 && read(fd, value, head[1]) != head[1])
            return -1;
    }
    return 0;
}

int wrapr_var_set(int fd, const char *name, uint8_t type, const uint8_t *value) {
    int at = var_find(fd, name);
    uint8_t head[2];
    if (at < 0 || lseek(fd, at, SEEK_FROM_START) != at || read(fd, head, 2) != 2 ||
        head[1] > WRAPR_VALUE_MAX)
        return -1;
    if (head[0] != type && (lseek(fd, at, SEEK_FROM_START) != at || write(fd, &type, 1) != 1 ||
                            lseek(fd, 1, SEEK_FROM_HERE) < 0))
        return -1;
    return head[1] == 0 || write(fd, value, head[1]) == head[1] ? 0 : -1;
}

}  // namespace korvex
