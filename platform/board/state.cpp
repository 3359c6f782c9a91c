// state.cpp - the files of the state folder.
//
// A state file always has the size its part needs before a model uses it: a missing file is
// created, a short one (a copy cut off, a disk that filled up) is extended with the part's
// blank value, and both are reported, so a model never reads past a truncated file or takes
// half a chip for a whole one. Existing bytes are never rewritten by the repair.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "board.h"

static char s_dir[PATH_MAX];

int state_set_dir(const char *dir) {
    if (!dir || !*dir || strlen(dir) + 1 > sizeof s_dir - 32) {
        fprintf(stderr, "state: no usable state folder name\n");
        return -1;
    }
    if (mkdir(dir, 0755) < 0 && errno != EEXIST) {
        fprintf(stderr, "state: cannot create %s: %s\n", dir, strerror(errno));
        return -1;
    }
    struct stat st;
    if (stat(dir, &st) < 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "state: %s is not a folder\n", dir);
        return -1;
    }
    strcpy(s_dir, dir);
    return 0;
}

const char *state_dir() { return s_dir; }

// Writes `blank` over [from, to) of the file.
static int fill_blank(int fd, uint64_t from, uint64_t to, uint8_t blank) {
    static uint8_t buf[64 * 1024];
    memset(buf, blank, sizeof buf);
    while (from < to) {
        size_t n = to - from < sizeof buf ? (size_t)(to - from) : sizeof buf;
        ssize_t w = pwrite(fd, buf, n, (off_t)from);
        if (w <= 0)
            return -1;
        from += (uint64_t)w;
    }
    return 0;
}

static int extend(int fd, uint64_t have, uint64_t size, uint8_t blank) {
    if (blank == 0)  // a hole reads as zeros and costs no disk space
        return ftruncate(fd, (off_t)size);
    return fill_blank(fd, have, size, blank);
}

int state_open(const char *name, uint64_t size, uint8_t blank, state_fix *fix) {
    char path[sizeof s_dir + 64];
    if (snprintf(path, sizeof path, "%s/%s", s_dir, name) >= (int)sizeof path) {
        fprintf(stderr, "state: file name too long: %s\n", name);
        return -1;
    }
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) < 0 || !S_ISREG(st.st_mode)) {
        fprintf(stderr, "state: cannot open %s: %s\n", path,
                fd < 0 ? strerror(errno) : "not a regular file");
        if (fd >= 0)
            close(fd);
        return -1;
    }
    uint64_t have = (uint64_t)st.st_size;
    state_fix done = state_fix::none;
    if (have < size) {
        if (extend(fd, have, size, blank) < 0) {
            fprintf(stderr, "state: cannot bring %s to %llu bytes: %s\n", path,
                    (unsigned long long)size, strerror(errno));
            close(fd);
            return -1;
        }
        done = have == 0 ? state_fix::created : state_fix::extended;
        if (have == 0)
            fprintf(stderr, "state: %s was missing or empty: created blank\n", path);
        else
            fprintf(stderr, "state: %s was short (%llu of %llu bytes): blank part added\n",
                    path, (unsigned long long)have, (unsigned long long)size);
    } else if (have > size) {
        fprintf(stderr, "state: %s is longer than %llu bytes: the rest is kept but not used\n",
                path, (unsigned long long)size);
    }
    if (fix)
        *fix = done;
    return fd;
}

void *state_map(const char *name, size_t size, uint8_t blank, void *at, bool writable,
                state_fix *fix) {
    int fd = state_open(name, size, blank, fix);
    if (fd < 0)
        return nullptr;
    int prot = PROT_READ | (writable ? PROT_WRITE : 0);
    int flags = MAP_SHARED | (at ? MAP_FIXED_NOREPLACE : 0);
    void *p = mmap(at, size, prot, flags, fd, 0);
    int err = errno;
    close(fd);  // the mapping keeps the file
    if (p == MAP_FAILED || (at && p != at)) {
        if (p != MAP_FAILED)  // a kernel without MAP_FIXED_NOREPLACE placed it elsewhere
            munmap(p, size);
        fprintf(stderr, "state: cannot map %s/%s%s: %s\n", s_dir, name,
                at ? " at its fixed address" : "", p == MAP_FAILED ? strerror(err) : "taken");
        return nullptr;
    }
    return p;
}
