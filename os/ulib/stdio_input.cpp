// stdio_input.cpp - reading through a stream, and streams on files.
//
// An input stream's buffer holds what its last read brought: count bytes, of which next is
// the first not yet handed out. Only an empty buffer reads again, so a stream never holds
// bytes from two reads and a read that brings nothing leaves it empty.
#include <cstring>
#include "fs/vfs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

int fgetc(FILE *f) {
    if (!f)
        return STREAM_EOF;
    if (f->next >= f->count) {
        f->next = f->count = 0;
        int n = read(f->fd, f->buffer, STREAM_BUFFER);
        if (n <= 0) {
            if (n < 0)
                f->error = 1;
            return STREAM_EOF;
        }
        f->count = (uint16_t)n;
    }
    return (unsigned char)f->buffer[f->next++];
}

int getchar() { return fgetc(stdin); }

int ungetc(int c, FILE *f) {
    if (!f || c == STREAM_EOF || !(f->mode & STREAM_INPUT))
        return STREAM_EOF;
    if (f->next == 0) {
        if (f->count != 0)
            return STREAM_EOF;
        f->count = 1;
    } else {
        f->next--;
    }
    f->buffer[f->next] = (char)c;
    return (unsigned char)c;
}

// The open flags and stream mode of an fopen mode text; false for a mode it does not serve.
static bool fopen_flags(const char *how, int *flags, uint8_t *mode) {
    if (!how)
        return false;
    if (strcmp(how, "r") == 0) {
        *flags = OPEN_READ;
        *mode = STREAM_INPUT;
    } else if (strcmp(how, "w") == 0) {
        *flags = OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC;
        *mode = 0;
    } else if (strcmp(how, "a") == 0) {
        *flags = OPEN_WRITE | OPEN_CREATE | OPEN_APPEND;
        *mode = 0;
    } else {
        return false;
    }
    return true;
}

FILE *fopen(const char *path, const char *how) {
    int flags;
    uint8_t mode;
    if (!path || !fopen_flags(how, &flags, &mode))
        return nullptr;
    FILE *f = (FILE *)malloc(sizeof(FILE));
    if (!f)
        return nullptr;
    int fd = open(path, flags, 0);
    if (fd < 0) {
        free(f);
        return nullptr;
    }
    memset(f, 0, sizeof *f);
    f->fd = fd;
    f->mode = mode;
    return f;
}

int fclose(FILE *f) {
    if (!f)
        return STREAM_EOF;
    int r = fflush(f);
    if (close(f->fd) < 0)
        r = STREAM_EOF;
    free(f);
    return r;
}

}  // namespace korvex
