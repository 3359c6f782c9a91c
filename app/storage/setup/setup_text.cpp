// setup_text.cpp - the two readers of text fields in resource and build-identifier files.
//
// A line of such a file is a text field (a run of ' ' to 'z') followed by its line end (a run
// of LF to CR). Tabs, '{', '|', '}', '~' and bytes above 'z' end a field. Each reader takes one
// run from an open stream and leaves the byte that ended it in the stream (ungetc), so a field
// and its line end are read by the two readers in turn.
#include "storage/setup/setup.h"

namespace korvex {

namespace {

// One run of bytes from lo to hi into buf (at most size - 1 of them kept, the rest of the run
// consumed; the text zero-terminated). 1 when a run was read, 0 when the next byte does not
// start one (nothing consumed, buf unchanged), STREAM_EOF at the end of the stream.
int read_run(FILE *f, char *buf, int size, int lo, int hi) {
    int c = fgetc(f);
    if (c == STREAM_EOF)
        return STREAM_EOF;
    if (c < lo || c > hi || size < 1) {
        ungetc(c, f);
        return 0;
    }
    int n = 0;
    for (; c >= lo && c <= hi; c = fgetc(f))
        if (n < size - 1)
            buf[n++] = (char)c;
    if (c != STREAM_EOF)
        ungetc(c, f);
    buf[n] = '\0';
    return 1;
}

}  // namespace

int setup_read_text_field(FILE *f, char *buf, int size) { return read_run(f, buf, size, ' ', 'z'); }

int setup_read_line_end(FILE *f, char *buf, int size) { return read_run(f, buf, size, '\n', '\r'); }

}  // namespace korvex
