#!/usr/bin/python3
"""An independent reader of a flash partition sealed by the instrument's boot -w.

    trailer_check.py CHIP_FILE PARTITION_OFFSET PARTITION_SIZE IMAGE_FILE BLOCK MARK

The chip file holds every flash byte inverted. The partition must hold IMAGE_FILE filled with
0x1A up to a multiple of BLOCK from its start, and in its last 12 bytes the trailer
{u32 0, u32 size, u16 CRC-16/MODBUS of the image, u16 MARK}, little-endian. Prints what it
found and "trailer ok", or the first difference; the exit status says the same.
"""
import struct
import sys

import crcmod.predefined


def main():
    chip, offset, size, image_path, block, mark = sys.argv[1:7]
    offset, size, block, mark = int(offset, 0), int(size, 0), int(block), int(mark, 0)
    with open(image_path, "rb") as f:
        image = f.read()
    image += b"\x1a" * (-len(image) % block)
    with open(chip, "rb") as f:
        f.seek(offset)
        held = bytes(b ^ 0xFF for b in f.read(len(image)))
        f.seek(offset + size - 12)
        raw = f.read(12)
    raw += b"\x00" * (12 - len(raw))  # a hole reads as zeros: erased flash
    trailer = bytes(b ^ 0xFF for b in raw)
    start, length, crc, found_mark = struct.unpack("<IIHH", trailer)
    want_crc = crcmod.predefined.mkCrcFun("modbus")(image)
    print("trailer: start %d size %d crc 0x%04X mark 0x%04X" % (start, length, crc, found_mark))
    if held != image:
        print("the partition does not hold the image")
        return 1
    if (start, length, crc, found_mark) != (0, len(image), want_crc, mark):
        print("want: start 0 size %d crc 0x%04X mark 0x%04X" % (len(image), want_crc, mark))
        return 1
    print("trailer ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
