// df.cpp - the free space of a mounted file system, and on request its free and total inodes.
//
//     df [-i] [-t TYPE] PATH
//
// Two lines: the headings "free block" and "free size(bytes)", then the free block count
// right-aligned in 10 columns, two tabs, and the free bytes right-aligned in 16 (the PC
// updater reads the number after the two tabs). -i adds the same for the free and total
// inodes; korvex-boot's df takes -i but never prints them. The type after -t is skipped and
// has no effect. The counts are unsigned and the byte count is worked out in 64 bits, so a
// large volume never shows a negative or wrapped size. Status 0, or -1 for a bad command line
// or a path whose file system gives no figures; no path: 0 and nothing printed.
#include "fs/vfs.h"
#include "kernel/image_config.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

struct df_command {
    bool inodes;
    const char *path;
};

// Scans the arguments; false for a null argument or a -t with nothing to take.
static bool df_scan(int argc, char *argv[], df_command *c) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!a)
            return false;
        if (a[0] != '-') {
            c->path = a;
            continue;
        }
        for (const char *l = a + 1; *l; l++) {
            if (*l == 'i')
                c->inodes = true;
            if (*l != 't')
                continue;
            if (i + 1 >= argc)
                return false;
            if (!l[1] && argv[i + 1] && argv[i + 1][0] != '-') {
                i++;  // the type
                break;
            }
        }
    }
    return true;
}

int df_main(int argc, char *argv[]) {
    df_command c{};
    if (!df_scan(argc, argv, &c))
        return -1;
    if (!c.path)
        return 0;
    statvfs_record st;
    if (statvfs(c.path, &st) < 0)
        return -1;
    printf("%10s\t\t%16s\r\n", "free block", "free size(bytes)");
    printf("%10lu\t\t%16llu\r\n", (unsigned long)st.free_blocks,
           (unsigned long long)st.free_blocks * st.block_size);
    if (c.inodes && !IMAGE_BOOT) {
        printf("%10s\t\t%16s\r\n", "free inode", "max inode");
        printf("%10lu\t\t%16lu\r\n", (unsigned long)st.free_nodes, (unsigned long)st.nodes);
    }
    return 0;
}

}  // namespace korvex
