// png.cpp - the screenshot PNG writer (png.h).
//
// Layout: the signature, IHDR (8-bit truecolour, no interlace), one IDAT holding a zlib
// stream, IEND. The zlib stream is the 2-byte header (deflate, 32 KiB window, no preset
// dictionary), the scan lines - each its filter byte 0 and the pixels - cut into stored blocks
// of at most 65535 bytes, and the Adler-32 of the scan lines. The file is written in full to a
// temporary name beside the target and renamed over it, so a reader never sees half a picture.
#include "png.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

constexpr size_t PNG_STORED_MAX = 65535;

uint32_t png_crc32(uint32_t crc, const uint8_t *p, size_t len) {
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    crc = ~crc;
    for (size_t i = 0; i < len; i++)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t png_adler32(uint32_t adler, const uint8_t *p, size_t len) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    for (size_t i = 0; i < len; i++) {
        a = (a + p[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

static void put_be32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// The picture being written to its file; a chunk's CRC runs over its type and its data.
struct png_out {
    FILE *f;
    uint32_t crc;
    bool failed;
};

static void out_bytes(png_out &o, const uint8_t *p, size_t n, bool in_crc) {
    if (fwrite(p, 1, n, o.f) != n)
        o.failed = true;
    if (in_crc)
        o.crc = png_crc32(o.crc, p, n);
}

static void chunk_begin(png_out &o, const char *type, uint32_t length) {
    uint8_t head[8];
    put_be32(head, length);
    memcpy(head + 4, type, 4);
    out_bytes(o, head, 4, false);
    o.crc = 0;
    out_bytes(o, head + 4, 4, true);
}

static void chunk_end(png_out &o) {
    uint8_t c[4];
    put_be32(c, o.crc);
    out_bytes(o, c, 4, false);
}

// The scan lines as one byte stream: byte i of the stream (filter bytes included).
static uint8_t scan_byte(const uint8_t *rgb, size_t line_bytes, size_t i) {
    size_t line = i / (line_bytes + 1), at = i % (line_bytes + 1);
    return at == 0 ? 0 : rgb[line * line_bytes + at - 1];
}

static void write_idat(png_out &o, int width, int height, const uint8_t *rgb) {
    size_t line_bytes = (size_t)width * 3;
    size_t raw = (line_bytes + 1) * (size_t)height;
    size_t blocks = raw ? (raw + PNG_STORED_MAX - 1) / PNG_STORED_MAX : 1;
    chunk_begin(o, "IDAT", (uint32_t)(2 + blocks * 5 + raw + 4));
    static const uint8_t zhead[2] = {0x78, 0x01};
    out_bytes(o, zhead, 2, true);
    uint32_t adler = 1;
    uint8_t buf[4096];
    size_t done = 0;
    for (size_t b = 0; b < blocks; b++) {
        size_t n = raw - done < PNG_STORED_MAX ? raw - done : PNG_STORED_MAX;
        uint8_t head[5] = {(uint8_t)(b + 1 == blocks), (uint8_t)n, (uint8_t)(n >> 8),
                           (uint8_t)~n, (uint8_t)(~n >> 8)};
        out_bytes(o, head, 5, true);
        for (size_t k = 0; k < n;) {
            size_t m = n - k < sizeof buf ? n - k : sizeof buf;
            for (size_t j = 0; j < m; j++)
                buf[j] = scan_byte(rgb, line_bytes, done + k + j);
            out_bytes(o, buf, m, true);
            adler = png_adler32(adler, buf, m);
            k += m;
        }
        done += n;
    }
    uint8_t tail[4];
    put_be32(tail, adler);
    out_bytes(o, tail, 4, true);
    chunk_end(o);
}

static bool png_encode(png_out &o, int width, int height, const uint8_t *rgb) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out_bytes(o, signature, 8, false);
    uint8_t ihdr[13] = {};
    put_be32(ihdr, (uint32_t)width);
    put_be32(ihdr + 4, (uint32_t)height);
    ihdr[8] = 8;  // bits per sample
    ihdr[9] = 2;  // truecolour
    chunk_begin(o, "IHDR", sizeof ihdr);
    out_bytes(o, ihdr, sizeof ihdr, true);
    chunk_end(o);
    write_idat(o, width, height, rgb);
    chunk_begin(o, "IEND", 0);
    chunk_end(o);
    return !o.failed;
}

int png_write_rgb(const char *path, int width, int height, const uint8_t *rgb) {
    if (width <= 0 || height <= 0) {
        errno = EINVAL;
        return -1;
    }
    char tmp[4096];
    if (snprintf(tmp, sizeof tmp, "%s.part%d", path, (int)getpid()) >= (int)sizeof tmp) {
        errno = ENAMETOOLONG;
        return -1;
    }
    FILE *f = fopen(tmp, "wb");
    if (!f)
        return -1;
    png_out o{f, 0, false};
    bool ok = png_encode(o, width, height, rgb);
    int err = errno;
    if (fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp, path) == 0)
        return 0;
    if (ok)
        err = errno;
    unlink(tmp);
    errno = err ? err : EIO;
    return -1;
}
