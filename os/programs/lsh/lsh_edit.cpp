// lsh_edit.cpp - the shell's line editor: one character at a time into the line buffer.
//
// The interactive rules serve a terminal or a peer program on the console line: printable
// characters are stored and echoed as they come, BS and DEL rub the last one out, CR ends the
// line (echoed as CR LF) and an LF is dropped, so that both CR and CR LF end a line. The
// script rules serve files: any of LF, CR and NUL ends a line and nothing is echoed. Under both,
// a line that reaches the buffer's size is dropped whole, with its own result, never cut.
#include <cstring>
#include "programs/lsh/lsh.h"
#include "ulib/syscalls.h"

namespace korvex {

static const char TOO_LONG_TEXT[] = "\r\nerror: command line is too long (60 char max).\r\n";
constexpr char BS = 0x08, DEL = 0x7F, CR = 0x0D, LF = 0x0A;

static bool is_printable(int c) { return c >= 0x20 && c <= 0x7E; }

// The line ends here: terminate it and hand its length back.
static int edit_finish(lsh_edit *e) {
    e->buf[e->count] = 0;
    return e->count;
}

static int edit_script_char(lsh_edit *e, int c) {
    if (c == LF || c == CR || c == 0)
        return edit_finish(e);
    if (c == LSH_CTRL_X)
        return LSH_EDIT_QUIT;
    return LSH_EDIT_MORE;
}

int lsh_edit_char(lsh_edit *e, int c, char echo[LSH_ECHO_MAX]) {
    echo[0] = 0;
    if (is_printable(c)) {
        e->buf[e->count++] = (char)c;
        if (!e->script) {
            echo[0] = (char)c;
            echo[1] = 0;
        }
        return e->count >= e->size ? LSH_LINE_TOO_LONG : LSH_EDIT_MORE;
    }
    if (e->script)
        return edit_script_char(e, c);
    switch (c) {
    case 0:
        return edit_finish(e);
    case CR:
        strcpy(echo, "\r\n");
        return edit_finish(e);
    case BS:
    case DEL:
        if (e->count > 0) {
            e->count--;
            strcpy(echo, "\b \b");
        }
        return LSH_EDIT_MORE;
    case LSH_CTRL_X:
        strcpy(echo, "\r\n");
        return LSH_EDIT_QUIT;
    default:  // LF and every other byte: neither stored nor echoed
        return LSH_EDIT_MORE;
    }
}

// Reads characters from in through the editor until the line is complete. Echoes go to
// echo_to (NULL: none), each written at once.
static int read_line(FILE *in, FILE *echo_to, char *buf, int size, bool script) {
    lsh_edit e{buf, size, 0, script};
    for (;;) {
        int c = fgetc(in);
        if (c == STREAM_EOF)
            return LSH_LINE_END_OF_INPUT;
        char echo[LSH_ECHO_MAX];
        int r = lsh_edit_char(&e, c, echo);
        if (echo[0] && echo_to) {
            fputs(echo, echo_to);
            fflush(echo_to);
        }
        if (r == LSH_EDIT_MORE)
            continue;
        if (r == LSH_EDIT_QUIT)
            exit(0);
        if (r == LSH_LINE_TOO_LONG)
            fputs(TOO_LONG_TEXT, stderr);
        return r;
    }
}

int lsh_read_line(FILE *in, FILE *echo_to, char *buf, int size) {
    return read_line(in, echo_to, buf, size, false);
}

int lsh_read_script_line(FILE *in, char *buf, int size) {
    return read_line(in, nullptr, buf, size, true);
}

}  // namespace korvex
