// rec_labels.cpp - the test-location label lists of the measurement families.
//
// A label file is read as a stream, one field of characters ' ' to 'z' a slot, the line ends
// (LF, VT, FF, CR) between them skipped: a field longer than a label keeps its first 14
// characters and the rest of it is passed over, so no line length reaches past a buffer.
#include <cstring>
#include "mgr/mgr_state.h"
#include "mgr/msg_pages.h"
#include "mgr/sbar.h"
#include "storage/records/rec_labels.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"
#include "ulib/stdio.h"

namespace korvex {

// Each row holds 14 characters and a terminator; only rec_load_labels' memset zeroes the
// terminator, because neither read_field nor strncpy with REC_LABEL_WIDTH ever writes index 14.
char rec_labels[REC_LABEL_SLOTS][REC_LABEL_WIDTH + 1];
// Fixed pointers to the rows of rec_labels, so each reload shows through this list without it
// being reassigned.
const char *rec_label_list[REC_LABEL_SLOTS] = {
    rec_labels[0],  rec_labels[1],  rec_labels[2],  rec_labels[3],  rec_labels[4],  rec_labels[5],
    rec_labels[6],  rec_labels[7],  rec_labels[8],  rec_labels[9],  rec_labels[10], rec_labels[11],
    rec_labels[12], rec_labels[13], rec_labels[14], rec_labels[15]};
int rec_label_count = REC_LABEL_SLOTS;

namespace {

// Last usable slot index: loading stops once slot 15 is filled.
constexpr int MAX_SLOT = 15;

const char *const INSULATION[] = {"INSULAT. LN-PE", "INSULATION L-N", "INSULAT. L-PE ",
                                  "INSULAT. N-PE ", "INSULAT. L1-PE", "INSULAT. L2-PE",
                                  "INSULAT. L3-PE", "INSULAT. L1-N ", "INSULAT. L2-N ",
                                  "INSULAT. L3-N ", "INSULAT. L1-L2", "INSULAT. L2-L3",
                                  "INSULAT. L1-L3"};
const char *const LOOP[] = {" ZLOOP L-PE   ", " ZLOOP L1-PE  ", " ZLOOP L2-PE  ",
                            " ZLOOP L3-PE  "};
const char *const LINE[] = {" ZLINE L-N    ", " ZLINE L1-N   ", " ZLINE L2-N   ",
                            " ZLINE L3-N   ", " ZLINE L1-L2  ", " ZLINE L2-L3  ",
                            " ZLINE L1-L3  "};
const char *const CLAMP[] = {" CURRENT I1   ", " CURRENT I2   ", " CURRENT I3   ",
                             " CURRENT N    ", " CURRENT PE   ", " CURRENT 3L   "};
const char *const POWER[] = {" POWER P1     ", " POWER P2     ", " POWER P3     "};
const char *const HARM_U[] = {"HARMONICS U   ", "HARMONICS U1  ", "HARMONICS U2  ",
                              "HARMONICS U3  ", "HARMONICS U12 ", "HARMONICS U23 ",
                              "HARMONICS U31 "};
const char *const HARM_I[] = {"HARMONICS I   ", "HARMONICS I1  ", "HARMONICS I2  ",
                              "HARMONICS I3  ", "HARMONICS IN  ", "HARMONICS IPE "};
const char *const DROP[] = {" DROP  L-N    ", " DROP  L1-N   ", " DROP  L2-N   ",
                            " DROP  L3-N   ", " DROP  L1-L2  ", " DROP  L2-L3  ",
                            " DROP  L1-L3  "};

// Expands to the array and its element count, filling the builtin and builtin_count fields of a
// row.
#define LIST(a) a, (int)(sizeof a / sizeof a[0])
// By record type 1 to 24; row 0 stands for type 1 and any type outside the table.
const rec_label_family FAMILIES[25] = {
    {"icont.rc", 3, nullptr, 0, 0},          // 1 and any other
    {"icont.rc", 3, nullptr, 0, 0},          // 1
    {"iohm.rc", 4, nullptr, 0, 0},           // 2
    {"imohm.rc", 0, LIST(INSULATION), 16},   // 3
    {"iearth.rc", 15, nullptr, 0, 0},        // 4
    {"i_zs.rc", 20, LIST(LOOP), 32},         // 5
    {"i_zs.rc", 20, LIST(LOOP), 32},         // 6
    {"irearth.rc", 21, nullptr, 0, 0},       // 7
    {"irearth.rc", 21, nullptr, 0, 0},       // 8
    {"irearth.rc", 24, nullptr, 0, 0},       // 9
    {"i_zi.rc", 32, LIST(LINE), 48},         // 10
    {"ircddt.rc", 37, nullptr, 0, 0},        // 11
    {"ircddt.rc", 37, nullptr, 0, 0},        // 12
    {"ircddt.rc", 46, nullptr, 0, 0},        // 13
    {"ircddt.rc", 46, nullptr, 0, 0},        // 14
    {"ircddn.rc", 44, nullptr, 0, 0},        // 15
    {"ircddn.rc", 44, nullptr, 0, 0},        // 16
    {"iclamp.rc", 51, LIST(CLAMP), 64},      // 17
    {"iphrot.rc", 53, nullptr, 0, 0},        // 18
    {"ipwr.rc", 55, LIST(POWER), 80},        // 19
    {"ipwr.rc", 55, LIST(POWER), 0},         // 20: saved without a label
    {"ifftu.rc", 0, LIST(HARM_U), 96},       // 21
    {"iffti.rc", 0, LIST(HARM_I), 112},      // 22
    {"idrop.rc", 128, LIST(DROP), 128},      // 23
    {"idrop.rc", 128, LIST(DROP), 128},      // 24
};
#undef LIST

// The space counts as a label character, so a label may hold blanks; any other character ends the
// field.
bool is_label_char(int c) { return c >= ' ' && c <= 'z'; }
// The range '\n' to '\r' is exactly LF, VT, FF and CR.
bool is_line_end(int c) { return c >= '\n' && c <= '\r'; }

// One field into slot; false when the stream holds none.
bool read_field(FILE *f, char *slot) {
    // n counts every character of the field, but only the first 14 are stored; the slot gets no
    // terminator here.
    int n = 0, c;
    while ((c = fgetc(f)) != STREAM_EOF && is_label_char(c)) {
        if (n < REC_LABEL_WIDTH)
            slot[n] = (char)c;
        n++;
    }
    // The stopping character goes back so skip_line_ends sees it; if it is neither a label
    // character nor a line end, the next read_field returns false and the list ends.
    if (c != STREAM_EOF)
        ungetc(c, f);
    return n > 0;
}

// Eats a whole run of line ends, so blank lines between labels are passed over.
void skip_line_ends(FILE *f) {
    int c;
    while ((c = fgetc(f)) != STREAM_EOF && is_line_end(c)) {
    }
    if (c != STREAM_EOF)
        ungetc(c, f);
}

}  // namespace

const rec_label_family *rec_label_family_of(int32_t type) {
    // A type outside 1 to 24 gets row 0, the continuity family.
    return &FAMILIES[type >= 1 && type <= REC_TYPE_COUNT ? type : 0];
}

void rec_load_labels(int32_t type, int32_t language) {
    const rec_label_family *fam = rec_label_family_of(type);
    // Zeroing first clears the previous type's labels and leaves every slot terminated.
    memset(rec_labels, 0, sizeof rec_labels);
    char path[MSG_PATH_SIZE];
    msg_language_folder(language, path, sizeof path);
    msg_path_append(path, sizeof path, fam->file);
    // With a title code, slot 0 is kept for the title written at the end.
    int slot = fam->title_code ? 1 : 0;
    FILE *f = fopen(path, "r");
    if (f) {
        while (slot <= MAX_SLOT && read_field(f, rec_labels[slot])) {
            skip_line_ends(f);
            slot++;
        }
        fclose(f);
    } else if (fam->builtin) {
        for (int i = 0; i < fam->builtin_count && slot <= MAX_SLOT; i++, slot++)
            strncpy(rec_labels[slot], fam->builtin[i], REC_LABEL_WIDTH);
    } else {
        // With neither file nor built-in list, the count becomes 1: slot 0 alone.
        slot = 1;
    }
    // Counts slot 0 too. For example, a title and a file with 3 labels leaves slot at 4, so the
    // count is 4; 15 file labels without a title end with slot 16, capped to 15.
    rec_label_count = slot < MAX_SLOT ? slot : MAX_SLOT;
    if (fam->title_code)
        strncpy(rec_labels[0], sbar_function_title(fam->title_code, 0), REC_LABEL_WIDTH);
}

const char *rec_label_text_of(int32_t label, int32_t type) {
    int offset = rec_label_family_of(type)->offset;
    // For example, type 5 (offset 32) with label 34 gives slot 2 when at least 3 labels are
    // loaded; label 1 or 31 gives slot 0.
    if (label == 1 || label < offset || label - offset >= rec_label_count || label < 0)
        return rec_labels[0];
    return rec_labels[label - offset];
}

const char *rec_label_text(const mgr_state *s) {
    // Reads the label number and type from the manager's current record.
    return rec_label_text_of(s->cur_record->label, s->cur_record->test_type);
}

}  // namespace korvex
