// cat.cpp - copies files, or standard input, to standard output with CR LF line ends.
//
// Every byte goes out in its own one-byte write, a line feed after a carriage return, so that
// what a terminal shows never waits in a buffer. ctrl-x in the input ends the program at once
// with status 0, the byte and the rest of its chunk unwritten: it is how a user at the console
// leaves a copy of standard input. A file that does not open is named on standard error and
// skipped; the status is 0 whatever failed.
#include <cstring>
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int CAT_CHUNK = 64;
constexpr char CAT_END = 0x18;  // ctrl-x

// Copies fd to standard output until a read gives 0 or less. Returns at the end of the input;
// ends the program on ctrl-x.
static void cat_copy(int fd) {
    char chunk[CAT_CHUNK];
    for (int n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        for (int i = 0; i < n; i++) {
            if (chunk[i] == CAT_END)
                exit(0);
            if (chunk[i] == '\n')
                write(1, "\r", 1);
            write(1, &chunk[i], 1);
        }
    }
}

// One part of the message on standard error (write refuses a count of 0).
static void cat_put_error(const char *text) {
    if (int len = (int)strlen(text); len > 0)
        write(2, text, len);
}

int cat_main(int argc, char *argv[]) {
    if (argc < 2) {
        cat_copy(0);
        return 0;
    }
    for (int i = 1; i < argc && argv[i]; i++) {
        int fd = open(argv[i], OPEN_READ);
        if (fd == -1) {
            cat_put_error(argv[0] ? argv[0] : "");
            cat_put_error(": ");
            cat_put_error(argv[i]);
            cat_put_error(": ");
            cat_put_error("\n");
            continue;
        }
        cat_copy(fd);
        close(fd);
    }
    return 0;
}

}  // namespace korvex
