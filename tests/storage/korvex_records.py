#!/usr/bin/env python3
"""korvex_records - an independent reader of the instrument's stored records.

Decodes, with Python's struct module and nothing of the firmware's code, the two records the
instrument stores: the 324-byte setup record ("/etc/.setup", "/etc/.bsetup", the factory
images) and the 740-byte test record (the files under /mem1, "/etc/.mem"). Tests use it to read
back what the firmware wrote; a record cut out of a card image decodes the same way.

    import korvex_records as kr
    setup = kr.decode_setup(open("setup.bin", "rb").read())      # {"model": 0x6116, ...}
    rec = kr.decode_test_record(open("-C001O1", "rb").read())    # {"test_type": 1, ...}
    kr.record_file_name(rec)                                     # "-C001O1"

From the command line:  python3 korvex_records.py setup|record FILE
Every multi-byte field is little-endian; texts are zero-terminated within their field and are
given as str (latin-1) up to the first zero; byte areas are given as bytes.
"""
import struct
import sys

SETUP_SIZE = 324
TEST_RECORD_SIZE = 740

# The setup record: (name, offset, struct format). Names are those of the filter file
# "/usr/share/btb/.fsetup", which leaves out battType, mainsFreq, pcSpeed, calSpare, sortOrder
# and the reserved bytes.
SETUP_FIELDS = [
    ("model", 0, "<H"), ("release", 2, "<H"), ("battType", 4, "B"), ("dateFmt", 5, "B"),
    ("bklitdelay", 6, "B"), ("shutoff", 7, "B"), ("mainsFreq", 8, "B"), ("langu", 9, "B"),
    ("sndlevel", 10, "B"), ("pcSpeed", 11, "<H"), ("calDate", 13, "<I"),
    ("calSpare", 17, "<I"), ("calSite", 21, "<H"),
    ("contcmpRe", 23, "<f"), ("contcmpRn", 27, "<f"), ("contcmpRl", 31, "<f"),
    ("loopcmpRe", 35, "<f"), ("loopcmpRn", 39, "<f"), ("loopcmpRl", 43, "<f"),
    ("3PcmpRe", 47, "<f"), ("3PcmpRn", 51, "<f"), ("3PcmpRl", 55, "<f"),
    ("contrastLvl", 59, "B"), ("lumLvl", 60, "B"), ("UlCode", 61, "B"), ("VbipOn", 62, "B"),
    ("contalarm", 63, "<f"), ("contalarmOn", 67, "B"), ("contleadOn", 68, "B"),
    ("contpol", 69, "B"), ("contRep", 70, "b"), ("contcurrt", 71, "B"),
    ("ohmalarm", 72, "<f"), ("ohmalarmOn", 76, "B"), ("ohmleadOn", 77, "B"), ("ohmrep", 78, "b"),
    ("MGalarm5", 79, "<f"), ("MGalarm10", 83, "<f"), ("MGalarm25", 87, "<f"),
    ("MGalarm50", 91, "<f"), ("MGalarm1k", 95, "<f"), ("MGalarmOn", 99, "B"),
    ("MGrepeat", 100, "b"), ("MGvtest", 101, "b"), ("MGsmooth", 102, "b"),
    ("3PAlarm", 103, "<f"), ("3PAlarmOn", 107, "B"), ("3PLeadOn", 108, "B"),
    ("3Pmode", 109, "B"), ("3PRepeat", 110, "b"),
    ("loopZseuil0", 111, "<f"), ("loopZseuil1", 115, "<f"), ("loopZseuil2", 119, "<f"),
    ("loopZseuilOn", 123, "B"), ("loopZAseuil", 124, "<f"), ("loopZAseuilOn", 128, "B"),
    ("loopLeadOn", 129, "B"), ("loopSmth", 130, "b"), ("loopRep", 131, "b"),
    ("loopCurrt", 132, "b"),
    ("lineAlarm0", 133, "<f"), ("lineAlarm1", 137, "<f"), ("lineAlarm2", 141, "<f"),
    ("lineAlarmOn", 145, "B"), ("dropAlarm", 146, "<f"), ("dropAlarmOn", 150, "B"),
    ("loopUseUf", 151, "B"), ("zidvToggle", 152, "B"),
    ("fuseDelay", 153, "<i"), ("fuseType", 157, "<i"), ("fuseIn", 161, "<i"),
    ("rcdalarm0", 165, "<f"), ("rcdalarm1", 169, "<f"), ("rcdalarmOn", 173, "<i"),
    ("rcdcurrt", 177, "<f"), ("rcdtime", 181, "<f"), ("rcdwav", 185, "B"),
    ("rcdinput", 186, "B"), ("rcdIrate", 187, "B"), ("rcdpwr", 188, "B"), ("rcdtyp", 189, "B"),
    ("rcdItype", 190, "<h"), ("rcdLeadOnDt", 192, "B"), ("rcdLeadOnDn", 193, "B"),
    ("rcdUfChk", 194, "<f"),
] + [
    # rcd<k>iD<m>ta<j>: RCD kind k, test-current multiplier m, j 0 minimum 1 maximum trip time
    ("rcd%diD%dta%d" % (k, m, j), 198 + 32 * k + 8 * m + 4 * j, "<f")
    for k in range(3) for m in range(4) for j in range(2)
] + [
    ("rcdBsnsRa", 294, "B"), ("rcdBon", 295, "B"), ("clmpAlarm", 296, "<f"),
    ("clmpAlarmOn", 300, "B"), ("dbg", 301, "B"), ("bipFlg", 302, "B"), ("VbipFlg", 303, "B"),
    ("iUref", 304, "B"), ("RcdSWait", 305, "B"), ("MaxIfiles", 306, "c"), ("memMode", 307, "B"),
    ("sortOrder", 308, "B"), ("reserved", 309, "15s"),
]

# The test record: (name, offset, struct format). "s" formats of texts are decoded to str.
RECORD_TEXTS = {"identity_text", "model_text", "version_text", "object_name_1",
                "object_name_2", "object_name_3", "record_name", "end_marker"}
RECORD_FIELDS = [
    ("user_header", 0, "32s"), ("identity_text", 32, "26s"), ("identity_code_lo", 58, "B"),
    ("identity_code_hi", 59, "B"), ("serial_number", 60, "<I"), ("saved_time", 64, "<i"),
    ("reserved_68", 68, "8s"), ("model_text", 76, "8s"), ("version_text", 84, "12s"),
    ("test_type", 96, "<i"),
    ("rcd_kind", 100, "<H"), ("rcd_multiplier", 102, "<h"), ("rcd_type", 104, "B"),
    ("rcdb_board", 105, "B"), ("device_kind", 106, "B"), ("reserved_107", 107, "B"),
    ("device_time", 108, "<f"), ("device_current", 112, "<f"), ("mains_range", 116, "B"),
    ("network_choice", 117, "B"),
    ("ul_code", 118, "<h"), ("limit", 120, "<f"), ("limit_on", 124, "B"),
    ("reserved_125", 125, "7s"), ("rcd_limit_mode", 132, "B"), ("lead_values", 133, "<3f"),
    ("lead_on", 145, "B"), ("reserved_146", 146, "2s"), ("message_number", 148, "<h"),
    ("voltages", 150, "183s"), ("reserved_333", 333, "B"), ("parameters", 334, "46s"),
    ("results", 380, "140s"), ("r8c_registers", 520, "78s"), ("reserved_598", 598, "2s"),
    ("error_word", 600, "<i"), ("warning_word", 604, "<i"), ("info_message", 608, "<h"),
    ("error_message", 610, "<h"), ("label", 612, "<h"), ("pass_mark_1", 614, "B"),
    ("pass_mark_2", 615, "B"), ("object_name_1", 616, "23s"), ("object_name_2", 639, "23s"),
    ("object_name_3", 662, "23s"), ("record_name", 685, "23s"), ("end_marker", 708, "32s"),
]
# The RCD trip-time types (11 to 14) keep their maximum trip time where the others keep their
# limit choice: an f32 over limit_on and the first three reserved bytes after it.
RECORD_OVERLAYS = [("rcd_limit_max", 124, "<f")]

# File letters of the record types 1 to 24; '_' for any other type.
TYPE_LETTERS = "COMELLZZSITTNNRRAPWWFHDD"


def _decode(fields, data, texts=()):
    out = {}
    for name, offset, fmt in fields:
        value = struct.unpack_from(fmt, data, offset)
        if fmt.endswith("s") and name in texts:
            value = value[0].split(b"\0", 1)[0].decode("latin-1")
        elif fmt == "c":
            value = value[0].decode("latin-1")
        elif len(value) == 1:
            value = value[0]
        out[name] = value
    return out


def decode_setup(data):
    """The fields of a 324-byte setup record, by the filter file's names."""
    if len(data) != SETUP_SIZE:
        raise ValueError("a setup record has %d bytes, not %d" % (SETUP_SIZE, len(data)))
    return _decode(SETUP_FIELDS, data)


def decode_test_record(data):
    """The fields of a 740-byte test record; rcd_limit_max reads limit_on's bytes as an f32."""
    if len(data) != TEST_RECORD_SIZE:
        raise ValueError("a test record has %d bytes, not %d" % (TEST_RECORD_SIZE, len(data)))
    out = _decode(RECORD_FIELDS, data, RECORD_TEXTS)
    out.update(_decode(RECORD_OVERLAYS, data))
    return out


def type_letter(test_type):
    return TYPE_LETTERS[test_type - 1] if 1 <= test_type <= len(TYPE_LETTERS) else "_"


def record_mark(rec):
    """'O' pass, 'K' fail, 'U' not judged, from the marks, error words and error message."""
    m1, m2 = rec["pass_mark_1"], rec["pass_mark_2"]
    e = rec["error_message"] != 0 or rec["error_word"] != 0 or rec["warning_word"] != 0
    fail, good = (1, 3), (0, 2)
    if m1 in fail:
        return "K"
    if m1 in good:
        return "K" if e or m2 in fail else "O"
    if m2 in fail or e:
        return "K"
    return "O" if m2 in good else "U"


def record_file_name(rec, index="1"):
    """The file name a record is saved under: '-', letter, "%03d" label, mark, index."""
    return "-%s%03d%s%s" % (type_letter(rec["test_type"]), rec["label"], record_mark(rec), index)


def layout_gaps(fields, size, overlays=()):
    """Byte positions no field covers or more than one covers (empty when they tile the record)."""
    cover = [0] * size
    for _, offset, fmt in fields:
        for i in range(offset, offset + struct.calcsize(fmt)):
            cover[i] += 1
    return [i for i, n in enumerate(cover) if n != 1]


def main(argv):
    if len(argv) != 3 or argv[1] not in ("setup", "record"):
        print("usage: korvex_records.py setup|record FILE", file=sys.stderr)
        return 2
    with open(argv[2], "rb") as f:
        data = f.read()
    fields = decode_setup(data) if argv[1] == "setup" else decode_test_record(data)
    for name, value in fields.items():
        print("%s = %r" % (name, value))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
