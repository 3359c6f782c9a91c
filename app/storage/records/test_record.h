// test_record.h - the test record: one measurement with all it takes to show and judge it
// again, 740 bytes, stored whole as one file under /mem1; its types, file letters and screens;
// its file name with the pass/fail mark and the index character; the instrument's identity.
//
// The record is a stored format (a PC reads the files from the card), so its layout is pinned
// byte by byte: packed, little-endian, texts zero-terminated within their field. mgrd keeps
// one current record (mgr_state.cur_record) for its whole run; the measurement families fill
// it, the memory screens name and store it, a record view loads a stored one into it. Only the
// screen-loop thread of mgrd uses these functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include "mgr/mgr_blocks.h"

namespace korvex {

struct mgr_state;

constexpr int TEST_RECORD_SIZE = 740;
constexpr int REC_NAME_SIZE = 23;        // the name fields of the record
constexpr int REC_NAME_LENGTH = 7;       // a record file name: '-', letter, 3 digits, mark, index
constexpr int REC_USER_HEADER_SIZE = 32;
constexpr int REC_PARAMETERS_SIZE = 46;
constexpr int REC_RESULTS_SIZE = 140;
constexpr int REC_R8C_SIZE = 78;         // r8c_res (53 registers) and the r8c_prm copy (25)

// pass_mark values: 0/1 pass/fail, 2/3 the insulation and RCD pass/fail, 255 not judged.
constexpr uint8_t MARK_PASS = 0, MARK_FAIL = 1, MARK_PASS_2 = 2, MARK_FAIL_2 = 3,
                  MARK_NOT_JUDGED = 255;

struct __attribute__((packed)) test_record {
    uint8_t user_header[REC_USER_HEADER_SIZE];  // from the name's placeholder file, else zero
    char identity_text[26];   // ",MB,8,5," and the model word in hexadecimal
    uint8_t identity_code_lo; // 5
    uint8_t identity_code_hi; // 8
    uint32_t serial_number;   // "/etc/.s_num", 0 without it
    int32_t saved_time;       // clock at saving, seconds
    uint8_t reserved_68[8];
    char model_text[8];
    char version_text[12];    // " 1.02.03"
    int32_t test_type;        // 1 to 24
    // type-specific fields (which types write them: see the record's file letters table)
    uint16_t rcd_kind;        // types 11-16: setup_values.rcd_kind
    int16_t rcd_multiplier;   // types 11-14: setup_values.rcd_multiplier
    uint8_t rcd_type;         // types 11-16: setup_values.rcd_type
    uint8_t rcdb_board;       // types 11-16: the RCD type-B board is fitted
    uint8_t device_kind;      // types 5, 6, 10: protective-device kind (fuse_type's low byte)
    uint8_t reserved_107;
    float device_time;        // types 5, 6, 10: disconnection time, s
    float device_current;     // types 5, 6, 10: rated current, A
    uint8_t mains_range;      // 0-2
    uint8_t network_choice;   // low byte of the network-voltage choice
    int16_t ul_code;          // touch-voltage limit code
    float limit;              // the family's alarm threshold (RCD: minimum trip time, s)
    union __attribute__((packed)) {
        uint8_t limit_on;     // the family's alarm or limit choice
        float rcd_limit_max;  // RCD trip-time types 11-14: maximum trip time, s
    };
    uint8_t reserved_128[4];
    uint8_t rcd_limit_mode;   // types 11-14: low byte of the RCD limit mode
    float lead_values[3];     // the family's lead compensation, ohm
    uint8_t lead_on;
    uint8_t reserved_146[2];
    int16_t message_number;   // displayed number of the record's message
    struct res_volt voltages; // terminal voltages, frequency and phase
    uint8_t reserved_333;
    uint8_t parameters[REC_PARAMETERS_SIZE];  // the family's parameter block, from its start
    uint8_t results[REC_RESULTS_SIZE];        // the family's result block, from its start
    uint8_t r8c_registers[REC_R8C_SIZE];
    uint8_t reserved_598[2];
    int32_t error_word;       // from here to error_message: 12 bytes copied together
    int32_t warning_word;
    int16_t info_message;
    int16_t error_message;
    int16_t label;            // 0 nothing to save, -1 ready and not stored, > 0 stored
    uint8_t pass_mark[2];
    char object_name_1[REC_NAME_SIZE];  // grandparent folder of the record's folder
    char object_name_2[REC_NAME_SIZE];  // parent folder
    char object_name_3[REC_NAME_SIZE];  // the record's folder
    char record_name[REC_NAME_SIZE];    // the record's file name
    char end_marker[32];      // "*End_Of_File*"
};
static_assert(sizeof(test_record) == TEST_RECORD_SIZE, "the stored test record");
static_assert(offsetof(test_record, identity_text) == 32 &&
                  offsetof(test_record, identity_code_lo) == 58 &&
                  offsetof(test_record, identity_code_hi) == 59 &&
                  offsetof(test_record, serial_number) == 60 &&
                  offsetof(test_record, saved_time) == 64 &&
                  offsetof(test_record, model_text) == 76 &&
                  offsetof(test_record, version_text) == 84 &&
                  offsetof(test_record, test_type) == 96,
              "identity");
static_assert(offsetof(test_record, rcd_kind) == 100 && offsetof(test_record, rcd_multiplier) == 102 &&
                  offsetof(test_record, rcd_type) == 104 && offsetof(test_record, rcdb_board) == 105 &&
                  offsetof(test_record, device_kind) == 106 &&
                  offsetof(test_record, device_time) == 108 &&
                  offsetof(test_record, device_current) == 112 &&
                  offsetof(test_record, mains_range) == 116 &&
                  offsetof(test_record, network_choice) == 117,
              "type-specific fields");
static_assert(offsetof(test_record, ul_code) == 118 && offsetof(test_record, limit) == 120 &&
                  offsetof(test_record, limit_on) == 124 &&
                  offsetof(test_record, rcd_limit_max) == 124 &&
                  offsetof(test_record, rcd_limit_mode) == 132 &&
                  offsetof(test_record, lead_values) == 133 && offsetof(test_record, lead_on) == 145 &&
                  offsetof(test_record, message_number) == 148,
              "limits and leads");
static_assert(offsetof(test_record, voltages) == 150 && offsetof(test_record, parameters) == 334 &&
                  offsetof(test_record, results) == 380 &&
                  offsetof(test_record, r8c_registers) == 520,
              "blocks");
static_assert(offsetof(test_record, error_word) == 600 && offsetof(test_record, warning_word) == 604 &&
                  offsetof(test_record, info_message) == 608 &&
                  offsetof(test_record, error_message) == 610 && offsetof(test_record, label) == 612 &&
                  offsetof(test_record, pass_mark) == 614,
              "messages and marks");
static_assert(offsetof(test_record, object_name_1) == 616 &&
                  offsetof(test_record, object_name_2) == 639 &&
                  offsetof(test_record, object_name_3) == 662 &&
                  offsetof(test_record, record_name) == 685 &&
                  offsetof(test_record, end_marker) == 708,
              "names and end");

constexpr const char *REC_END_MARKER = "*End_Of_File*";

// ---------------------------------------------------------------- types and screens
constexpr int REC_TYPE_COUNT = 24;
// The file letter of a record type: 'C' for 1 ... 'D' for 24; '_' outside 1 to 24.
char rec_type_letter(int32_t type);

// The table rec_type_screen: {type, main screen, record-view screen} of each type, in type
// order, ended by a row of type -1.
struct rec_type_screen_row {
    int32_t type;
    int32_t main_screen;
    int32_t view_screen;
};
extern const rec_type_screen_row rec_type_screen[REC_TYPE_COUNT + 1];
// The row of the current record's type (ctx: the screen loop's context, whose manager state
// holds the current record); null when the type is not in the table.
struct gui_ctx;
const rec_type_screen_row *rec_type_screens(const gui_ctx *ctx);
// The row of a type; null when it is not in the table.
const rec_type_screen_row *rec_type_row(int32_t type);

// ---------------------------------------------------------------- names
// The mark character of a record: 'O' pass, 'K' fail (a failing mark, an error or warning
// word or an error message), 'U' not judged.
char rec_mark(const test_record *r);
// The six characters after the '-' of the current record's file name: letter, "%03d" label,
// mark, index '1'; zero-terminated into out (REC_NAME_LENGTH bytes).
void test_record_name(const mgr_state *s, char *out);
// 1 when path ends with a record file name (three digits, a mark 'U', 'O' or 'K', then an
// index character '1'-'9' or 'A' up to rec_index_max), else 0.
int rec_path_has_record_name(const char *path);
// 1 when a file exists under path with any of the marks 'O', 'K' or 'U' at the character
// before the index position p, -1 when none does (or p lies outside the path). The path is
// given back unchanged.
int rec_name_taken(char *path, int p);
// The manager's path text, shared with its message pages, which own it.
extern char msg_folder_path[];
// Reads the 32-byte user_header of the current record from the placeholder file of the path in
// msg_folder_path (mark 'U' and index '0' put at p - 1 and p): only a placeholder of at least
// 32 bytes gives it; the path is given back with index '1' and its mark.
void rec_copy_placeholder_header(mgr_state *s, int p);

// ---------------------------------------------------------------- identity
// Writes the identity into the current record: identity text and codes, serial number
// ("/etc/.s_num"), model text and firmware version ("/usr/etc/.build"). May block on the files.
void rec_fill_identity(mgr_state *s);

}  // namespace korvex
