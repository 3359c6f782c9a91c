#!/usr/bin/env python3
"""The records the firmware wrote (records_dump_test), read back by the independent reader.

    records_decode_test.py DUMP_DIR FSETUP MODEL_BASE MODEL_RCDB MODEL_FAMILY

Checks the reader's tables against the record sizes and the filter file ".fsetup", both
built-in setup images field by field against the factory settings and byte for byte against
the golden image, the setup files of a first start, and a test record with its identity.
"""
import os
import re
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import korvex_records as kr  # noqa: E402

DUMP = FSETUP = None
MODEL_BASE = MODEL_RCDB = MODEL_FAMILY = None
BOARD_ID = 8  # the board's identifier straps


def bcd(number):
    return int("%04d" % number, 16)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


# The factory settings of both built-in images (all but model), as the record's table lists
# them.
FACTORY = {
    "release": 1, "battType": 0, "dateFmt": 3, "bklitdelay": 2, "shutoff": 5, "mainsFreq": 1,
    "langu": 2, "sndlevel": 4, "pcSpeed": 4098, "calDate": 1, "calSpare": 1, "calSite": 1,
    "contcmpRe": 0.03, "contcmpRn": 0, "contcmpRl": 0.03,
    "loopcmpRe": 0.03, "loopcmpRn": 0.03, "loopcmpRl": 0.03,
    "3PcmpRe": 0, "3PcmpRn": 0, "3PcmpRl": 0.03,
    "contrastLvl": 70, "lumLvl": 99, "UlCode": 1, "VbipOn": 0,
    "contalarm": 2.0, "contalarmOn": 1, "contleadOn": 1, "contpol": 2, "contRep": 0,
    "contcurrt": 200, "ohmalarm": 2000.0, "ohmalarmOn": 0, "ohmleadOn": 0, "ohmrep": 0,
    "MGalarm5": 1e6, "MGalarm10": 1e6, "MGalarm25": 250000.0, "MGalarm50": 100000.0,
    "MGalarm1k": 50000.0, "MGalarmOn": 1, "MGrepeat": 0, "MGvtest": 1, "MGsmooth": 1,
    "3PAlarm": 50.0, "3PAlarmOn": 1, "3PLeadOn": 1, "3Pmode": 0, "3PRepeat": 1,
    "loopZseuil0": 50.0, "loopZseuil1": 10000.0, "loopZseuil2": 362.0, "loopZseuilOn": 0,
    "loopZAseuil": 50.0, "loopZAseuilOn": 0, "loopLeadOn": 3, "loopSmth": 1, "loopRep": 1,
    "loopCurrt": 12, "lineAlarm0": 50.0, "lineAlarm1": 10000.0, "lineAlarm2": 362.0,
    "lineAlarmOn": 0, "dropAlarm": 1.0, "dropAlarmOn": 0, "loopUseUf": 0, "zidvToggle": 0,
    "fuseDelay": 0, "fuseType": 0, "fuseIn": 0, "rcdalarm0": 0, "rcdalarm1": 0.3,
    "rcdalarmOn": 0, "rcdcurrt": 0.03, "rcdtime": 0.04, "rcdwav": 17, "rcdinput": 0,
    "rcdIrate": 1, "rcdpwr": 3, "rcdtyp": 0, "rcdItype": 0, "rcdLeadOnDt": 0,
    "rcdLeadOnDn": 0, "rcdUfChk": 0.3, "rcdBsnsRa": 0, "rcdBon": 0, "clmpAlarm": 200.0,
    "clmpAlarmOn": 0, "dbg": 0, "bipFlg": 0, "VbipFlg": 0, "iUref": 2, "RcdSWait": 30,
    "MaxIfiles": "9", "memMode": 0, "sortOrder": 0, "reserved": bytes(15),
}
TRIP = [[(0, 0.3), (0, 0.15), (0, 0.04), (0, 0)],
        [(0.13, 0.5), (0.06, 0.2), (0.04, 0.15), (0, 0)],
        [(0.01, 0.3), (0.01, 0.15), (0.01, 0.04), (0, 0)]]
for _k in range(3):
    for _m in range(4):
        for _j in range(2):
            FACTORY["rcd%diD%dta%d" % (_k, _m, _j)] = TRIP[_k][_m][_j]

# Names the filter file leaves out.
NOT_IN_FILTER = {"battType", "mainsFreq", "pcSpeed", "calSpare", "sortOrder", "reserved"}
# Types the filter file gives these fields: it types the device indexes as floats.
FILTER_FLOATS_STORED_AS_INT = {"fuseDelay", "fuseType", "fuseIn"}


def read(name):
    with open(os.path.join(DUMP, name), "rb") as f:
        return f.read()


def golden(name):
    """A golden image: hexadecimal bytes, '#' comments and blank lines ignored."""
    with open(os.path.join(HERE, "golden", name)) as f:
        text = "".join(line.split("#", 1)[0] for line in f)
    return bytes.fromhex("".join(text.split()))


def filter_record(path, record):
    """{name: (offset, width, conversion)} of a record of a filter file ("/setup|...@0;")."""
    fields, inside = {}, False
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if line.startswith("/"):
                inside = line.split("|", 1)[0] == "/" + record
                continue
            m = re.match(r"^([^:#]+):%(\w)#(\d+)@(\d+);$", line)
            if inside and m:
                fields[m.group(1)] = (int(m.group(4)), int(m.group(3)), m.group(2))
    return fields


class Layout(unittest.TestCase):
    def test_the_fields_tile_each_record(self):
        self.assertEqual(kr.layout_gaps(kr.SETUP_FIELDS, kr.SETUP_SIZE), [])
        self.assertEqual(kr.layout_gaps(kr.RECORD_FIELDS, kr.TEST_RECORD_SIZE), [])

    def test_the_setup_fields_lie_where_the_filter_file_puts_them(self):
        fsetup = filter_record(FSETUP, "setup")
        ours = {name: (offset, struct.calcsize(fmt), fmt) for name, offset, fmt in kr.SETUP_FIELDS}
        self.assertEqual(set(ours) - set(fsetup), NOT_IN_FILTER)
        self.assertEqual(set(fsetup) - set(ours), set())
        for name, (offset, width, conv) in fsetup.items():
            self.assertEqual(ours[name][:2], (offset, width), name)
            is_float = ours[name][2] == "<f"
            if name not in FILTER_FLOATS_STORED_AS_INT:
                self.assertEqual(conv == "f", is_float, name)

    def test_the_serial_number_is_the_value_at_the_start_of_its_file(self):
        self.assertEqual(filter_record(FSETUP, "snum"), {"val": (0, 4, "d")})


FORMATS = {name: fmt for name, _, fmt in kr.SETUP_FIELDS}


class SetupImages(unittest.TestCase):
    def check_factory(self, fields, what, release=1):
        for name, want in dict(FACTORY, release=release).items():
            if FORMATS[name] == "<f":
                want = f32(float(want))
            self.assertEqual(fields[name], want, "%s: %s" % (what, name))

    def test_both_built_in_images_hold_the_factory_settings_and_their_model(self):
        for name, model in (("setup_defaults_base.bin", MODEL_BASE),
                            ("setup_defaults_rcdb.bin", MODEL_RCDB)):
            fields = kr.decode_setup(read(name))
            self.assertEqual(fields["model"], bcd(model), name)
            self.check_factory(fields, name)

    def test_the_images_are_the_golden_bytes(self):
        want = golden("setup_defaults.hex")
        for name, model in (("setup_defaults_base.bin", MODEL_BASE),
                            ("setup_defaults_rcdb.bin", MODEL_RCDB)):
            data = read(name)
            self.assertEqual(data[2:], want[2:], name)
            self.assertEqual(data[:2], struct.pack("<H", bcd(model)), name)

    def test_a_first_start_writes_the_defaults_with_the_board_identifier(self):
        for name in ("etc_setup.bin", "etc_bsetup.bin"):
            fields = kr.decode_setup(read(name))
            self.assertEqual(fields["model"], bcd(MODEL_BASE), name)
            self.check_factory(fields, name, release=BOARD_ID)

    def test_a_record_of_another_length_is_refused(self):
        for size in (0, 323, 325):
            with self.assertRaises(ValueError):
                kr.decode_setup(bytes(size))


class TestRecord(unittest.TestCase):
    def test_the_record_holds_its_identity_and_is_named_by_its_fields(self):
        rec = kr.decode_test_record(read("record.bin"))
        self.assertEqual(rec["identity_text"], ",MB,8,5,%04d" % MODEL_BASE)
        self.assertEqual((rec["identity_code_lo"], rec["identity_code_hi"]), (5, 8))
        self.assertEqual(rec["serial_number"], 123456)
        self.assertEqual(rec["model_text"], "%04dN" % MODEL_FAMILY)
        self.assertEqual(rec["version_text"], " 1.02.03")
        self.assertEqual(rec["saved_time"], 1709647629)
        self.assertEqual(rec["test_type"], 3)
        self.assertEqual(rec["label"], 17)
        self.assertEqual(rec["limit"], 1000000.0)
        self.assertEqual(rec["limit_on"], 1)
        self.assertEqual(rec["message_number"], 7)
        self.assertEqual((rec["pass_mark_1"], rec["pass_mark_2"]), (2, 3))
        self.assertEqual(rec["object_name_1"], "Site")
        self.assertEqual(rec["object_name_2"], "Board 2")
        self.assertEqual(rec["object_name_3"], "Circuit 4")
        self.assertEqual(rec["record_name"], "-M017K1")
        self.assertEqual(kr.record_file_name(rec), rec["record_name"])
        self.assertEqual(rec["end_marker"], "*End_Of_File*")

    def test_the_mark_follows_the_marks_and_the_error_words(self):
        base = {"pass_mark_1": 255, "pass_mark_2": 255, "error_message": 0, "error_word": 0,
                "warning_word": 0, "test_type": 1, "label": 1}
        cases = [({}, "-C001U1"), ({"pass_mark_1": 0}, "-C001O1"),
                 ({"warning_word": 4}, "-C001K1"), ({"pass_mark_1": 2, "pass_mark_2": 3}, "-C001K1"),
                 ({"pass_mark_2": 2}, "-C001O1"), ({"test_type": 9}, "-S001U1"),
                 ({"test_type": 30}, "-_001U1")]
        for change, name in cases:
            rec = dict(base, **change)
            self.assertEqual(kr.record_file_name(rec), name, change)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    DUMP, FSETUP = sys.argv[1], sys.argv[2]
    MODEL_BASE, MODEL_RCDB, MODEL_FAMILY = (int(a, 10) for a in sys.argv[3:6])
    unittest.main(argv=sys.argv[:1], verbosity=2)
