// The test record: its file name (letter, label, mark, index), the names on a path, names
// taken by any mark, the placeholder's header, the type rows, the identity, and the readers of
// text fields that the identity reads the build identifier with.
#include <cstring>
#include <string>
#include "fs/vfs.h"
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"
#include "setup_test_util.h"
#include "storage/records/test_record.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

// The functions under test reach the record through cur_record, so results are read back from
// s_record.
test_record s_record;
mgr_state s_state;

// The whole state is reset on each call, so no field carries over between cases.
mgr_state *state_with(const test_record &r) {
    s_record = r;
    s_state = mgr_state{};
    s_state.cur_record = &s_record;
    return &s_state;
}

// The buffer starts zeroed, so the returned name ends at the first zero.
std::string name_of(const test_record &r) {
    char out[REC_NAME_LENGTH] = {};
    test_record_name(state_with(r), out);
    return out;
}

// A name is built as the type's letter, the three-digit label, the mark letter and index 1. A mark
// of 255 leaves the record not judged. Any error word, warning word or error message turns U into
// K. For example, type 3, label 17, marks 2 and 3 gives M017K1.
TEST(test_record, its_file_name_carries_the_letter_the_label_the_mark_and_index_1) {
    static const struct {
        int32_t type;
        int16_t label;
        uint8_t m1, m2;
        int32_t error, warning;
        int16_t message;
        const char *name;
    } cases[] = {
        {1, 1, 0, 255, 0, 0, 0, "C001O1"},        // continuity, passed, no label
        {1, 1, 255, 255, 0, 0, 0, "C001U1"},      // not judged
        {1, 1, 255, 255, 0, 4, 0, "C001K1"},      // not judged, with a warning word
        {1, 1, 255, 255, 2, 0, 0, "C001K1"},      // with an error word
        {1, 1, 255, 255, 0, 0, 31, "C001K1"},     // with an error message
        {3, 17, 2, 3, 0, 0, 0, "M017K1"},         // insulation pass, second mark fails
        {3, 17, 2, 2, 0, 0, 0, "M017O1"},
        {11, 130, 3, 255, 0, 0, 0, "T130K1"},     // marks 3 and 1 fail
        {11, 1, 1, 0, 0, 0, 0, "T001K1"},
        {0x7, 1, 0, 1, 0, 0, 0, "Z001K1"},        // second mark 1 fails a passed first
        {8, 1, 255, 0, 0, 0, 0, "Z001O1"},        // judged once, by the second mark
        {9, 1, 255, 2, 0, 0, 0, "S001O1"},
        {12, 2, 0, 255, 0, 0, 0, "T002O1"},
        {13, 2, 0, 255, 0, 0, 0, "N002O1"},
        {14, 2, 0, 255, 0, 0, 0, "N002O1"},
        {24, 129, 0, 255, 0, 0, 0, "D129O1"},
        {0, 1, 0, 255, 0, 0, 0, "_001O1"},
        {25, 1, 0, 255, 0, 0, 0, "_001O1"},
        {1, 0, 7, 255, 0, 0, 0, "C000U1"},        // a mark outside the codes: not judged
    };
    for (auto &c : cases) {
        // Each case starts from a zeroed record, so only the listed fields vary.
        test_record r{};
        r.test_type = c.type;
        r.label = c.label;
        r.pass_mark[0] = c.m1, r.pass_mark[1] = c.m2;
        r.error_word = c.error, r.warning_word = c.warning, r.error_message = c.message;
        EXPECT_EQ(name_of(r), c.name) << "type " << c.type << " marks " << (int)c.m1 << ","
                                      << (int)c.m2;
    }
}

// The index character must lie from '0' to rec_index_max. With the maximum at 'C', 'A' passes and
// 'D' fails. ':' (just after '9') and '@' (just before 'A') fail at either maximum.
TEST(test_record, a_path_ends_with_a_record_name_only_when_its_last_six_characters_make_one) {
    static const struct {
        const char *path;
        char index_max;
        int want;
    } cases[] = {
        {"/mem1/a/b/-C001O1", '9', 1},  {"/mem1/a/b/-C001K9", '9', 1},
        {"/mem1/a/b/-C001U0", '9', 1},  {"/mem1/a/b/-C001O12", '9', 0},
        {"/mem1/a/b/-C001OA", '9', 0},  {"/mem1/a/b/-C001OA", 'C', 1},
        {"/mem1/a/b/-C001OD", 'C', 0},  {"/mem1/a/b/-C001O:", 'C', 0},
        {"/mem1/a/b/-C001O@", 'C', 0},  {"/mem1/a/b/-C001X1", '9', 0},
        {"/mem1/a/b/-C0A1O1", '9', 0},  {"/mem1/a/b/-", '9', 0},
        {"001O1", '9', 1},              {"01O1", '9', 0},
        {"O1", '9', 0},                 {"", '9', 0},
    };
    for (auto &c : cases) {
        // rec_index_max is global. EXPECT failures do not leave the loop, so the reset to '9'
        // after it always runs.
        rec_index_max = c.index_max;
        // each path alone in a buffer of its own length: a test that reads past it shows
        std::string copy = c.path;
        EXPECT_EQ(rec_path_has_record_name(copy.c_str()), c.want) << c.path << " " << c.index_max;
    }
    rec_index_max = '9';
}

TEST(test_record, the_type_rows_give_the_main_and_view_screens) {
    static const struct {
        int32_t type, main_screen, view_screen;
    } cases[] = {{1, 3, 85}, {4, 15, 112}, {9, 20, 121}, {16, 44, 94}, {18, 53, 125},
                 {24, 128, 134}};
    gui_ctx ctx{};
    for (auto &c : cases) {
        test_record r{};
        r.test_type = c.type;
        ctx.state = state_with(r);
        const rec_type_screen_row *row = rec_type_screens(&ctx);
        ASSERT_NE(row, nullptr) << c.type;
        EXPECT_EQ(row->main_screen, c.main_screen) << c.type;
        EXPECT_EQ(row->view_screen, c.view_screen) << c.type;
    }
    // Types outside the table, below it, above it and the -1 terminator, give no row.
    for (int32_t type : {0, 25, -1}) {
        test_record r{};
        r.test_type = type;
        ctx.state = state_with(r);
        EXPECT_EQ(rec_type_screens(&ctx), nullptr) << type;
    }
    int rows = 0;
    // The table ends at type -1. Each row's type must equal its position, which makes the types
    // run 1, 2, 3 up to REC_TYPE_COUNT with no gap.
    for (const rec_type_screen_row *row = rec_type_screen; row->type != -1; row++)
        EXPECT_EQ(row->type, ++rows);
    EXPECT_EQ(rows, REC_TYPE_COUNT);
}

using test_record_files = setup_fixture;

TEST_F(test_record_files, a_name_is_taken_by_a_file_of_any_mark_and_the_path_comes_back_unchanged) {
    // "/etc/-" is 6 characters, so in "/etc/-C001O1" the mark is at 10 and the index at 11. A name
    // is taken when a file with the same letter, label and index exists under any mark. Otherwise
    // the result is -1, and so is an index position outside the path.
    setup_power_on(*this, [] {
        put_file("/etc/-C001K1", "k");
        put_file("/etc/-C001U2", "u");
        static const struct {
            const char *path;
            int p;
            int want;
        } cases[] = {
            {"/etc/-C001O1", 11, 1},   // -C001K1 takes index 1 from a record marked 'O'
            {"/etc/-C001O2", 11, 1},   {"/etc/-C001K2", 11, 1},
            {"/etc/-C001O3", 11, -1},  {"/etc/-C002O1", 11, -1},
            {"/etc/-C001O1", 40, -1},  // an index position outside the path
            {"/etc/-C001O1", -1, -1},
        };
        for (auto &c : cases) {
            std::string path = c.path;
            EXPECT_EQ(rec_name_taken(&path[0], c.p), c.want) << c.path << " at " << c.p;
            EXPECT_EQ(path, c.path) << "given back";
        }
        // A one-character path with position 0 is refused and left unchanged.
        char tiny[] = "1";
        EXPECT_EQ(rec_name_taken(tiny, 0), -1);
        EXPECT_STREQ(tiny, "1");
    });
}

// The placeholder -C001U0 gives its first 32 bytes as the header. Files of 31 or 0 bytes, or no
// file at all (length -1), leave the header zero.
TEST_F(test_record_files, a_placeholder_of_32_bytes_or_more_gives_the_user_header) {
    static const struct {
        int length;
        bool given;
    } cases[] = {{40, true}, {32, true}, {31, false}, {0, false}, {-1, false}};
    static int length;
    static test_record got;
    static std::string path_after;
    for (auto &c : cases) {
        length = c.length;
        setup_power_on(*this, [] {
            remove("/etc/-C001U0");
            std::string bytes;
            // The bytes cycle through A to Z, so 40 bytes begin with the expected 32-letter
            // header.
            for (int i = 0; i < length; i++)
                bytes += (char)('A' + i % 26);
            if (length >= 0)
                put_file("/etc/-C001U0", bytes);
            // After the call, msg_folder_path must read exactly as it did before.
            strcpy(msg_folder_path, "/etc/-C001O1");
            mgr_state *s = state_with(test_record{});
            rec_copy_placeholder_header(s, 11);
            got = s_record;
            path_after = msg_folder_path;
        });
        std::string header((const char *)got.user_header, REC_USER_HEADER_SIZE);
        if (c.given)
            EXPECT_EQ(header, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF") << c.length;
        else
            EXPECT_EQ(header, std::string(REC_USER_HEADER_SIZE, '\0')) << c.length << ": zero";
        EXPECT_EQ(path_after, "/etc/-C001O1") << c.length << ": index 1 and the mark back";
    }
}

// One case: the serial file's bytes and size, the build line, the board, and the serial number and
// version text expected from them.
struct identity_case {
    const char *serial;  // "/etc/.s_num", nullptr: missing
    int serial_size;
    const char *build;   // "/usr/etc/.build", nullptr: missing
    uint8_t board;
    uint32_t serial_number;
    const char *version;
};

// A missing or unusable serial or build file gives serial 0 and " 0.02.00". A build line that
// scans fully gives its v, r and b numbers. For example, v1r2b3 gives " 1.02.03" and v12r34b56
// gives "12.34.56".
const identity_case IDENTITY_CASES[] = {
    {nullptr, 0, nullptr, 0, 0, " 0.02.00"},
    {"\x40\xE2\x01\x00", 4, "Ma9347v1r2b3_2026-14-12_21h49m00s\r\n", 0, 123456, " 1.02.03"},
    {"\x40\xE2\x01\x00", 4, "Ma9347v02r00b20_2026-14-12_21h49m00s\r\n", 1, 123456, " 2.00.20"},
    {"\x40\xE2", 2, "Ma1v12r34b56", 255, 0, "12.34.56"},  // a short serial file
    {nullptr, 0, "garbage\r\n", 0, 0, " 0.02.00"},          // does not scan
    {nullptr, 0, "Ma12v7r\r\n", 0, 0, " 0.02.00"},          // scans only in part
    {nullptr, 0, "\r\nMa1v2r3b4_\r\n", 0, 0, " 0.02.00"},   // the first field is empty
    {nullptr, 0, "", 0, 0, " 0.02.00"},
};
constexpr int IDENTITY_CASE_COUNT = sizeof IDENTITY_CASES / sizeof IDENTITY_CASES[0];

TEST_F(test_record_files, the_identity_names_the_model_the_serial_number_and_the_firmware) {
    const std::string base = std::to_string(model_number_base);
    const std::string rcdb = std::to_string(model_number_rcdb);
    const std::string family = std::to_string(model_number_family);
    static int at;
    static test_record got[IDENTITY_CASE_COUNT];
    // Each case gets its own power-on. The files are removed and then written inside it, because
    // /etc persists between power-ons.
    for (at = 0; at < IDENTITY_CASE_COUNT; at++) {
        setup_power_on(*this, [] {
            const identity_case &c = IDENTITY_CASES[at];
            remove("/etc/.s_num");
            remove("/usr/etc/.build");
            if (c.serial)
                put_file("/etc/.s_num", std::string(c.serial, (size_t)c.serial_size));
            if (c.build)
                put_file("/usr/etc/.build", c.build);
            test_record r;
            // Filled with 0x5A so that saved_time still holding 0x5A5A5A5A shows the identity left
            // that field alone.
            memset(&r, 0x5A, sizeof r);
            mgr_state *s = state_with(r);
            s->rcdb_board = c.board;
            rec_fill_identity(s);
            got[at] = s_record;
        });
    }
    for (int i = 0; i < IDENTITY_CASE_COUNT; i++) {
        const identity_case &c = IDENTITY_CASES[i];
        const test_record &r = got[i];
        // A non-zero board selects the rcdb model number in both texts. Board 0 gives the base
        // number in the identity and the family number plus "N" as the model.
        bool board = c.board != 0;
        EXPECT_STREQ(r.identity_text, (",MB,8,5," + (board ? rcdb : base)).c_str()) << i;
        EXPECT_EQ(r.identity_code_lo, 5) << i;
        EXPECT_EQ(r.identity_code_hi, 8) << i;
        EXPECT_EQ(r.serial_number, c.serial_number) << i;
        EXPECT_STREQ(r.model_text, (board ? rcdb : family + "N").c_str()) << i;
        EXPECT_STREQ(r.version_text, c.version) << i;
        EXPECT_EQ(r.saved_time, 0x5A5A5A5A) << i << ": nothing else written";
    }
}

// A field read returns 1 with the text, 0 at a line end without consuming anything, and STREAM_EOF
// at the end. A line-end read returns 0 when a field comes next and leaves buf as it was.
// Otherwise it collects the whole run, so "\r\n\r\n" comes back as one.
TEST_F(test_record_files, text_fields_and_line_ends_are_read_run_by_run) {
    setup_power_on(*this, [] {
        put_file("/etc/t1", "abc\r\n\r\ndef");
        FILE *f = fopen("/etc/t1", "r");
        ASSERT_NE(f, nullptr);
        char buf[16] = "unchanged";
        EXPECT_EQ(setup_read_line_end(f, buf, sizeof buf), 0) << "a field comes first";
        EXPECT_STREQ(buf, "unchanged");
        EXPECT_EQ(setup_read_text_field(f, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, "abc");
        EXPECT_EQ(setup_read_text_field(f, buf, sizeof buf), 0) << "nothing consumed";
        EXPECT_EQ(setup_read_line_end(f, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, "\r\n\r\n");
        EXPECT_EQ(setup_read_text_field(f, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, "def");
        EXPECT_EQ(setup_read_text_field(f, buf, sizeof buf), STREAM_EOF);
        EXPECT_EQ(setup_read_line_end(f, buf, sizeof buf), STREAM_EOF);
        fclose(f);

        put_file("/etc/t2", std::string(100, 'x') + "\ny{z\tw");
        f = fopen("/etc/t2", "r");
        ASSERT_NE(f, nullptr);
        // A buffer of 8 holds 7 characters and the terminator. The other 93 x's are dropped, so
        // the next read finds the line end.
        EXPECT_EQ(setup_read_text_field(f, buf, 8), 1);
        EXPECT_STREQ(buf, "xxxxxxx") << "kept to the buffer, the rest of the run consumed";
        EXPECT_EQ(setup_read_line_end(f, buf, sizeof buf), 1);
        EXPECT_EQ(setup_read_text_field(f, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, "y") << "'{' ends a field";
        EXPECT_EQ(setup_read_text_field(f, buf, sizeof buf), 0);
        EXPECT_EQ(fgetc(f), '{') << "and is left in the stream";
        // The tab ends "z" and stays in the stream, just as '{' did.
        EXPECT_EQ(setup_read_text_field(f, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, "z");
        EXPECT_EQ(fgetc(f), '\t');
        fclose(f);
    });
}

}  // namespace

}  // namespace korvex
