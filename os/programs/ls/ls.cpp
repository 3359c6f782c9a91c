// ls.cpp - lists a directory.
//
// Options come as '-' groups of letters anywhere on the line: i (inode numbers), l (long
// form), a (names beginning with '.' too); other letters are ignored. Every other argument
// names the directory and is echoed at once as "ls <dir>"; the last one is listed. Short form:
// four names to a line; long form, one entry per line:
//   -rwxrwxrwx     12  Mar 05 14:07 name  \r\n
// (type letter, fixed permissions, size in six columns, the time of the last change from the
// ctime text: month, day, hours and minutes in the current year, month, day and year before
// it, the current time for a time of 0). The listing ends with a line end (an empty line
// after a full line) and "total <entries listed>".
#include <cstring>
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int LS_PATH_BUFFER = 100;
constexpr int LS_PER_LINE = 4;

struct ls_options {
    bool inode;
    bool long_form;
    bool all;
};

// The type letter of a node kind, tested in the order directory, file, fifo, block, char.
static char ls_type_letter(uint32_t kind) {
    return (kind & NODE_DIR) ? 'd' : (kind & NODE_FILE) ? '-' : (kind & NODE_FIFO) ? 'f'
         : (kind & NODE_BLOCK) ? 'b' : (kind & NODE_CHAR) ? 'c' : '?';
}

// The time column of a long line (a blank, twelve characters, a blank).
static void ls_print_time(time_t mtime, time_t now, const tm *now_tm) {
    char text[TIME_TEXT_SIZE];
    if (mtime == 0) {
        ctime_r(&now, text);
        printf(" %.12s ", text + 4);
        return;
    }
    tm file_tm;
    gmtime_r(&mtime, &file_tm);
    ctime_r(&mtime, text);
    if (file_tm.tm_year == now_tm->tm_year)
        printf(" %.12s ", text + 4);
    else
        printf(" %.6s %.4s ", text + 4, text + 20);
}

// The long-form columns of the entry at path, before its name. An entry whose path does not
// fit or whose stat fails shows question marks in every column; it still gets its name.
static void ls_print_long(const char *path, bool fits, time_t now, const tm *now_tm) {
    stat_record st;
    if (!fits || stat(path, &st) != 0) {
        printf("?????????? %6s  %12s ", "?", "?");
        return;
    }
    printf("%crwxrwxrwx %6d ", ls_type_letter(st.kind), (int)st.size);
    ls_print_time((time_t)st.mtime, now, now_tm);
}

// Lists dir: the number of entries listed, or -1 when it does not open.
static int ls_list(const char *dir, const ls_options &o, time_t now, const tm *now_tm) {
    char path[LS_PATH_BUFFER];
    int base = snprintf(path, sizeof path, "%s/", dir);
    DIR *d = opendir(dir);
    if (!d)
        return -1;
    int listed = 0;
    vfs_dirent entry;
    while (readdir(d, &entry)) {
        if (!o.all && entry.name[0] == '.')
            continue;
        if (o.inode)
            printf("%6d ", (int)entry.inode);
        if (o.long_form) {
            bool fits = base < (int)sizeof path &&
                        snprintf(path + base, sizeof path - base, "%.32s", entry.name) < (int)sizeof path - base;
            ls_print_long(path, fits, now, now_tm);
        }
        listed++;
        printf("%.32s  ", entry.name);
        if (o.long_form || listed % LS_PER_LINE == 0)
            printf("\r\n");
    }
    closedir(d);
    return listed;
}

int ls_main(int argc, char *argv[]) {
    time_t now = time(nullptr);
    tm now_tm;
    gmtime_r(&now, &now_tm);
    const char *dir = ".";
    ls_options o{};
    for (int i = 1; i < argc && argv[i]; i++) {
        if (argv[i][0] != '-') {
            dir = argv[i];
            printf("ls %s\r\n", dir);
            continue;
        }
        for (const char *c = argv[i] + 1; *c; c++) {
            o.inode |= *c == 'i';
            o.long_form |= *c == 'l';
            o.all |= *c == 'a';
        }
    }
    int listed = ls_list(dir, o, now, &now_tm);
    if (listed < 0)
        return -1;
    printf("\r\ntotal %d\r\n", listed);
    return 0;
}

}  // namespace korvex
