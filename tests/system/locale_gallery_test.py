#!/usr/bin/env python3
"""The gallery of the English message pictures that the build drew, against docs/messages.png.

    locale_gallery_test.py BUILT_PNG GOLDEN_PNG

The two pictures must be the same size and the same pixel for pixel; a difference names the
first place that differs. KORVEX_UPDATE_GOLDEN=1 copies the built gallery over the golden one
(after a message's text changed on purpose). The PNGs are read here, not by the tool that
wrote them: signature, chunks with their CRCs, the zlib stream, filters 0 to 4.
"""
import os
import shutil
import struct
import sys
import zlib

BUILT = GOLDEN = None


def png_rows(path):
    """(width, height, rows of packed bits, 1 white) of a 1-bit grey PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    at, idat, header = 8, b"", None
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        crc, = struct.unpack(">I", data[at + 8 + size:at + 12 + size])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("%s: the CRC of %s is wrong" % (path, kind))
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + size
    width, height, depth, colour = header[:4]
    if (depth, colour) != (1, 0):
        raise ValueError("%s: not a 1-bit grey picture" % path)
    raw = zlib.decompress(idat)
    stride = (width + 7) // 8
    rows, previous = [], bytes(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        if kind != 0:
            line = unfilter(kind, bytearray(line), previous)
        rows.append(bytes(line))
        previous = rows[-1]
    return width, height, rows


def unfilter(kind, line, previous):
    """A row filtered with filter 1 to 4 (one byte a pixel group at one bit a pixel)."""
    for i in range(len(line)):
        left = line[i - 1] if i else 0
        up, corner = previous[i], previous[i - 1] if i else 0
        if kind == 1:
            line[i] = (line[i] + left) & 255
        elif kind == 2:
            line[i] = (line[i] + up) & 255
        elif kind == 3:
            line[i] = (line[i] + (left + up) // 2) & 255
        elif kind == 4:
            p = left + up - corner
            near = min((abs(p - left), left), (abs(p - up), up), (abs(p - corner), corner),
                       key=lambda t: t[0])[1]
            line[i] = (line[i] + near) & 255
    return line


def main():
    if os.environ.get("KORVEX_UPDATE_GOLDEN") == "1":
        shutil.copyfile(BUILT, GOLDEN)
        print("wrote %s" % GOLDEN)
    bw, bh, built = png_rows(BUILT)
    gw, gh, golden = png_rows(GOLDEN)
    if (bw, bh) != (gw, gh):
        print("the built gallery is %d x %d, %s is %d x %d" % (bw, bh, GOLDEN, gw, gh))
        return 1
    for y in range(bh):
        if built[y] != golden[y]:
            x = next(i for i in range(bw)
                     if (built[y][i // 8] ^ golden[y][i // 8]) >> (7 - i % 8) & 1)
            print("the built gallery differs from %s first at (%d, %d)" % (GOLDEN, x, y))
            return 1
    print("the gallery of %d x %d pixels matches" % (bw, bh))
    return 0


if __name__ == "__main__":
    BUILT, GOLDEN = sys.argv[1:3]
    sys.exit(main())
