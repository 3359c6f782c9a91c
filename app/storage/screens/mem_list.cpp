// mem_list.cpp - the record list of one folder: a temporary tree of its own, a top node named
// after the folder, one group a measurement (in the order of each measurement's first record
// in the directory), the folder's records under their groups, each record node named by its
// seven-character file name followed by its test-location label.
#include <cstring>
#include "fs/vfs.h"
#include "mgr/msg_pages.h"
#include "storage/records/rec_labels.h"
#include "storage/screens/mem_screens.h"
#include "ulib/strnlen.h"
#include "ulib/syscalls.h"

namespace korvex {

char mem_measure_names[MEM_MEASURE_NAMES][MEM_MEASURE_WIDTH] = {
    "  CONTINUITY  ", "  RESISTANCE  ", "  INSULATION  ", "   EARTH 3P   ", "   ZLOOP Zs   ",
    "  Za (EARTH)  ", "   ZLINE Zi   ", "   RCD: Ta    ", "   RCD: N     ", "   RCD: R     ",
    "   CURRENT    ", "PHASE SEQUENCE", "    POWER     ", "  HARMONICS V ", "  HARMONICS I ",
    "   RA Sel     ", "   BOUCLE dv  ", "  UNKNOWN     "};

namespace {

constexpr int UNKNOWN_GROUP = 17;

// The file letter's group and record type.
struct letter_row {
    char letter;
    int group;
    int32_t type;
};
const letter_row LETTERS[] = {{'C', 0, 1},   {'O', 1, 2},   {'M', 2, 3},   {'E', 3, 4},
                              {'L', 4, 6},   {'Z', 5, 7},   {'I', 6, 10},  {'T', 7, 11},
                              {'N', 8, 13},  {'R', 9, 15},  {'A', 10, 17}, {'P', 11, 18},
                              {'W', 12, 19}, {'F', 13, 21}, {'H', 14, 22}, {'S', 15, 9},
                              {'D', 16, 23}};

letter_row row_of(char letter) {
    for (const letter_row &r : LETTERS)
        if (r.letter == letter)
            return r;
    return {letter, UNKNOWN_GROUP, 25};
}

}  // namespace

int mem_record_label_text(char *name, int32_t type, int32_t language) {
    size_t n = strnlen(name, MEM_NAME_MAX);
    if (n < 7) {
        name[n] = '\0';
        return 0;  // not a record name: no label digits to read, nothing appended
    }
    int number = 0;
    for (size_t i = n - 5; i < n - 2; i++)
        number = number * 10 + (name[i] >= '0' && name[i] <= '9' ? name[i] - '0' : 0);
    rec_load_labels(type, language);
    const char *text = rec_label_text_of(number, type);
    strncpy(name + 7, text, 14);
    name[21] = '\0';
    return 0;
}

mem_node *mem_record_group(char *name, mem_node *top,
                           char (*names)[MEM_MEASURE_WIDTH], int32_t language) {
    letter_row r = row_of(name[1]);
    mem_record_label_text(name, r.type, language);
    char group_name[MEM_MEASURE_WIDTH];
    strncpy(group_name, names[r.group], MEM_MEASURE_WIDTH - 1);
    group_name[MEM_MEASURE_WIDTH - 1] = '\0';
    for (mem_node *g = top->first_child; g; g = g->next)
        if (strncmp(g->name, group_name, MEM_NAME_MAX) == 0)
            return g;
    mem_node *g = mem_node_new(group_name);
    if (g)
        mem_append_child(g, top);
    return g;
}

int mem_build_record_list(const char *folder, mem_node *top, int32_t language) {
    if (!folder || !top)
        return -1;
    DIR *d = opendir(folder);
    if (!d)
        return -1;
    vfs_dirent e;
    int r = 0;
    while (r == 0 && readdir(d, &e)) {
        if (e.name[0] == '.')
            continue;
        mem_node *rec = mem_node_new(e.name);
        if (!rec) {
            r = -1;
            break;
        }
        mem_node *g = mem_record_group(rec->name, top, mem_measure_names, language);
        if (!g) {
            free(rec);
            r = -1;
            break;
        }
        char mark = strnlen(e.name, 6) > 5 ? e.name[5] : '\0';
        rec->icon = mem_icon_of_mark(mark);
        bool had_records = g->first_child != nullptr;
        mem_append_child(rec, g);
        if (!(rec->icon == &mem_icon_pass && had_records))
            g->icon = rec->icon;
    }
    closedir(d);
    return r;
}

int mem_group_refresh_icon(mem_node *first) {
    if (!first || !first->parent)
        return -1;
    mem_node *g = first->parent;
    for (mem_node *r = first; r; r = r->next) {
        char mark = strnlen(r->name, 6) > 5 ? r->name[5] : '\0';
        g->icon = mem_icon_of_mark(mark);
        if (mark != 'O')
            break;
    }
    return 0;
}

int mem_load_measure_names(int32_t language, char (*table)[MEM_MEASURE_WIDTH]) {
    if (language == 0)
        return 0;
    char path[MSG_PATH_SIZE];
    msg_language_folder(language, path, sizeof path);
    msg_path_append(path, sizeof path, "meas_name.rc");
    int fd = open(path, (int)OPEN_READ, 0);
    if (fd < 0)
        return -1;
    char buf[MEM_MEASURE_NAMES * 40];
    int n = read(fd, buf, sizeof buf);
    close(fd);
    memset(table, 0, MEM_MEASURE_NAMES * MEM_MEASURE_WIDTH);
    // A line gives its first 14 characters; the rest of a longer one is passed over.
    int line = 0, col = 0;
    for (int i = 0; i < n && line < MEM_MEASURE_NAMES; i++) {
        char c = buf[i];
        if (c == '\n') {
            line++;
            col = 0;
        } else if (c != '\r' && col < 14) {
            table[line][col++] = c;
        }
    }
    return 0;
}

}  // namespace korvex
