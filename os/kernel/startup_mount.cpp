// startup_mount.cpp - the mounts listed in "/usr/etc/.mount", and the word splitter the boot
// files share.
//
// The file is read a byte at a time; CR or LF ends a line, empty lines are skipped and the last
// line needs no end. A line longer than 63 characters is dropped whole rather than mounted cut
// short. Mount results are not reported: a volume that does not mount leaves its directory as
// it was.
#include "fs/vfs.h"
#include "kernel/startup.h"

namespace korvex {

static const char MOUNT_FILE[] = "/usr/etc/.mount";

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

int kernel_split_words(char *text, char **words, int max) {
    int n = 0;
    char *p = text;
    for (;;) {
        while (is_blank(*p))
            *p++ = '\0';
        if (!*p)
            return n;
        if (n == max)
            return -1;
        words[n++] = p;
        while (*p && !is_blank(*p))
            p++;
    }
}

int kernel_mount_line(char *const *words, int count) {
    if (count < 2)
        return -1;
    int type = vfs_fs_type_of(words[0]);
    if (type < 0)
        return -1;
    return vfs_mount((int16_t)type, words[1], count > 2 ? words[2] : nullptr);
}

static void mount_text(char *line) {
    char *words[MOUNT_WORDS_MAX];
    int n = kernel_split_words(line, words, MOUNT_WORDS_MAX);
    if (n > 0)
        kernel_mount_line(words, n);
}

int kernel_mount_list() {
    int16_t e = vfs_open(MOUNT_FILE, OPEN_READ, 0);
    if (e < 0)
        return 0;
    char line[BOOT_FIELD_MAX + 1];
    int len = 0;
    bool too_long = false;
    for (;;) {
        char c;
        bool end = vfs_read(e, &c, 1) != 1;
        if (end || c == '\r' || c == '\n') {
            line[len] = '\0';
            if (len > 0 && !too_long)
                mount_text(line);
            len = 0;
            too_long = false;
            if (end)
                break;
        } else if (len < BOOT_FIELD_MAX) {
            line[len++] = c;
        } else {
            too_long = true;
        }
    }
    vfs_close(e);
    return 0;
}

}  // namespace korvex
