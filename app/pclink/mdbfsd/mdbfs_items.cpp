// mdbfs_items.cpp - the item coding of the file-access protocol: records to items and back,
// driven by descriptor lists.
//
// Records are walked field after field with no alignment gaps: the field after a u8 starts at
// the very next byte, whatever the record's own layout (the two result lists with a u8 before
// an i32 rely on it). An item is a u32 length L and L data bytes; a result item of n bytes has
// L = 4 for n <= 4, else n rounded down to a multiple of 4, plus 4, and is padded with zeros.
//
// Decoding never reads outside the call's bytes: every item's length is checked against what
// is left of the packet, and a string must hold its NUL inside its item. Encoding never writes
// past the room it is given.
#include <cstring>
#include "pclink/mdbfsd/mdbfs.h"

namespace korvex {

static uint32_t get_u32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void put_u32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// ---------------------------------------------------------------- decoding
struct decode_cursor {
    const uint8_t *in;
    int32_t left;      // packet bytes not yet consumed
    int32_t consumed;
};

// Takes one item: its data in *data and length in *length. -1 when it runs past the packet.
static int take_item(decode_cursor *c, const uint8_t **data, uint32_t *length) {
    if (c->left < 4)
        return -1;
    uint32_t l = get_u32(c->in + c->consumed);
    if (l > (uint32_t)(c->left - 4))
        return -1;
    *data = c->in + c->consumed + 4;
    *length = l;
    c->consumed += 4 + (int32_t)l;
    c->left -= 4 + (int32_t)l;
    return 0;
}

static int decode_list(uint8_t *record, decode_cursor *c, int32_t budget,
                       const mdbfs_field *list) {
    int32_t produced = 0;
    for (const mdbfs_field *f = list; f->type != MDBFS_END && produced < budget && c->left > 0;
         f++) {
        const uint8_t *data;
        uint32_t l;
        switch (f->type) {
        case MDBFS_SKIP: continue;
        case MDBFS_LIST: {
            if (f->indirect)
                return -1;  // no argument list carries one: refused rather than allocated
            int n = decode_list(record + produced, c, budget - produced, f->nested);
            if (n < 0)
                return -1;
            produced += n;
            continue;
        }
        case MDBFS_STRING: {
            if (take_item(c, &data, &l) < 0 || (l && !memchr(data, 0, l)))
                return -1;
            const char *text = l ? (const char *)data : nullptr;
            memcpy(record + produced, &text, sizeof text);
            break;
        }
        case MDBFS_BUFFER: {
            if (take_item(c, &data, &l) < 0)
                return -1;
            mdbfs_buffer b{(int32_t)l, data};
            memcpy(record + produced, &b, sizeof b);
            break;
        }
        default:
            if (f->type > MDBFS_LIST || f->size > 4)
                return -1;
            if (take_item(c, &data, &l) < 0 || l > 4 || l < f->size)
                return -1;
            memcpy(record + produced, data, f->size);
            break;
        }
        produced += f->size;
    }
    return produced;
}

int mdbfs_decode_args(void *record, const uint8_t *in, int32_t in_bytes, int32_t *budget,
                      const mdbfs_field *list) {
    if (!budget || !list || !in || in_bytes < 0)
        return -1;
    if (!record) {
        *budget = 0;
        return 0;
    }
    decode_cursor c{in, in_bytes, 0};
    int n = decode_list((uint8_t *)record, &c, *budget, list);
    *budget = c.consumed;
    return n;
}

// ---------------------------------------------------------------- encoding
struct encode_cursor {
    uint8_t *out;
    int32_t room;
    int32_t written;
};

static uint32_t item_length(uint32_t n) { return n <= 4 ? 4 : (n & ~3u) + 4; }

// Writes one item of n data bytes (padded with zeros). -1 when it does not fit.
static int put_item(encode_cursor *c, const void *data, uint32_t n) {
    uint32_t l = item_length(n);
    if ((uint32_t)(c->room - c->written) < 4 + l)
        return -1;
    uint8_t *p = c->out + c->written;
    put_u32(p, l);
    if (n)
        memcpy(p + 4, data, n);
    memset(p + 4 + n, 0, l - n);
    c->written += 4 + (int32_t)l;
    return 0;
}

static int encode_list(encode_cursor *c, const uint8_t *record, int32_t budget,
                       const mdbfs_field *list);

// An indirect field: a u32 holding the record bytes the nested encoding consumed, then that
// encoding; a null pointer gives the u32 0 alone. The record bytes consumed, or -1.
static int encode_indirect(encode_cursor *c, const uint8_t *field, int32_t budget,
                           const mdbfs_field *nested) {
    const uint8_t *target;
    memcpy(&target, field, sizeof target);
    if (c->room - c->written < 4)
        return -1;
    int32_t at = c->written;
    c->written += 4;
    int n = 0;
    if (target && (n = encode_list(c, target, budget, nested)) < 0)
        return -1;
    put_u32(c->out + at, (uint32_t)n);
    return n + 4;
}

// The record bytes consumed: each field's size, and for an indirect field the pointer plus
// what its nested encoding consumed (the record itself advances by the pointer only).
static int encode_list(encode_cursor *c, const uint8_t *record, int32_t budget,
                       const mdbfs_field *list) {
    int32_t consumed = 0, at = 0;  // at: the field's offset in the record
    for (const mdbfs_field *f = list; f->type != MDBFS_END && consumed < budget; f++) {
        const uint8_t *field = record + at;
        switch (f->type) {
        case MDBFS_SKIP: continue;
        case MDBFS_LIST: {
            int n = f->indirect ? encode_indirect(c, field, budget - consumed, f->nested)
                                : encode_list(c, field, budget - consumed, f->nested);
            if (n < 0)
                return -1;
            consumed += n;
            at += f->indirect ? (int32_t)sizeof(void *) : n;
            continue;
        }
        case MDBFS_STRING: {
            const char *text;
            memcpy(&text, field, sizeof text);
            if (text ? put_item(c, text, (uint32_t)strlen(text) + 1) : put_item(c, "", 0))
                return -1;
            break;
        }
        case MDBFS_BUFFER: {
            mdbfs_buffer b;
            memcpy(&b, field, sizeof b);
            if (!b.data || put_item(c, b.data, b.length > 0 ? (uint32_t)b.length : 0) < 0)
                return -1;
            break;
        }
        default:
            if (f->type > MDBFS_LIST || put_item(c, field, f->size) < 0)
                return -1;
            break;
        }
        consumed += f->size;
        at += f->size;
    }
    return consumed;
}

int mdbfs_encode_results(uint8_t *out, int32_t out_room, const void *record, int32_t *budget,
                         const mdbfs_field *list) {
    if (!out || !budget || !list || out_room < 0)
        return -1;
    if (!record) {
        *budget = 0;
        return 0;
    }
    encode_cursor c{out, out_room, 0};
    int n = encode_list(&c, (const uint8_t *)record, *budget, list);
    if (n < 0)
        return -1;
    *budget = n;
    return c.written;
}

}  // namespace korvex
