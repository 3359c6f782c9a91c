// program_link.cpp - the image's program table, program links and the search for a program.
//
// A link is an 8-byte plain file. Only plain files are read as links: a directory is passed
// over, and so is a device or FIFO node, whose open or read could wait or act on a device
// inside the kernel. A composed search path that would not fit the 68-byte buffer is skipped:
// it could name nothing anyway (paths hold at most 64 characters), and a long command word
// must never run past the buffer. A link's index is checked against the table before a row
// is used.
#include <cstring>
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/image_config.h"
#include "kernel/program.h"

namespace korvex {

static const program_table_t *const image_table = IMAGE_BOOT ? &program_table_boot : &program_table_app;
const program_table_t *program_table = image_table;

void kernel_program_table_use(const program_table_t *t) { program_table = t ? t : image_table; }

const program_entry *kernel_program_row(int index) {
    if (index < 0 || index >= program_table->count)
        return nullptr;
    return &program_table->rows[index];
}

const char *const process_search_path[SEARCH_PATH_COUNT] = {
    "/usr", "/usr/sbin", "/usr/bin", "/usr/bin/net", "/mnt/share/locale",
};

// The open entry of path when it names a plain file, else -1 (the error of a missing path is
// recorded by the VFS).
static int16_t link_open(const char *path) {
    stat_record st;
    if (vfs_stat(path, &st) < 0 || !(st.kind & NODE_FILE))
        return -1;
    return vfs_open(path, OPEN_READ, 0);
}

// folder + "/" + path (no "/" when path begins with one) into buf; false when it does not fit.
static bool search_compose(char *buf, const char *folder, const char *path) {
    size_t f = strlen(folder), sep = path[0] == '/' ? 0 : 1, n = strlen(path);
    if (f + sep + n + 1 > (size_t)SEARCH_PATH_BUFFER)
        return false;
    memcpy(buf, folder, f);
    if (sep)
        buf[f] = '/';
    memcpy(buf + f + sep, path, n + 1);
    return true;
}

int kernel_find_program(const char *path, program_link *out) {
    if (!path || !*path)
        return -1;
    int16_t e = link_open(path);
    char buf[SEARCH_PATH_BUFFER];
    for (int i = 0; e < 0 && i < SEARCH_PATH_COUNT; i++)
        if (search_compose(buf, process_search_path[i], path))
            e = link_open(buf);
    if (e < 0)
        return -1;
    int32_t n = vfs_read(e, out, PROGRAM_LINK_SIZE);
    vfs_close(e);
    return n == PROGRAM_LINK_SIZE ? 0 : -1;
}

const program_entry *kernel_program_of_link(const program_link *l) {
    if (l->mark != PROGRAM_LINK_MARK)
        return nullptr;
    return kernel_program_row(l->index);
}

// The 8 bytes of path into *l through a fresh open; 0 or -1.
static int link_read_back(const char *path, program_link *l) {
    int16_t e = vfs_open(path, OPEN_READ, 0);
    if (e < 0)
        return -1;
    int32_t n = vfs_read(e, l, PROGRAM_LINK_SIZE);
    vfs_close(e);
    return n == PROGRAM_LINK_SIZE ? 0 : -1;
}

int kernel_program_link_write(const char *path, const char *name) {
    int index = 0;
    while (index < program_table->count && strcmp(program_table->rows[index].name, name) != 0)
        index++;
    const program_entry *row = kernel_program_row(index);
    if (!row)
        return -1;
    program_link l{PROGRAM_LINK_MARK, (uint8_t)row->priority, row->stack_size, row->kind, (int16_t)index};
    int16_t e = vfs_open(path, OPEN_WRITE | OPEN_CREATE, 0);
    if (e < 0)
        return -1;
    int32_t n = vfs_write(e, &l, PROGRAM_LINK_SIZE);
    vfs_close(e);
    program_link back;
    if (n != PROGRAM_LINK_SIZE || link_read_back(path, &back) < 0 || memcmp(&back, &l, sizeof l) != 0)
        return -1;
    return 0;
}

}  // namespace korvex
