// lsh_script.cpp - finding a command word's file, and starting scripts through the shell.
//
// A command word names a program by its link file (first byte 0x1B) or a script (a regular
// file with any other first byte), found as written or in the shell's search directories.
// Links are left to execve, which looks in the kernel's own directories; a script becomes a
// command of the shell itself with the script's words behind it.
//
// The search looks at a candidate with stat before opening it, so a word that names a
// directory, a device or a fifo is refused without its driver's open being run (a fifo's open
// would wait for a writer).
#include <cstring>
#include "fs/vfs.h"
#include "kernel/program.h"
#include "programs/lsh/lsh.h"
#include "ulib/syscalls.h"

namespace korvex {

const char *const lsh_search_list[LSH_SEARCH_COUNT] = {"/usr/sbin", "/usr/sbin/sh", "/"};

int lsh_search_path(const char *name, int i, char *buf) {
    if (i < 0 || i > LSH_SEARCH_COUNT)
        return -1;
    size_t len = strlen(name);
    if (i == 0) {
        if (len >= (size_t)LSH_PATH_SIZE)
            return 0;
        memcpy(buf, name, len + 1);
        return 1;
    }
    const char *dir = lsh_search_list[i - 1];
    const char *slash = name[0] == '/' ? "" : "/";
    if (strlen(dir) + strlen(slash) + len >= (size_t)LSH_PATH_SIZE)
        return 0;
    strcpy(buf, dir);
    strcat(buf, slash);
    strcat(buf, name);
    return 1;
}

// The first byte of the regular file at path; 0 when it cannot be read.
static uint8_t first_byte(const char *path) {
    uint8_t b = 0;
    int fd = open(path, OPEN_READ, 0);
    if (fd < 0)
        return 0;
    if (read(fd, &b, 1) != 1)
        b = 0;
    close(fd);
    return b;
}

int lsh_script_argv(const char *name, int *count, char **words) {
    char path[LSH_PATH_SIZE];
    stat_record st;
    int found = -1;
    for (int i = 0; found < 0; i++) {
        int r = lsh_search_path(name, i, path);
        if (r < 0)
            return 0;  // not found: execve looks in the kernel's directories
        if (r > 0 && stat(path, &st) == 0)
            found = i;
    }
    if (!(st.kind & NODE_FILE))
        return -1;
    if (first_byte(path) == PROGRAM_LINK_MARK)
        return 0;
    if (*count + 1 > LSH_WORD_MAX)
        return -2;
    memmove(words + 1, words, (size_t)*count * sizeof words[0]);
    words[0] = (char *)LSH_PATH;
    (*count)++;
    words[*count] = nullptr;
    return 0;
}

}  // namespace korvex
