// od.cpp - dumps a file, or standard input, line by line: an offset, then one row per chosen
// format.
//
//     od [-bcdhovx] [file] [ [+]offset[.] [b] ]
//
// Rows, in this order, each when asked: o words in octal, d words in decimal, x words in
// hexadecimal, c bytes as characters, b bytes in octal (-o when no row is asked). -h prints
// the offsets in hexadecimal instead of octal; -v shows repeated lines, which are otherwise
// folded into one "*" line. Lines are 16 bytes, or the rest of what the last 128-byte read
// delivered; every cell of every row lines up under the same column width.
//
// korvex-app's od pauses 1 ms after every digit of a word or octal byte, after every word,
// after every cell of a c row and after every row, so that a slow console keeps up (a 16-byte
// "od -hc" line takes at least 17 ms); korvex-boot's has no pauses.
#include <cstring>
#include "fs/vfs.h"
#include "kernel/image_config.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int OD_LINE = 16;
constexpr int OD_BUFFER = 128;
constexpr int OD_BLOCK_UNIT = 128;  // the offset's "b" multiplier

// Option counters: only zero or non-zero matters.
enum od_option { OD_B, OD_C, OD_D, OD_O, OD_X, OD_H, OD_V, OD_OPTIONS };
static const char od_letters[] = "bcdoxhv";

struct od_state {
    uint8_t option[OD_OPTIONS];
    int32_t row;       // rows printed of the current line, 1 while the first is printed
    int32_t width;     // a word cell's column width, 5 to 8
    int32_t repeat;    // the "*" of the current run of equal lines has been printed
    int32_t previous;  // a line has been printed
    int32_t last[8];   // the words of the last printed line
    int32_t offset;
    uint8_t buffer[OD_BUFFER];
    int32_t pos, fill;
};

static void od_pause() {
    if (!IMAGE_BOOT)
        usleep(1000);
}

// count digits of v in base, leading zeros kept, each followed by a pause.
static void od_put_digits(uint32_t v, unsigned base, int count) {
    static const char digits[] = "0123456789abcdef";
    for (int i = count - 1; i >= 0; i--) {
        uint32_t scale = 1;
        for (int k = 0; k < i; k++)
            scale *= base;
        putchar(digits[v / scale % base]);
        od_pause();
    }
}

static void od_blanks(int n) {
    for (int i = 0; i < n; i++)
        putchar(' ');
}

static void od_word_row(const od_state *s, const uint8_t *line, int len, unsigned base) {
    int digits = base == 8 ? 6 : base == 10 ? 5 : 4;
    for (int w = 0; w < (len + 1) / 2; w++) {
        uint32_t v = line[2 * w] | (2 * w + 1 < len ? line[2 * w + 1] << 8 : 0);
        od_blanks(s->width - digits);
        od_put_digits(v, base, digits);
        od_pause();
    }
}

// A c row cell: escapes for NUL, BS, FF, LF, CR and TAB, printable characters as they are,
// other bytes in octal.
static void od_char_cell(uint8_t b) {
    static const char escaped[] = "\0\b\f\n\r\t", names[] = "0bfnrt";
    const char *e = b ? (const char *)memchr(escaped, b, 6) : escaped;
    if (e)
        printf("  \\%c", names[e - escaped]);
    else if (b >= 0x20 && b <= 0x7E)
        printf("   %c", b);
    else {
        putchar(' ');
        od_put_digits(b, 8, 3);
    }
}

static void od_byte_row(const uint8_t *line, int len, bool chars) {
    for (int i = 0; i < len; i++) {
        if (chars) {
            od_char_cell(line[i]);
            od_pause();
        } else {
            putchar(' ');
            od_put_digits(line[i], 8, 3);
        }
    }
}

static void od_put_offset(const od_state *s) {
    if (s->option[OD_H])
        printf("%07X", (unsigned)s->offset & 0xFFFFFFF);
    else
        printf("%07o", (unsigned)s->offset & 0x1FFFFF);
}

// The rows of one line, the first on the offset's line, the others indented by seven blanks.
static void od_rows(od_state *s, const uint8_t *line, int len) {
    static const od_option order[] = {OD_O, OD_D, OD_X, OD_C, OD_B};
    s->row = 1;
    for (od_option o : order) {
        if (!s->option[o])
            continue;
        if (s->row++ > 1)
            od_blanks(7);
        if (o == OD_C || o == OD_B)
            od_byte_row(line, len, o == OD_C);
        else
            od_word_row(s, line, len, o == OD_O ? 8 : o == OD_D ? 10 : 16);
        printf("\r\n");
        od_pause();
    }
}

// The next line from standard input: its length (0 at the end), *line where it starts.
static int od_next_line(od_state *s, uint8_t **line) {
    if (s->pos >= s->fill) {
        s->pos = 0;
        s->fill = read(0, s->buffer, OD_BUFFER);
        if (s->fill <= 0) {
            s->fill = 0;
            return 0;
        }
    }
    int len = s->fill - s->pos < OD_LINE ? s->fill - s->pos : OD_LINE;
    *line = s->buffer + s->pos;
    s->pos += len;
    return len;
}

static void od_words(const uint8_t *line, int32_t *words) {
    for (int w = 0; w < 8; w++)
        words[w] = line[2 * w] | line[2 * w + 1] << 8;
}

static void od_dump(od_state *s) {
    uint8_t *line;
    for (int len; (len = od_next_line(s, &line)) > 0;) {
        int32_t words[8];
        od_words(line, words);
        if (!s->option[OD_V] && len == OD_LINE && s->previous &&
            memcmp(words, s->last, sizeof words) == 0) {
            if (!s->repeat)
                printf("*\r\n");
            s->repeat = 1;
            s->offset += OD_LINE;
        } else {
            od_put_offset(s);
            s->offset += len;
            s->repeat = 0;
            s->previous = 1;
            od_rows(s, line, len);
        }
        memcpy(s->last, words, sizeof words);
        memset(line, 0, OD_LINE);  // a shorter line later in this place reads zeros past its end
    }
    od_put_offset(s);
    printf("\r\n");
}

// The offset argument: octal, or decimal when it holds a '.'; times 128 with a last argument
// that begins with 'b'; rounded down to 16, into *offset. False after the bad-character
// message.
static bool od_parse_offset(const char *arg, const char *unit, int32_t *offset) {
    int radix = strchr(arg, '.') ? 10 : 8;
    uint32_t v = 0;
    for (const char *p = arg + (arg[0] == '+'); *p && *p != '.'; p++) {
        if (*p < '0' || *p > '9') {
            printf("Bad character in offset: %c\r\n", *p);
            return false;
        }
        v = v * (uint32_t)radix + (uint32_t)(*p - '0');
    }
    if (unit && unit[0] == 'b')
        v *= OD_BLOCK_UNIT;
    *offset = (int32_t)(v / 16 * 16);
    return true;
}

int od_main(int argc, char *argv[]) {
    od_state s{};
    int next = 1;
    if (argc > 1 && argv[1] && argv[1][0] == '-') {
        for (const char *l = argv[1] + 1; *l; l++) {
            const char *at = strchr(od_letters, *l);
            if (at)
                s.option[at - od_letters]++;
            else
                fprintf(stderr, "Usage: od [-bcdhovx] [file] [ [+] offset [.] [b] ]\r\n");
        }
        next = 2;
    } else {
        s.option[OD_O] = 1;
    }
    if (!s.option[OD_B] && !s.option[OD_C] && !s.option[OD_D] && !s.option[OD_O] && !s.option[OD_X])
        s.option[OD_O] = 1;
    s.width = s.option[OD_B] || s.option[OD_C] ? 8 : s.option[OD_O] ? 7 : s.option[OD_D] ? 6 : 5;

    const char *file = next < argc && argv[next] && argv[next][0] != '+' ? argv[next] : nullptr;
    int at = file ? next + 1 : next;
    if (file) {
        close(0);
        if (open(file, OPEN_READ) != 0) {
            fprintf(stderr, "od: cannot open %s\r\n", file);
            return 1;
        }
    }
    if (at < argc && argv[at]) {
        const char *unit = at + 1 == argc - 1 ? argv[at + 1] : nullptr;
        if (!od_parse_offset(argv[at], unit, &s.offset))
            return 1;
        lseek(0, s.offset, 0);
    }
    od_dump(&s);
    return 0;
}

}  // namespace korvex
