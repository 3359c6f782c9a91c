// records_dump_test.cpp - writes the records the firmware makes into a folder, for the
// independent reader (korvex_records.py, run by records_decode_test.py): the two built-in setup
// images, "/etc/.setup" and "/etc/.bsetup" as a first start on an empty /etc writes them, and a
// test record with its identity and name filled in.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include "mgr/mgr_state.h"
#include "setup_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

std::string s_etc_setup, s_etc_backup;
test_record s_record;

void dump(const char *name, const void *bytes, size_t size) {
    std::string path = std::string(RECORDS_DUMP_DIR) + "/" + name;
    ::FILE *f = ::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(::fwrite(bytes, 1, size, f), size);
    ::fclose(f);
}

using records_dump = setup_fixture;

TEST_F(records_dump, the_records_the_firmware_makes_are_written_for_the_reader) {
    ::mkdir(RECORDS_DUMP_DIR, 0755);
    setup_power_on(*this, [] {
        setup_values v{};
        EXPECT_EQ(setup_load(&v, 0), 0);
        s_etc_setup = get_file(SETUP_PATH);
        s_etc_backup = get_file(SETUP_BACKUP_PATH);
        put_file("/etc/.s_num", std::string("\x40\xE2\x01\x00", 4));
        put_file("/usr/etc/.build", "Ma9347v1r2b3_2026-14-12_21h49m00s\r\n");
        static mgr_state s;
        s.cur_record = &s_record;
        s.rcdb_board = 0;
        rec_fill_identity(&s);
        test_record &r = s_record;
        r.test_type = 3;
        r.label = 17;
        r.pass_mark[0] = MARK_PASS_2, r.pass_mark[1] = MARK_FAIL_2;
        r.limit = 1000000.0f;
        r.limit_on = 1;
        r.message_number = 7;
        r.saved_time = 1709647629;
        strcpy(r.object_name_1, "Site");
        strcpy(r.object_name_2, "Board 2");
        strcpy(r.object_name_3, "Circuit 4");
        r.record_name[0] = '-';
        test_record_name(&s, r.record_name + 1);
        strcpy(r.end_marker, REC_END_MARKER);
    });
    dump("setup_defaults_base.bin", &setup_defaults[0], SETUP_SIZE);
    dump("setup_defaults_rcdb.bin", &setup_defaults[1], SETUP_SIZE);
    dump("etc_setup.bin", s_etc_setup.data(), s_etc_setup.size());
    dump("etc_bsetup.bin", s_etc_backup.data(), s_etc_backup.size());
    dump("record.bin", &s_record, sizeof s_record);
}

}  // namespace

}  // namespace korvex
