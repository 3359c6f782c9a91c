// mdbfs_paths.cpp - what a path from the PC may name.
//
// A PC reaches the card's volume under /mem, the card's raw device by the name "/dev/sdcard0"
// and the setup file "/etc/.setup", nothing else: flash partitions, "/dev/mem" (whose blocks
// start measurements) and the identity files stay out of its reach. A path is taken only in
// its plain form: absolute, at most 64 characters of printable ASCII (no byte from 0x80 up,
// which the volumes would store as it stands), no empty, "." or ".."
// component, so that no spelling of a path leads out of /mem.
#include <cstring>
#include "fs/vfs.h"
#include "pclink/mdbfsd/mdbfs_server_internal.h"
#include "ulib/strnlen.h"

namespace korvex {

static const char *const MDBFS_SETUP = "/etc/.setup";

// Whether every component after the leading "/" is a plain name.
static bool mdbfs_components_plain(const char *path) {
    const char *p = path + 1;
    for (;;) {
        const char *end = strchr(p, '/');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.'))
            return false;
        if (!end)
            return true;
        p = end + 1;
    }
}

mdbfs_reach mdbfs_path_reach(const char *path) {
    if (!path || path[0] != '/')
        return mdbfs_reach::refused;
    size_t n = strnlen(path, PATH_MAX_CHARS + 1);
    if (n > (size_t)PATH_MAX_CHARS)
        return mdbfs_reach::refused;
    for (size_t i = 0; i < n; i++)
        if ((uint8_t)path[i] < 0x20 || (uint8_t)path[i] >= 0x7F)  // printable ASCII only
            return mdbfs_reach::refused;
    if (strcmp(path, MDBFS_CARD_NAME) == 0)
        return mdbfs_reach::card_raw;
    if (strcmp(path, MDBFS_SETUP) == 0)
        return mdbfs_reach::setup;
    size_t m = strlen(MDBFS_MOUNT);
    if (strncmp(path, MDBFS_MOUNT, m) != 0 || (path[m] != '\0' && path[m] != '/'))
        return mdbfs_reach::refused;
    return mdbfs_components_plain(path) ? mdbfs_reach::mem : mdbfs_reach::refused;
}

}  // namespace korvex
