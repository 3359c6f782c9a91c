// png.cpp - the LCD's PNG writer (png.h).
//
// Layout: the signature, IHDR (8-bit truecolour, no interlace), one IDAT holding the zlib
// stream of the scan lines (each its filter byte 0 and the pixels), IEND.
#include "png.h"
#include <zlib.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Appends v as four big-endian bytes, the byte order PNG uses for every length and CRC; 320
// becomes 00 00 01 40.
void put_be32(std::string &out, uint32_t v) {
    char b[4] = {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    out.append(b, 4);
}

// A chunk: its length, type and data, and the CRC of its type and data.
void chunk(std::string &out, const char *type, const uint8_t *data, size_t len) {
    put_be32(out, (uint32_t)len);
    // at marks where the type begins, so the CRC covers the type and data (len + 4 bytes) but not
    // the length in front of them.
    size_t at = out.size();
    out.append(type, 4);
    out.append((const char *)data, len);
    put_be32(out, (uint32_t)crc32(0, (const Bytef *)out.data() + at, (uInt)(len + 4)));
}

// The picture's scan lines deflated; false when zlib fails.
bool deflate_lines(int width, int height, const uint8_t *rgb, std::vector<uint8_t> &z) {
    size_t line = (size_t)width * 3;
    std::vector<uint8_t> raw((line + 1) * (size_t)height);
    for (int y = 0; y < height; y++) {
        // Each row in raw is line + 1 bytes, a filter byte 0 and then the pixels; a 320-pixel row
        // takes 961 bytes.
        raw[(line + 1) * y] = 0;
        memcpy(&raw[(line + 1) * y + 1], rgb + line * y, line);
    }
    // compressBound is the worst-case deflated size, so compress2 always has room; z is cut to the
    // real length afterwards.
    uLongf zlen = compressBound((uLong)raw.size());
    z.resize(zlen);
    if (compress2(z.data(), &zlen, raw.data(), (uLong)raw.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    z.resize(zlen);
    return true;
}

bool write_all(int fd, const std::string &bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried, and a short write continues from where it
        // stopped.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

}  // namespace

std::string png_encode_rgb(int width, int height, const uint8_t *rgb) {
    std::vector<uint8_t> z;
    if (width <= 0 || height <= 0 || !deflate_lines(width, height, rgb, z))
        return std::string();
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    std::string out(signature, sizeof signature);
    uint8_t ihdr[13] = {(uint8_t)(width >> 24),  (uint8_t)(width >> 16),  (uint8_t)(width >> 8),
                        (uint8_t)width,          (uint8_t)(height >> 24), (uint8_t)(height >> 16),
                        (uint8_t)(height >> 8),  (uint8_t)height,
                        8,    // bits per sample
                        2,    // truecolour
                        0, 0, 0};
    chunk(out, "IHDR", ihdr, sizeof ihdr);
    chunk(out, "IDAT", z.data(), z.size());
    chunk(out, "IEND", nullptr, 0);
    return out;
}

int png_write_rgb(const char *path, int width, int height, const uint8_t *rgb) {
    std::string png = png_encode_rgb(width, height, rgb);
    if (png.empty()) {
        // png_encode_rgb gives an empty string both for a bad size and for a zlib failure, so the
        // size is checked again to pick errno.
        errno = width <= 0 || height <= 0 ? EINVAL : ENOMEM;
        return -1;
    }
    char tmp[4096];
    // The process id in the temporary name keeps two processes writing the same path off each
    // other's temporary file.
    if (snprintf(tmp, sizeof tmp, "%s.part%d", path, (int)getpid()) >= (int)sizeof tmp) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    bool ok = write_all(fd, png);
    // errno is saved before close, which could overwrite it; a close failure is reported only if
    // the write succeeded.
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp, path) == 0)
        return 0;
    if (ok)
        err = errno;
    // On any failure the temporary file is removed and path is left untouched; an err of 0 becomes
    // EIO.
    unlink(tmp);
    errno = err ? err : EIO;
    return -1;
}
