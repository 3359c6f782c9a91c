#!/usr/bin/env python3
"""record_fields - the fields of a stored test record for the system tests, one "name value"
line each, read by the independent reader korvex_records.py.

    record_fields.py READER_DIR FILE [name@offset:format ...]

Prints the scalar fields the reader decodes (numbers as "%.6g"), then each name given with the
value struct-unpacks from the record at that offset (a field inside the parameter or result
block, as "res_cont.rx@380:<f").
"""
import struct
import sys


def main(argv):
    if len(argv) < 3:
        print("usage: record_fields.py READER_DIR FILE [name@offset:format ...]", file=sys.stderr)
        return 2
    sys.path.insert(0, argv[1])
    import korvex_records as kr
    with open(argv[2], "rb") as f:
        data = f.read()
    for name, value in kr.decode_test_record(data).items():
        if isinstance(value, (int, float)):
            print("%s %s" % (name, "%.6g" % value if isinstance(value, float) else value))
    print("file_name %s" % kr.record_file_name(kr.decode_test_record(data)))
    for wanted in argv[3:]:
        name, rest = wanted.split("@", 1)
        offset, fmt = rest.split(":", 1)
        value = struct.unpack_from(fmt, data, int(offset))[0]
        print("%s %s" % (name, "%.6g" % value if isinstance(value, float) else value))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
