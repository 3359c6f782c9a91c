// rec_name.cpp - the record's file name: '-', the type letter, the label as three digits, the
// pass/fail mark and the index character, as -C001O1.
//
// Several records of one type and label share a folder through the index character, '1' to
// '9' and then 'A' upward to rec_index_max, whatever their marks: a name counts as taken when
// a file exists under it with any of the three marks. A placeholder (mark 'U', index '0') put on
// the card from a PC gives the first record saved under its name its user header.
#include <cstring>
#include <initializer_list>
#include "fs/vfs.h"
#include "mgr/mgr_state.h"
#include "storage/records/test_record.h"
#include "storage/setup/setup.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

constexpr char MARK_O = 'O', MARK_K = 'K', MARK_U = 'U';
constexpr char INDEX_FIRST = '1', INDEX_PLACEHOLDER = '0';

bool is_fail(uint8_t m) { return m == MARK_FAIL || m == MARK_FAIL_2; }
bool is_pass(uint8_t m) { return m == MARK_PASS || m == MARK_PASS_2; }
bool is_mark(char c) { return c == MARK_O || c == MARK_K || c == MARK_U; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An index character: above '/', at most rec_index_max, none of the seven between '9' and 'A'.
bool is_index(char c) { return c > '/' && c <= rec_index_max && !(c > '9' && c < 'A'); }

}  // namespace

char rec_mark(const test_record *r) {
    uint8_t m1 = r->pass_mark[0], m2 = r->pass_mark[1];
    bool e = r->error_message != 0 || r->error_word != 0 || r->warning_word != 0;
    if (is_fail(m1))
        return MARK_K;
    if (is_pass(m1))
        return e || is_fail(m2) ? MARK_K : MARK_O;
    if (is_fail(m2) || e)
        return MARK_K;
    return is_pass(m2) ? MARK_O : MARK_U;
}

void test_record_name(const mgr_state *s, char *out) {
    const test_record *r = s->cur_record;
    snprintf(out, REC_NAME_LENGTH, "%c%03d%c%c", rec_type_letter(r->test_type), r->label,
             rec_mark(r), INDEX_FIRST);
}

int rec_path_has_record_name(const char *path) {
    size_t n = strlen(path);
    if (n < 5)
        return 0;
    return is_index(path[n - 1]) && is_mark(path[n - 2]) && is_digit(path[n - 3]) &&
           is_digit(path[n - 4]) && is_digit(path[n - 5]);
}

int rec_name_taken(char *path, int p) {
    if (p < 0 || (size_t)p >= strlen(path))
        return -1;
    int m = p > 1 ? p - 1 : p;
    char kept = path[m];
    int taken = -1;
    for (char mark : {MARK_O, MARK_K, MARK_U}) {
        path[m] = mark;
        stat_record st;
        if (stat(path, &st) == 0) {
            taken = 1;
            break;
        }
    }
    path[m] = kept;
    return taken;
}

void rec_copy_placeholder_header(mgr_state *s, int p) {
    char *path = msg_folder_path;
    if (p < 1 || (size_t)p >= strlen(path))
        return;
    char mark = path[p - 1];
    path[p - 1] = MARK_U;
    path[p] = INDEX_PLACEHOLDER;
    int fd = open(path, OPEN_READ, 0);
    if (fd >= 0) {
        uint8_t header[REC_USER_HEADER_SIZE];
        if (read(fd, header, sizeof header) == (int)sizeof header)
            memcpy(s->cur_record->user_header, header, sizeof header);
        close(fd);
    }
    path[p] = INDEX_FIRST;
    path[p - 1] = mark;
}

}  // namespace korvex
