// echo.cpp - writes its arguments, or standard input, to standard output.
//
// The arguments go out whole and back to back, with nothing between them, then "\n\r\n".
// Called with an empty argument vector (argc 0) it copies standard input instead, 32 bytes at
// a time; a chunk holding ctrl-x is not written and ends the program with status 0.
#include <cstring>
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int ECHO_CHUNK = 32;
constexpr char ECHO_END = 0x18;  // ctrl-x
constexpr char ECHO_LINE_END[] = "\n\r\n";

// Writes len bytes of text to standard output, going on after a short write; a write of 0 or
// less abandons the rest.
static void echo_put(const char *text, int len) {
    for (int n; len > 0 && (n = write(1, text, len)) > 0; text += n, len -= n) {
    }
}

// The input copy: true when it ended at ctrl-x.
static bool echo_copy_input() {
    char chunk[ECHO_CHUNK];
    for (int n; (n = read(0, chunk, sizeof chunk)) > 0;) {
        if (memchr(chunk, ECHO_END, (size_t)n))
            return true;
        echo_put(chunk, n);
    }
    return false;
}

int echo_main(int argc, char *argv[]) {
    if (argc == 0) {
        if (echo_copy_input())
            return 0;
    }
    for (int i = 1; i < argc && argv[i]; i++)
        echo_put(argv[i], (int)strlen(argv[i]));
    echo_put(ECHO_LINE_END, (int)sizeof ECHO_LINE_END - 1);
    return 0;
}

}  // namespace korvex
