// more.cpp - shows files, or standard input, a screen at a time.
//
// The text goes out byte by byte as it is (line feeds without a carriage return) while a
// column (from 0) and a line number (from 1) follow what an 80-column, 24-line terminal
// shows. When the line number reaches 24 the program writes "--More--" and reads the answer
// from standard input: 'n' goes on with the next file, 'q' ends, anything else shows the next
// screen. The answer is the first byte read, or the second when the first is ':' (":n", ":q").
// ctrl-x in the text ends the program with status 0, the byte not written.
#include <cstring>
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int MORE_COLUMNS = 80;
constexpr int MORE_LINES = 24;
constexpr int MORE_ANSWER = 80;
constexpr char MORE_END = 0x18;  // ctrl-x

// How the showing of one input ended.
enum class more_end { next_file, quit };

// Where the text stands on the screen.
struct more_screen {
    int column;  // 0 .. 79
    int line;    // 1 .. 24
};

static void more_put(const char *text) {
    if (int len = (int)strlen(text); len > 0)
        write(1, text, len);
}

// Moves the screen position over byte c as a terminal does.
static void more_advance(more_screen *s, char c) {
    switch (c) {
    case '\b':
        if (s->column > 0)
            s->column--;
        break;
    case '\t':
        s->column = ((s->column + 1) | 7) + 1;
        break;
    case '\n':
        s->line++;
        s->column = 0;
        break;
    case '\r':
        s->column = 0;
        break;
    default:
        s->column++;
    }
    if (s->column > MORE_COLUMNS - 1) {
        s->column -= MORE_COLUMNS;
        s->line++;
    }
}

// The prompt at a full screen, which starts the next screen: true to show it, false with
// *end set when the answer (or a failed read) stops the showing of this input.
static bool more_prompt(more_screen *s, more_end *end) {
    if (s->column > 0)
        more_put("\n");
    more_put("--More--");
    char answer[MORE_ANSWER] = {};
    if (read(0, answer, sizeof answer) < 0) {
        *end = more_end::quit;
        return false;
    }
    char c = answer[0] == ':' ? answer[1] : answer[0];
    s->column = 0;
    s->line = 1;
    if (c == 'n' || c == 'N') {
        *end = more_end::next_file;
        return false;
    }
    if (c == 'q' || c == 'Q') {
        *end = more_end::quit;
        return false;
    }
    return true;
}

// Shows the text of fd to its end, or until the answer at a prompt or ctrl-x stops it.
static more_end more_show(int fd) {
    more_screen s{0, 1};
    char c;
    while (read(fd, &c, 1) > 0) {
        if (c == MORE_END)
            return more_end::quit;
        more_advance(&s, c);
        write(1, &c, 1);
        more_end end;
        if (s.line >= MORE_LINES && !more_prompt(&s, &end))
            return end;
    }
    return more_end::next_file;
}

int more_main(int argc, char *argv[]) {
    if (argc < 2 || !argv[1]) {
        more_show(0);
        return 0;
    }
    for (int i = 1; i < argc && argv[i]; i++) {
        int fd = open(argv[i], OPEN_READ);
        if (fd < 0)
            return 1;
        more_put("<< ");
        more_put(argv[i]);
        more_put(" >>\n");
        more_end end = more_show(fd);
        close(fd);
        if (end == more_end::quit)
            return 0;
    }
    return 0;
}

}  // namespace korvex
