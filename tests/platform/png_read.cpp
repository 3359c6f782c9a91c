// png_read.cpp - the PNG reader of png_read.h.
#include "png_read.h"
#include <zlib.h>
#include <cstring>

// PNG stores its lengths, sizes and CRCs big-endian.
static uint32_t be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The zlib stream inflated (zlib checks its Adler-32). False with why on anything else.
static bool png_inflate(const std::vector<uint8_t> &z, size_t line, int height,
                        std::vector<uint8_t> &out, std::string &why) {
    // A picture of width w needs height × (3w + 1) bytes: each line carries one filter byte before
    // its RGB bytes. A negative height counts as 0.
    uLongf len = (uLongf)(line * (size_t)(height > 0 ? height : 0));
    out.resize(len + 1);   // one byte more: a stream longer than the picture shows
    // A stream that inflates to more than the buffer makes uncompress fail, which is reported as a
    // bad stream. A shorter stream shrinks len and is caught later by png_read's size check.
    if (uncompress(out.data(), &len, z.data(), (uLong)z.size()) != Z_OK) {
        why = "bad deflate stream";
        return false;
    }
    out.resize(len);
    return true;
}

png_image png_read(const std::string &bytes) {
    png_image img;
    const uint8_t *p = (const uint8_t *)bytes.data();
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || memcmp(p, sig, 8)) {
        img.error = "no PNG signature";
        return img;
    }
    std::vector<uint8_t> z;
    bool end = false;
    for (size_t at = 8; !end;) {
        // Every chunk takes 12 bytes beyond its data: length, type and CRC. The loop only stops at
        // IEND, so a file without IEND ends here as truncated.
        if (at + 12 > bytes.size()) {
            img.error = "truncated chunk";
            return img;
        }
        uint32_t len = be32(p + at);
        std::string type(bytes, at + 4, 4);
        // The CRC covers the type and data but not the length field.
        if (at + 12 + len > bytes.size() ||
            crc32(0, (const Bytef *)p + at + 4, len + 4) != be32(p + at + 8 + len)) {
            img.error = "bad chunk " + type;
            return img;
        }
        const uint8_t *d = p + at + 8;
        if (type == "IHDR") {
            img.width = (int)be32(d);
            img.height = (int)be32(d + 4);
            // IHDR bytes 8, 9 and 12 are the bit depth, colour type (2 is RGB) and interlace
            // method. The error is only recorded here, and parsing goes on to IEND before it is
            // acted on.
            if (d[8] != 8 || d[9] != 2 || d[12] != 0)
                img.error = "not 8-bit RGB";
        } else if (type == "IDAT") {
            // The zlib stream may be split over several IDAT chunks, so they are joined in order.
            // Any other chunk type is skipped.
            z.insert(z.end(), d, d + len);
        } else if (type == "IEND") {
            end = true;
        }
        at += 12 + len;
    }
    std::vector<uint8_t> raw;
    if (!img.error.empty() || !png_inflate(z, (size_t)img.width * 3 + 1, img.height, raw,
                                           img.error))
        return img;
    size_t line = (size_t)img.width * 3 + 1;
    if (raw.size() != line * img.height) {
        img.error = "wrong amount of image data";
        return img;
    }
    for (int y = 0; y < img.height; y++) {
        // Only filter type 0 (none) is accepted. For such a line the bytes after the filter byte
        // are already the pixels.
        if (raw[y * line] != 0) {
            img.error = "a filtered line";
            return img;
        }
        img.rgb.insert(img.rgb.end(), raw.begin() + y * line + 1, raw.begin() + (y + 1) * line);
    }
    return img;
}
