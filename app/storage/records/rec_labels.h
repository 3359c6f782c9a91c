// rec_labels.h - the test-location labels of the record types: one list a measurement family,
// read from the family's ".rc" file in the language folder (one label a line) or, without
// it, from the built-in lists; a record's label number is the chosen index plus its type's
// offset.
//
// Slot 0 is the function title of a type that has a title code, else the first label. Runs on
// mgrd's screen-loop thread.
#pragma once
#include <cstdint>

namespace korvex {

constexpr int REC_LABEL_SLOTS = 16;
constexpr int REC_LABEL_WIDTH = 14;  // characters of a label
extern char rec_labels[REC_LABEL_SLOTS][REC_LABEL_WIDTH + 1];
extern const char *rec_label_list[REC_LABEL_SLOTS];  // rec_labels[0] ... [15]
extern int rec_label_count;  // usable slots, at most 15 (16 before the first load)

// What a record type's labels are: its file, title code (0 none), built-in list and offset
// (0: the type is saved without a label).
struct rec_label_family {
    const char *file;
    int32_t title_code;
    const char *const *builtin;
    int builtin_count;
    int offset;
};
const rec_label_family *rec_label_family_of(int32_t type);

// Fills rec_labels and rec_label_count for a record type in a language. A line is cut to 14
// characters; a character outside ' ' to 'z' ends the list.
void rec_load_labels(int32_t type, int32_t language);
// The label text of a label number of a type (from the loaded list): slot 0 for the number 1,
// a number below the type's offset or past the loaded labels, else number - offset.
const char *rec_label_text_of(int32_t label, int32_t type);
struct mgr_state;
// The label text of the current record.
const char *rec_label_text(const mgr_state *s);

}  // namespace korvex
