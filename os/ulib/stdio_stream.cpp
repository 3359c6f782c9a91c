// stdio_stream.cpp - the per-task stream records, their buffers and flushing.
#include "fs/vfs.h"
#include "kernel/task.h"
#include "ulib/stdio.h"
#include "ulib/stdio_buffer.h"
#include "ulib/syscalls.h"

namespace korvex {

int32_t stdio_task_offset = -1;
const std_stream stdin{0}, stdout{1}, stderr{2};

void stdio_task_setup(kernel_task *t) {
    FILE *f = (FILE *)kernel_task_reserve(t, STDIO_TASK_AREA);
    if (!f)  // a stack too small for the streams: the task has none
        return;
    for (int n = 0; n < 3; n++)
        f[n].fd = n;
    f[0].mode = STREAM_INPUT;
    f[1].mode = STREAM_UNBUFFERED;
    f[2].mode = STREAM_UNBUFFERED;
}

FILE *stdio_stream(int n) {
    if (n < 0 || n > 2)
        return nullptr;
    kernel_task *t = kernel_current_task();
    FILE *f = (FILE *)kernel_task_lib_data(t, stdio_task_offset);
    if (!f || (size_t)(t->reserve - (char *)f) < STDIO_TASK_AREA)
        return nullptr;  // the task never got its streams
    return f + n;
}

// A character device that takes nothing now (a pipe whose reader has not caught up) takes
// more later: its writer waits a tick and writes again, as a blocking write would. Anything
// else that takes nothing (a full file system, the end of a partition) never will.
static bool stdio_write_later(int fd) {
    stat_record st;
    if (fstat(fd, &st) != 0 || !(st.kind & NODE_CHAR))
        return false;
    usleep(1000);
    return true;
}

int fflush(FILE *f) {
    if (!f) {
        int r = 0;
        for (int n = 1; n < 3; n++)
            if (FILE *s = stdio_stream(n); s && fflush(s) < 0)
                r = STREAM_EOF;
        return r;
    }
    if (f->mode & STREAM_INPUT)  // its bytes are input still to be taken, never output
        return 0;
    int done = 0;
    while (done < f->count) {
        int n = write(f->fd, f->buffer + done, f->count - done);
        if (n == 0 && stdio_write_later(f->fd))
            continue;
        if (n <= 0) {  // what could not be written is dropped, and the stream remembers it
            f->error = 1;
            f->count = 0;
            return STREAM_EOF;
        }
        done += n;
    }
    f->count = 0;
    return 0;
}

bool stdio_put(FILE *f, const char *text, size_t len) {
    bool ok = true;
    for (size_t i = 0; i < len; i++) {
        f->buffer[f->count++] = text[i];
        if (f->count == STREAM_BUFFER)
            ok &= fflush(f) == 0;
    }
    return ok;
}

bool stdio_end(FILE *f) { return !(f->mode & STREAM_UNBUFFERED) || fflush(f) == 0; }

}  // namespace korvex
