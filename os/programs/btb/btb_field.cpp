// btb_field.cpp - one field of a data file or device, read and printed after its name, or
// written from a value text.
//
// Multi-byte values are little-endian whatever the processor. A field is at most as wide as
// its type: d, l and f fill a 32-bit value, c one character; a filter that gives a wider SIZE
// (it is held modulo 256, and a filter may come from /etc) is refused before anything moves.
// An s field is read a byte at a time and is never written.
#include "programs/btb/btb.h"
#include <cstring>
#include "ulib/format.h"
#include "ulib/helpers.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

// Whether the parameter's type is one btb handles and its size fits the type's value.
static bool field_fits(const btb_param *p) {
    switch (p->type) {
    case 'd':
    case 'l':
    case 'f':
        return p->size <= 4;
    case 'c':
        return p->size <= 1;
    case 's':
        return true;
    default:
        return false;
    }
}

static uint32_t le_value(const uint8_t b[4]) {
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

static void le_bytes(uint32_t v, uint8_t b[4]) {
    for (int i = 0; i < 4; i++)
        b[i] = (uint8_t)(v >> (8 * i));
}

// "= " and the bytes up to SIZE or the first zero byte (sent too), or the end of the data.
static void field_print_text(int data, int size) {
    printf("= ");
    for (int i = 0; i < size; i++) {
        uint8_t b;
        if (read(data, &b, 1) != 1)
            break;
        write(1, &b, 1);
        if (b == 0)
            break;
    }
    printf("\r\n");
}

int btb_field_read(int data, const btb_param *p) {
    if (!field_fits(p))
        return BTB_ERROR;
    if (p->type == 's') {
        field_print_text(data, p->size);
        return BTB_DONE;
    }
    uint8_t b[4] = {};
    if (p->size > 0)
        read(data, b, p->size);  // a short read leaves the rest 0
    uint32_t v = le_value(b);
    if (p->type == 'd') {
        printf("= %d\r\n", (int)(int32_t)v);
    } else if (p->type == 'l') {
        printf("= %ld\r\n", (long)(int32_t)v);
    } else if (p->type == 'f') {
        float f;
        memcpy(&f, &v, sizeof f);
        char text[FLOAT_EXP_TEXT_SIZE];
        printf("= %s\r\n", float_to_exp_text(text, f));
    } else {
        printf("= %c\r\n", (char)b[0]);
    }
    return BTB_DONE;
}

int btb_field_write(int data, const btb_param *p, const char *value) {
    if (!field_fits(p) || p->type == 's')
        return BTB_ERROR;
    uint8_t b[4] = {};
    if (p->type == 'c') {
        b[0] = (uint8_t)value[0];
    } else if (p->type == 'f') {
        float f = (float)strtod(value, nullptr);
        uint32_t v;
        memcpy(&v, &f, sizeof v);
        le_bytes(v, b);
    } else {
        le_bytes((uint32_t)atoi(value), b);
    }
    if (p->size > 0)
        write(data, b, p->size);  // a write the data refuses is not reported
    return BTB_DONE;
}

}  // namespace korvex
