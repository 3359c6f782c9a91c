// cp.cpp - copies a file (or a block device) to a file, a block device or into a directory.
//
// Options: -i and -f let the copy replace an existing destination (there is no question: both
// mean "go ahead"), -v reports the copy; a later i or f replaces every earlier letter, v
// included. The source must be a file or a block device. An existing destination is refused
// unless i or f is given, and a destination that is the source itself always is: opening it
// for the copy would truncate the source before it is read. Errors go to standard error as
// "error:..." lines and end the program with status -1.
#include <cstring>
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int CP_PATH_BUFFER = 64;
constexpr int CP_CHUNK = 64;
constexpr uint8_t CP_ASK = 0x01;      // i
constexpr uint8_t CP_FORCE = 0x02;    // f
constexpr uint8_t CP_VERBOSE = 0x04;  // v
constexpr int CP_CREATE_FLAGS = OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC;  // 0x106

static int cp_fail(const char *message) {
    fprintf(stderr, "%s", message);
    return -1;
}

static bool cp_is_copyable(uint32_t kind) { return (kind & (NODE_FILE | NODE_BLOCK)) != 0; }

// The destination path for a copy of source into directory dir: dir, "/" and the source's
// base name (the text after its last '/', or all of it). false when it does not fit.
static bool cp_dest_path(char *out, const char *dir, const char *source) {
    const char *slash = strrchr(source, '/');
    const char *base = slash ? slash + 1 : source;
    int n = snprintf(out, CP_PATH_BUFFER, "%s/%s", dir, base);
    return n >= 0 && n < CP_PATH_BUFFER;
}

// Copies source to dest in chunks: 0, or -1 after a short write (reported) or a failed read.
static int cp_copy(int source, int dest, const char *path) {
    char chunk[CP_CHUNK];
    int n;
    while ((n = read(source, chunk, sizeof chunk)) > 0) {
        if (write(dest, chunk, n) < n) {
            fprintf(stderr, "error:cannot write destination file %s\r\n", path);
            return -1;
        }
    }
    return n < 0 ? cp_fail("error:cannot read source file\r\n") : 0;
}

// The options and the two names from the command line: 0, or -1 for a null argument.
static int cp_parse(int argc, char *argv[], uint8_t *opts, const char **source, const char **dest) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!a)
            return -1;
        if (a[0] == '-') {
            for (const char *c = a + 1; *c; c++)
                *opts = *c == 'i' ? CP_ASK : *c == 'f' ? CP_FORCE : *c == 'v' ? *opts | CP_VERBOSE : *opts;
        } else if (!*source) {
            *source = a;
        } else {
            *dest = a;
            return 0;
        }
    }
    return 0;
}

// Resolves the destination argument into path (see cp_dest_path). 0, or -1 reported.
static int cp_resolve_dest(char *path, const char *dest, const char *source, bool *exists_kind) {
    stat_record st;
    *exists_kind = false;
    if (stat(dest, &st) != 0) {
        snprintf(path, CP_PATH_BUFFER, "%s", dest);
        return strlen(dest) < CP_PATH_BUFFER ? 0 : cp_fail("error:cannot create destination file\r\n");
    }
    if (st.kind & NODE_DIR) {
        if (!cp_dest_path(path, dest, source))
            return cp_fail("error:cannot create destination file\r\n");
    } else if (cp_is_copyable(st.kind)) {
        if (strlen(dest) >= CP_PATH_BUFFER)
            return cp_fail("error:cannot create destination file\r\n");
        snprintf(path, CP_PATH_BUFFER, "%s", dest);
    } else {
        return cp_fail("error:source file is not valid file type\r\n");
    }
    *exists_kind = true;
    return 0;
}

// True when path opens for writing (it is then closed again).
static bool cp_opens_for_writing(const char *path) {
    int fd = open(path, OPEN_WRITE);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// True when path names the node of source_stat.
static bool cp_is_source(const char *path, const stat_record &source_stat) {
    stat_record st;
    return stat(path, &st) == 0 && st.inode == source_stat.inode;
}

int cp_main(int argc, char *argv[]) {
    uint8_t opts = 0;
    const char *source = nullptr, *dest = nullptr;
    if (cp_parse(argc, argv, &opts, &source, &dest) < 0)
        return -1;
    if (!source || !dest)
        return cp_fail("error:invalid argument\r\n");
    int in = open(source, OPEN_READ);
    if (in < 0)
        return cp_fail("error:cannot open source file\r\n");
    stat_record source_stat;
    if (fstat(in, &source_stat) != 0)
        return cp_fail("error:fstat source file\r\n");
    if (!cp_is_copyable(source_stat.kind))
        return cp_fail("error:source file is not valid file type\r\n");
    char path[CP_PATH_BUFFER];
    bool dest_known;
    if (cp_resolve_dest(path, dest, source, &dest_known) < 0)
        return -1;
    if (dest_known && cp_opens_for_writing(path)) {
        if (!(opts & (CP_ASK | CP_FORCE)))
            return cp_fail("error:destination file already exist\r\n");
        if (cp_is_source(path, source_stat))
            return cp_fail("error:cannot create destination file\r\n");
    }
    int out = open(path, CP_CREATE_FLAGS);
    if (out < 0)
        return cp_fail("error:cannot create destination file\r\n");
    int r = cp_copy(in, out, path);
    close(out);
    close(in);
    if (r < 0)
        return -1;
    if (opts & CP_VERBOSE)
        printf("file %s is copyed into %s\r\n", source, path);
    return 0;
}

}  // namespace korvex
