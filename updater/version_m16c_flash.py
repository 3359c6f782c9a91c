"""The co-processor model's flash state file (m16c_flash.bin) of a factory-programmed
co-processor: the magic word "416F" and 12 reserved bytes, the 512 KiB program area with the
firmware's identifier text (ended by a zero byte) at its start and every other byte erased
(0xFF), then the two 4 KiB data blocks, erased.

    version_m16c_flash.py IDENTIFIER_TEXT_FILE OUTPUT
"""
import struct
import sys

PROGRAM_SIZE = 0x80000
DATA_SIZE = 0x2000
MAGIC = 0x46363134

text = open(sys.argv[1], "rb").read() + b"\0"
program = text + b"\xff" * (PROGRAM_SIZE - len(text))
with open(sys.argv[2], "wb") as out:
    out.write(struct.pack("<4I", MAGIC, 0, 0, 0) + program + b"\xff" * DATA_SIZE)
