// lsh_redirect.cpp - the files behind '<' and '>', and moving descriptors into place.
#include "fs/vfs.h"
#include "programs/lsh/lsh.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int FCNTL_GET_FLAGS = 8, FCNTL_SET_FLAGS = 16;

int lsh_redirect_input(const char *path) {
    stat_record st;
    if (stat(path, &st) < 0)
        return -1;
    if (!(st.kind & NODE_FIFO))
        return open(path, OPEN_READ, 0);
    // A fifo opened plainly would wait here for its writer; reads should wait instead.
    int fd = open(path, OPEN_READ | OPEN_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int flags = fcntl(fd, FCNTL_GET_FLAGS, 0);
    if (flags >= 0)
        fcntl(fd, FCNTL_SET_FLAGS, flags & ~(int)OPEN_NONBLOCK);
    return fd;
}

int lsh_redirect_output(const char *path) {
    return open(path, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
}

void lsh_redirect_move(int fd, int to) {
    if (fd < 0 || fd == to)
        return;
    close(to);
    int d = dup(fd);  // the lowest free descriptor: `to`, as every lower one is open
    if (d >= 0 && d != to)
        close(d);
    close(fd);
}

}  // namespace korvex
