// sim_state.cpp - the state folder: made or reused, locked, every file whole.
//
// The folder holds the instrument's persistent parts (board_link.h names them). A missing file
// is created blank; a short one (an interrupted copy, a file of an older layout) is extended
// with a blank part, so that no model ever reads past its end or runs on a silently cut part.
// A longer file is kept: a larger card is the user's choice. Zero-blank files are extended
// with ftruncate, which leaves holes (the flash chips and the card stay sparse); the EEPROM's
// blank byte is 0xFF and is written out. The folder is locked (flock on the folder itself) for
// as long as korvex-sim runs, so that two simulators never drive one instrument.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "board_link.h"
#include "sim.h"

namespace {

struct state_file_spec {
    const char *name;
    uint64_t size;      // size of a new file, and of a repaired short one
    uint64_t min_size;  // shorter than this is short
    uint32_t block;     // the size is kept a multiple of this
    uint8_t blank;      // the blank byte of the part added
};

const state_file_spec state_files[] = {
    {STATE_FLASH0, STATE_FLASH_SIZE, STATE_FLASH_SIZE, 1, 0x00},
    {STATE_FLASH1, STATE_FLASH_SIZE, STATE_FLASH_SIZE, 1, 0x00},
    {STATE_EEPROM, STATE_EEPROM_SIZE, STATE_EEPROM_SIZE, 1, 0xFF},
    {STATE_CARD, STATE_CARD_SIZE, STATE_CARD_MIN_SIZE, 512, 0x00},  // whole 512-byte blocks
    {STATE_RTT, STATE_RTT_SIZE, STATE_RTT_SIZE, 1, 0x00},
    {STATE_BATTERY, STATE_BATTERY_SIZE, STATE_BATTERY_SIZE, 1, 0x00},
    {STATE_MAILBOX, STATE_MAILBOX_SIZE, STATE_MAILBOX_SIZE, 1, 0x00},
    {STATE_SWITCH, STATE_SWITCH_SIZE, STATE_SWITCH_SIZE, 1, 0x00},
    {STATE_M16C_FLASH, STATE_M16C_FLASH_SIZE, STATE_M16C_FLASH_SIZE, 1, 0x00},
    {STATE_M16C_FILES, STATE_M16C_FILES_SIZE, STATE_M16C_FILES_SIZE, 1, 0x00},
};

// The size a file of `have` bytes must grow to, or have itself when it is whole.
uint64_t state_target_size(const state_file_spec &f, uint64_t have) {
    if (have < f.min_size)
        return f.size;
    uint64_t rest = have % f.block;
    return rest ? have + (f.block - rest) : have;
}

// Appends the blank part [from, to) to fd. 0 or a negative errno.
int state_fill(int fd, const state_file_spec &f, uint64_t from, uint64_t to) {
    if (f.blank == 0x00)
        return ftruncate(fd, (off_t)to) == 0 ? 0 : -errno;
    char chunk[4096];
    memset(chunk, f.blank, sizeof chunk);
    for (uint64_t at = from; at < to;) {
        size_t n = to - at < sizeof chunk ? (size_t)(to - at) : sizeof chunk;
        ssize_t w = pwrite(fd, chunk, n, (off_t)at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return w < 0 ? -errno : -EIO;
        at += (uint64_t)w;
    }
    return 0;
}

// Makes one file whole. 0 or a negative errno, told to the user.
int state_repair_file(const char *abs, const state_file_spec &f) {
    char path[SIM_PATH_MAX];
    if (!sim_state_path(abs, f.name, path))
        return -ENAMETOOLONG;
    // O_NONBLOCK: a fifo in a file's place must not hang the start.
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        int e = errno;
        sim_warn("cannot open %s: %s", path, strerror(e));
        return -e;
    }
    struct stat st;
    int rc = fstat(fd, &st) == 0 ? 0 : -errno;
    if (rc == 0 && !S_ISREG(st.st_mode)) {
        sim_warn("%s is not a regular file", path);
        rc = -EINVAL;
    }
    uint64_t have = rc == 0 ? (uint64_t)st.st_size : 0;
    uint64_t want = state_target_size(f, have);
    if (rc == 0 && want != have) {
        rc = state_fill(fd, f, have, want);
        if (rc < 0)
            sim_warn("cannot extend %s: %s", path, strerror(-rc));
        else if (have)
            sim_warn("%s was %llu bytes: a blank part makes it %llu", path,
                     (unsigned long long)have, (unsigned long long)want);
    }
    close(fd);
    return rc;
}

}  // namespace

bool sim_state_path(const char *abs, const char *name, char *out) {
    int n = snprintf(out, SIM_PATH_MAX, "%s/%s", abs, name);
    return n > 0 && (size_t)n < SIM_PATH_MAX;
}

int sim_state_open(const char *dir, char *abs) {
    if (mkdir(dir, 0777) == 0)
        sim_say("made the state folder %s", dir);
    else if (errno != EEXIST) {
        int e = errno;
        sim_warn("cannot make the state folder %s: %s", dir, strerror(e));
        return -e;
    }
    char real[PATH_MAX];
    int fd = realpath(dir, real) ? open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0) {
        int e = errno;
        sim_warn("cannot use %s as the state folder: %s", dir, strerror(e));
        return -e;
    }
    if (strlen(real) >= SIM_PATH_MAX) {
        sim_warn("the state folder's path is too long: %s", real);
        close(fd);
        return -ENAMETOOLONG;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        if (e == EWOULDBLOCK)
            sim_warn("another korvex-sim is running on %s", real);
        else
            sim_warn("cannot lock %s: %s", real, strerror(e));
        close(fd);
        return -e;
    }
    strcpy(abs, real);
    return fd;
}

int sim_state_repair(const char *abs) {
    for (const state_file_spec &f : state_files) {
        int rc = state_repair_file(abs, f);
        if (rc < 0)
            return rc;
    }
    return 0;
}

bool sim_state_has(const char *abs, const char *name) {
    char path[SIM_PATH_MAX];
    struct stat st;
    return sim_state_path(abs, name, path) && stat(path, &st) == 0;
}

bool sim_card_kind_is_known(const char *kind) {
    for (const char *k : {"sdhc", "sdsc", "sdv1", "mmc", "none"})
        if (!strcmp(kind, k))
            return true;
    return false;
}

int sim_state_set_card(const char *abs, const char *kind) {
    char path[SIM_PATH_MAX];
    if (!sim_state_path(abs, STATE_CARD_TYPE, path))
        return -ENAMETOOLONG;
    FILE *f = fopen(path, "w");
    bool ok = f && fprintf(f, "%s\n", kind) > 0;
    if (f && fclose(f) != 0)
        ok = false;
    if (!ok) {
        int e = errno ? errno : EIO;
        sim_warn("cannot write %s: %s", path, strerror(e));
        return -e;
    }
    sim_say("the card slot holds: %s", kind);
    return 0;
}

int sim_state_read(const char *abs, const char *name, uint64_t offset, void *buf, size_t len) {
    char path[SIM_PATH_MAX];
    if (!sim_state_path(abs, name, path))
        return -ENAMETOOLONG;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    ssize_t n = pread(fd, buf, len, (off_t)offset);
    int rc = n < 0 ? -errno : (size_t)n == len ? 0 : -EIO;
    close(fd);
    return rc;
}

int sim_state_write(const char *abs, const char *name, uint64_t offset, const void *buf,
                    size_t len) {
    char path[SIM_PATH_MAX];
    if (!sim_state_path(abs, name, path))
        return -ENAMETOOLONG;
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    ssize_t n = pwrite(fd, buf, len, (off_t)offset);
    int rc = n < 0 ? -errno : (size_t)n == len ? 0 : -EIO;
    close(fd);
    return rc;
}
