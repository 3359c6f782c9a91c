// msg_codes.cpp - the message codes: their bitmap names by range, the displayed numbers that
// test records keep, the language folders and the path of the pending message.
#include <cstring>
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"

namespace korvex {

// Shared path buffer: msg_bitmap_path, msg_help_bitmap and errpage_open each rebuild it from the
// language folder, so each build overwrites the path drawn before.
char msg_folder_path[MSG_PATH_SIZE];

// Bitmap names of codes 0-10 ("r/"), 41-76 ("p/"), 101-129 and 201-210 ("m/").
static const char *const msg_names_r[] = {"",        "Ebx.bmp", "E60.bmp", "E46.bmp",
                                          "E62.bmp", "E13.bmp", "Esd.bmp", "E88.bmp",
                                          "E89.bmp", "E92.bmp", "Eix.bmp"};
// Indexed by code - 41, so code 41 is element 0 and code 76 is the last of its 36 entries.
static const char *const msg_names_p[] = {
    "E30.bmp", "E29.bmp", "E28.bmp", "E17.bmp", "E18.bmp", "E20.bmp", "E21.bmp", "E08.bmp",
    "E09.bmp", "E10.bmp", "E51.bmp", "E52.bmp", "E02.bmp", "E04.bmp", "E05.bmp", "E03.bmp",
    "E07.bmp", "E11.bmp", "E12.bmp", "E14.bmp", "E15.bmp", "E16.bmp", "E47.bmp", "E48.bmp",
    "E50.bmp", "E33.bmp", "E39.bmp", "E76.bmp", "E75.bmp", "E77.bmp", "E79.bmp", "E80.bmp",
    "E23.bmp", "E27.bmp", "E24.bmp", "E06.bmp"};
// Indexed by code - 101: its 29 entries cover 101-129, and a code from 130 to 299 gets the empty
// name.
static const char *const msg_names_m[] = {
    "E19.bmp", "E22.bmp", "E81.bmp", "E53.bmp", "E54.bmp", "E55.bmp", "E56.bmp", "E59.bmp",
    "E58.bmp", "E26.bmp", "E43.bmp", "E42.bmp", "E49.bmp", "E40.bmp", "E41.bmp", "ENULL.bmp",
    "E31.bmp", "E32.bmp", "E34.bmp", "ENULL.bmp", "ENULL.bmp", "E44.bmp", "E45.bmp", "E25.bmp",
    "E64.bmp", "E84.bmp", "E85.bmp", "E87.bmp", "E90.bmp"};
// Information names, indexed by info_msg - 201 in msg_bitmap_path: 201 is element 0 and 210 is the
// tenth and last.
static const char *const msg_names_info[] = {"E78.bmp", "E63.bmp", "E38.bmp", "E65.bmp",
                                             "E66.bmp", "E69.bmp", "E68.bmp", "E73.bmp",
                                             "E70.bmp", "E91.bmp"};

// The displayed number of each message that has one; searched linearly, the first equal
// code wins.
struct msg_display_row {
    int32_t code;
    uint16_t number;
};
// A code with no row here, such as 11 or 130, makes msg_display_number return -1, and a record's
// message_number is then not written.
static const msg_display_row msg_display_table[] = {
    {0, 0},       {1, 0},       {2, 60},      {3, 1046},    {4, 62},      {5, 1013},
    {6, 0},       {7, 0},       {8, 1089},    {9, 1092},    {10, 0},      {41, 1030},
    {42, 1029},   {43, 1028},   {44, 1017},   {45, 1018},   {46, 1020},   {47, 1021},
    {48, 1008},   {49, 1009},   {50, 1010},   {51, 1051},   {52, 1052},   {53, 1002},
    {54, 1004},   {55, 1005},   {56, 1003},   {57, 1007},   {58, 1011},   {59, 1012},
    {60, 14},     {61, 15},     {62, 16},     {63, 1047},   {64, 1048},   {65, 1050},
    {66, 1033},   {67, 1039},   {68, 1076},   {69, 1075},   {70, 77},     {71, 1079},
    {72, 1080},   {73, 1023},   {74, 1027},   {75, 1024},   {76, 1006},   {101, 1019},
    {102, 22},    {103, 1081},  {104, 1053},  {105, 1054},  {106, 1055},  {107, 1056},
    {108, 1059},  {109, 1058},  {110, 1026},  {111, 1043},  {112, 1042},  {113, 1049},
    {114, 1040},  {115, 1041},  {116, 35},    {117, 31},    {118, 1032},  {119, 34},
    {120, 36},    {121, 37},    {122, 1044},  {123, 1045},  {124, 1025},  {125, 64},
    {126, 1084},  {127, 1085},  {128, 1087},  {129, 1090},  {201, 0},     {202, 63},
    {203, 38},    {204, 0},     {205, 0},     {206, 0},     {207, 0},     {208, 0},
    {209, 0}};
// Catches an edit that adds or drops a row: 11 + 36 + 29 + 9 codes.
static_assert(sizeof msg_display_table / sizeof msg_display_table[0] == 85,
              "85 displayed numbers");

// A negative or too-large index yields the empty name instead of reading past the table. For
// example, code 11 in the r/ range gives index 11 of an 11-entry table and so "".
template <size_t N> static const char *msg_name(const char *const (&names)[N], int32_t index) {
    return index >= 0 && (size_t)index < N ? names[index] : "";
}

char *msg_language_folder(int32_t language, char *out, int size) {
    static const char *const folders[] = {"l1/", "l2/", "l3/", "l4/", "l5/", "usr/"};
    // A non-positive size writes nothing, not even the terminator.
    if (size <= 0)
        return out;
    // Starts from an empty string, so the appends below replace whatever out held instead of
    // extending it.
    out[0] = 0;
    msg_path_append(out, size, "/mnt/share/locale/");
    // Maps language 1-6 to indexes 0-5. For example, 6 selects folders[5], "usr/", while 0 or 7
    // fall back to folders[1].
    msg_path_append(out, size, folders[language >= 1 && language <= 6 ? language - 1 : 1]);
    return out;
}

void msg_path_append(char *out, int size, const char *text) {
    if (size <= 0)
        return;
    size_t used = 0;
    // The length scan is capped at size, so a buffer without a terminator is never read past its
    // end.
    while (used < (size_t)size && out[used])
        used++;
    // With no room for even one character (buffer full, or no terminator within size), out is left
    // unchanged.
    if (used >= (size_t)size - 1)
        return;
    // Example: size 8 holding "abc" leaves room 4, so appending "defghij" stores "abcdefg" with
    // the terminator in the last byte.
    size_t room = (size_t)size - 1 - used;
    size_t n = strlen(text);
    if (n > room)
        n = room;
    memcpy(out + used, text, n);
    out[used + n] = 0;
}

int32_t msg_display_number(int32_t code) {
    // The first row with the code wins. 0 is a valid number, so codes such as 1 or 201 store 0,
    // while unlisted codes give -1.
    for (const msg_display_row &row : msg_display_table)
        if (row.code == code)
            return row.number;
    return -1;
}

// The folder and name of an error or warning code appended to msg_folder_path; a code outside
// the ranges leaves the bare language folder, one past its range's table the range's folder.
static void msg_append_error(int32_t code) {
    char *p = msg_folder_path;
    // Codes 40 and 100, negative codes and codes above 299 match no branch and append nothing
    // after the language folder.
    if (code >= 0 && code <= 39) {
        msg_path_append(p, MSG_PATH_SIZE, "r/");
        msg_path_append(p, MSG_PATH_SIZE, msg_name(msg_names_r, code));
    } else if (code >= 41 && code <= 99) {
        msg_path_append(p, MSG_PATH_SIZE, "p/");
        msg_path_append(p, MSG_PATH_SIZE, msg_name(msg_names_p, code - 41));
    } else if (code >= 101 && code <= 299) {
        msg_path_append(p, MSG_PATH_SIZE, "m/");
        msg_path_append(p, MSG_PATH_SIZE, msg_name(msg_names_m, code - 101));
    }
}

// The source depends on whether the current record is stored (label > 0): a stored record shows
// its own messages, an unstored one the live ones in mgr_state. An error wins over information
// unless info_only is set; with info_only, even a stored record's information comes from info_msg.
int16_t msg_bitmap_path(gui_ctx *ctx, int info_only) {
    mgr_state *s = ctx->state;
    const test_record *r = s->cur_record;
    bool stored = r && r->label > 0;
    int16_t error = stored ? r->error_message : s->error_msg;
    if (error != 0 && !info_only) {
        msg_language_folder(s->setup_values.language, msg_folder_path, MSG_PATH_SIZE);
        msg_append_error(error);
        return error;
    }
    int16_t info = info_only || !stored ? s->info_msg : r->info_message;
    if (info != 0) {
        msg_language_folder(s->setup_values.language, msg_folder_path, MSG_PATH_SIZE);
        msg_path_append(msg_folder_path, MSG_PATH_SIZE, "m/");
        // Information codes are offset from 201, so 203 picks msg_names_info[2]. A code below 201
        // or above 210 gives the empty name, and the path ends at "m/".
        msg_path_append(msg_folder_path, MSG_PATH_SIZE, msg_name(msg_names_info, info - 201));
    }
    return info;
}

void msg_store_display_number(gui_ctx *ctx) {
    test_record *r = ctx->state->cur_record;
    // The error takes precedence: a record with error 3 stores 1046 whatever its information code.
    // Only with no error is the information code looked up.
    int32_t code = r->error_message != 0 ? r->error_message : r->info_message;
    int32_t number = msg_display_number(code);
    // A code with no row (-1) leaves message_number as it was. The cast keeps every value, since
    // no table number exceeds 1092.
    if (number >= 0)
        r->message_number = (int16_t)number;
}

}  // namespace korvex
