// m16c_srec.cpp - the resident bootloader's reader of Motorola S-record images (m16c_store.h).
//
// A record: 'S', its type digit, a count of the bytes that follow (address, data, checksum),
// the address (2 bytes for S0, S1, S5 and S9; 3 for S2, S6 and S8; 4 for S3 and S7), the data
// and a checksum that makes the low byte of the sum of count, address and data bytes 0xFF.
// S1 to S3 carry data; S7 to S9 end the image; S0 (header) and S5, S6 (record counts) are
// checked and passed over. Line ends may stand between records. The image is sent as text
// padded to whole transfer blocks, so nothing after the termination record is read.
#include <cstdio>
#include <cstring>
#include "m16c_store.h"

struct srec_reader {
    const char *text;
    uint32_t length, at;
    int record;  // the record being read, from 1
    char *why;
};

static int srec_fail(srec_reader &r, const char *what) {
    snprintf(r.why, 64, "record %d: %s", r.record, what);
    return -1;
}

static int srec_nibble(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
         : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The next two hexadecimal digits as a byte, or -1.
static int srec_byte(srec_reader &r) {
    if (r.at + 2 > r.length)
        return -1;
    int hi = srec_nibble(r.text[r.at]), lo = srec_nibble(r.text[r.at + 1]);
    if (hi < 0 || lo < 0)
        return -1;
    r.at += 2;
    return hi << 4 | lo;
}

// Address bytes of each record type; 0: no such type.
static const int srec_address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

static void srec_store(uint32_t address, uint8_t b, uint8_t *image, uint8_t *written) {
    if (address < M16C_PROGRAM_FIRST || address - M16C_PROGRAM_FIRST >= M16C_PROGRAM_SIZE)
        return;
    uint32_t i = address - M16C_PROGRAM_FIRST;
    image[i] = b;
    written[i / 8] |= (uint8_t)(1u << (i % 8));
}

// One record from r.at on: 1 a termination record, 0 another record, -1 a fault.
static int srec_record(srec_reader &r, uint8_t *image, uint8_t *written) {
    if (r.text[r.at] != 'S')
        return srec_fail(r, "does not start with 'S'");
    char t = r.at + 1 < r.length ? r.text[r.at + 1] : '\0';
    if (t < '0' || t > '9' || srec_address_bytes[t - '0'] == 0)
        return srec_fail(r, "no such record type");
    int type = r.text[r.at + 1] - '0', address_bytes = srec_address_bytes[type];
    r.at += 2;
    int count = srec_byte(r);
    if (count < address_bytes + 1)
        return srec_fail(r, "bad count");
    unsigned sum = (unsigned)count;
    uint32_t address = 0;
    for (int i = 0; i < address_bytes; i++) {
        int b = srec_byte(r);
        if (b < 0)
            return srec_fail(r, "bad hexadecimal digit");
        sum += (unsigned)b;
        address = address << 8 | (uint32_t)b;
    }
    for (int i = 0; i < count - address_bytes - 1; i++) {
        int b = srec_byte(r);
        if (b < 0)
            return srec_fail(r, "bad hexadecimal digit");
        sum += (unsigned)b;
        if (type >= 1 && type <= 3)
            srec_store(address + (uint32_t)i, (uint8_t)b, image, written);
    }
    int check = srec_byte(r);
    if (check < 0)
        return srec_fail(r, "bad hexadecimal digit");
    if (((sum + (unsigned)check) & 0xFF) != 0xFF)
        return srec_fail(r, "bad checksum");
    return type >= 7 ? 1 : 0;
}

int m16c_srec_read(const char *text, uint32_t length, uint8_t *image, uint8_t *written,
                   char *why) {
    memset(image, 0xFF, M16C_PROGRAM_SIZE);
    memset(written, 0, M16C_PROGRAM_SIZE / 8);
    srec_reader r{text, length, 0, 0, why};
    for (;;) {
        while (r.at < length && (text[r.at] == '\r' || text[r.at] == '\n'))
            r.at++;
        r.record++;
        if (r.at >= length || text[r.at] == '\0')
            return srec_fail(r, "the image ends without a termination record");
        int rc = srec_record(r, image, written);
        if (rc != 0)
            return rc < 0 ? -1 : 0;
    }
}
