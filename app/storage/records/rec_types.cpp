// rec_types.cpp - the record types: their file letters and the screens that show them.
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Types 1 to 24: continuity, resistance, insulation, three-pole earth, loop (two test
// currents), earth by loop (two variants), selective earth, line, RCD trip time (two kinds,
// each with its earth-rod screen), RCD ramp (two screens), clamp, phase rotation, power (two
// options), voltage and current harmonics, voltage drop (two variants).
constexpr char TYPE_LETTERS[REC_TYPE_COUNT + 1] = "COMELLZZSITTNNRRAPWWFHDD";
constexpr char NO_LETTER = '_';

}  // namespace

const rec_type_screen_row rec_type_screen[REC_TYPE_COUNT + 1] = {
    {1, 3, 85},    {2, 3, 85},    {3, 11, 99},    {4, 15, 112},   {5, 21, 113},
    {6, 21, 115},  {7, 20, 102},  {8, 20, 118},   {9, 20, 121},   {10, 32, 117},
    {11, 37, 89},  {12, 80, 89},  {13, 37, 123},  {14, 80, 123},  {15, 83, 106},
    {16, 44, 94},  {17, 51, 95},  {18, 53, 125},  {19, 55, 109},  {20, 55, 109},
    {21, 59, 110}, {22, 59, 110}, {23, 128, 135}, {24, 128, 134}, {-1, 0, 0},
};

char rec_type_letter(int32_t type) {
    return type >= 1 && type <= REC_TYPE_COUNT ? TYPE_LETTERS[type - 1] : NO_LETTER;
}

const rec_type_screen_row *rec_type_row(int32_t type) {
    for (const rec_type_screen_row *row = rec_type_screen; row->type != -1; row++)
        if (row->type == type)
            return row;
    return nullptr;
}

const rec_type_screen_row *rec_type_screens(const gui_ctx *ctx) {
    return rec_type_row(ctx->state->cur_record->test_type);
}

}  // namespace korvex
