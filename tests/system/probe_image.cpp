// probe_image.cpp - a firmware image for the console, panel and board system tests: the
// kernel's own start-up with korvex-app's built-in volume, and a program table whose one row
// is the program the boot file starts first ("initd"): the probe, a small command line on
// /dev/ttys0. It says "probe: up" and prompts "probe> "; what is typed comes back as an echo,
// and a carriage return or a line feed ends a command:
//   speed RATE   the line's rate (a rate of the speed-code table) through the settings record;
//                the answer "speed RATE" already goes at the new rate
//   burst N      answers "send N", reads N bytes (1 to BURST_MAX) and answers for each read
//                "read C at T" (C bytes, T ms of the kernel clock from the end of "send N" on
//                the line), then "burst: N bytes as sent", "burst: byte K is X, not Y" or,
//                when the line went quiet for BURST_QUIET before all came, "burst: K bytes
//                only"; byte i of a burst is burst_byte(i)
//   emit N       writes bytes 0 to N-1 of a burst (N 1 to 2047) in one write and answers on
//                a line of its own "emit: N bytes in T ms", T the kernel clock across the
//                write, which returns once the last byte has left the line
//   m16c in N    asks the measurement co-processor's peer (probe_m16c.h) for N bytes (1 to
//                65535) on ttys1, its link at 512000 bit/s, reads them and answers "m16c in:
//                N bytes in T ms" (T the kernel clock from the request's end to the last byte
//                read), "m16c in: byte K is X, not Y" or, when the link went quiet for
//                BURST_QUIET first, "m16c in: K bytes only"
//   m16c out N   writes N bytes (1 to 65535) on ttys1, paced by the co-processor, in writes of
//                2047 bytes at most, and answers "m16c out: N bytes in T ms" (T the kernel
//                clock across the writes; each returns once its last byte has left)
//   draw         fills the panel through /dev/lcd0 with its own palette: the upper left
//                quarter red, the upper right green, the lower half blue; answers "drawn"
//   white        paints the whole panel white with that palette; answers "painted"
//   keys N       answers "keys", then reads N bytes from /dev/kb0 (1 to 64) and answers each
//                on a line "kb0 XX" (two hex digits) as it comes; on a key press (bit 7 set)
//                it first paints the whole panel white, with the palette "draw" uses
//   reset        answers "resetting" and resets the board with BOARD_RESET on /dev/board
//   anything else  "unknown command: LINE"
// A failing step answers "error: WHAT".
#include <cstdint>
#include <cstring>
#include "drivers/board/dev_board.h"
#include "drivers/kb/dev_kb.h"
#include "drivers/lcd/dev_lcd.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "image.h"
#include "kernel/program.h"
#include "kernel/startup.h"
#include "probe_m16c.h"
#include "rootfs/rootfs.h"
#include "rtos.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int BURST_MAX = 8192;
// How long a burst's line may stay quiet, in tenths of a second: longer than one receive
// segment of 2048 bytes takes at 4800 bit/s, since no read returns before a segment closes.
constexpr uint8_t BURST_QUIET = 100;
constexpr int PROBE_LINE_MAX = 80;
constexpr int PANEL_W = 320, PANEL_H = 240;

static int s_tty = -1;
static int s_m16c = -1;  // ttys1, opened by the first m16c command

// Byte i of a burst: every value of a byte turns up, none twice in a row.
static uint8_t burst_byte(int i) { return (uint8_t)(i * 7 + i / 256); }

static void say(const char *text) { write(s_tty, text, (int)strlen(text)); }

static void say_line(const char *text) {
    say(text);
    say("\r\n");
}

static void speed_command(const char *arg) {
    uint32_t rate = (uint32_t)strtoul(arg, nullptr, 10);
    char line[PROBE_LINE_MAX];
    for (const tty_speed_code &c : tty_speed_codes) {
        if (c.rate != rate || rate == 0)
            continue;
        termios t;
        if (ioctl(s_tty, TTY_GET_ATTR, &t) < 0)
            return say_line("error: TTY_GET_ATTR");
        t.c_cflag = (t.c_cflag & ~TTY_SPEED_MASK) | c.code;
        if (ioctl(s_tty, TTY_SET_ATTR, &t) < 0)
            return say_line("error: TTY_SET_ATTR");
        snprintf(line, sizeof line, "speed %u", (unsigned)rate);
        return say_line(line);
    }
    snprintf(line, sizeof line, "error: no speed code for %s", arg);
    say_line(line);
}

// Sets a line's read timer in tenths of a second (0: a read waits for data however long).
static bool set_read_timer(int fd, uint8_t tenths) {
    termios t;
    if (ioctl(fd, TTY_GET_ATTR, &t) < 0)
        return false;
    t.c_cc[TTY_VTIME] = tenths;
    return ioctl(fd, TTY_SET_ATTR, &t) == 0;
}

static void burst_command(const char *arg) {
    static uint8_t data[BURST_MAX];
    static struct { int count; uint32_t at; } reads[BURST_MAX];
    int n = atoi(arg);
    char line[PROBE_LINE_MAX];
    if (n < 1 || n > BURST_MAX)
        return say_line("error: a burst is 1 to 8192 bytes");
    if (!set_read_timer(s_tty, BURST_QUIET))
        return say_line("error: read timer");
    snprintf(line, sizeof line, "send %d", n);
    say_line(line);
    uint32_t t0 = (uint32_t)cyg_current_time();  // the answer has left: the sender starts
    // The times are noted first and said afterwards: saying them takes line time.
    int got = 0, count = 0;
    while (got < n) {
        int r = read(s_tty, data + got, n - got);
        if (r <= 0)
            break;  // 0: the line stayed quiet for BURST_QUIET
        reads[count++] = {r, (uint32_t)cyg_current_time()};
        got += r;
    }
    set_read_timer(s_tty, 0);
    for (int i = 0; i < count; i++) {
        snprintf(line, sizeof line, "read %d at %u", reads[i].count, (unsigned)(reads[i].at - t0));
        say_line(line);
    }
    for (int i = 0; i < got; i++)
        if (data[i] != burst_byte(i)) {
            snprintf(line, sizeof line, "burst: byte %d is %u, not %u", i, data[i],
                     burst_byte(i));
            return say_line(line);
        }
    snprintf(line, sizeof line, got == n ? "burst: %d bytes as sent" : "burst: %d bytes only",
             got);
    say_line(line);
}

static void emit_command(const char *arg) {
    static uint8_t data[TTY_WRITE_MAX];
    int n = atoi(arg);
    char line[PROBE_LINE_MAX];
    if (n < 1 || n > TTY_WRITE_MAX)
        return say_line("error: an emit is 1 to 2047 bytes");
    for (int i = 0; i < n; i++)
        data[i] = burst_byte(i);
    uint32_t t0 = (uint32_t)cyg_current_time();
    int w = write(s_tty, data, n);
    uint32_t t1 = (uint32_t)cyg_current_time();
    if (w != n)
        return say_line("\r\nerror: write");
    snprintf(line, sizeof line, "\r\nemit: %d bytes in %u ms", n, (unsigned)(t1 - t0));
    say_line(line);
}

// ttys1 at the link's rate, opened once. False (said) when it cannot be.
static bool m16c_open() {
    if (s_m16c < 0) {
        s_m16c = open("/dev/ttys1", OPEN_READ | OPEN_WRITE);
        // the settings record first: it carries a speed code of its own
        if (s_m16c < 0 || !set_read_timer(s_m16c, BURST_QUIET) ||
            ioctl(s_m16c, TTY_SET_SPEED, (int)M16C_LINK_RATE) < 0) {
            say_line("error: ttys1");
            return false;
        }
    }
    return true;
}

static void m16c_in(int n) {
    static uint8_t data[4096];
    char line[PROBE_LINE_MAX];
    uint8_t request[] = {PROBE_M16C_SEND, (uint8_t)(n >> 8), (uint8_t)n};
    if (write(s_m16c, request, sizeof request) != (int)sizeof request)
        return say_line("error: the request on ttys1");
    uint32_t t0 = (uint32_t)cyg_current_time();
    int got = 0, wrong = -1;
    while (got < n) {
        int r = read(s_m16c, data, n - got < (int)sizeof data ? n - got : (int)sizeof data);
        if (r <= 0)
            break;  // 0: the link stayed quiet for BURST_QUIET
        for (int i = 0; i < r && wrong < 0; i++)
            if (data[i] != probe_m16c_byte(got + i))
                wrong = got + i;
        got += r;
    }
    uint32_t t1 = (uint32_t)cyg_current_time();
    if (wrong >= 0)
        snprintf(line, sizeof line, "m16c in: byte %d is wrong", wrong);
    else if (got < n)
        snprintf(line, sizeof line, "m16c in: %d bytes only", got);
    else
        snprintf(line, sizeof line, "m16c in: %d bytes in %u ms", n, (unsigned)(t1 - t0));
    say_line(line);
}

static void m16c_out(int n) {
    static uint8_t data[TTY_WRITE_MAX];  // zeros: never a request of the peer's
    char line[PROBE_LINE_MAX];
    uint32_t t0 = (uint32_t)cyg_current_time();
    for (int left = n; left > 0;) {
        int w = write(s_m16c, data, left < TTY_WRITE_MAX ? left : TTY_WRITE_MAX);
        if (w <= 0)
            return say_line("error: write on ttys1");
        left -= w;
    }
    uint32_t t1 = (uint32_t)cyg_current_time();
    snprintf(line, sizeof line, "m16c out: %d bytes in %u ms", n, (unsigned)(t1 - t0));
    say_line(line);
}

static void m16c_command(const char *arg) {
    bool in = !strncmp(arg, "in ", 3);
    int n = atoi(arg + 3);
    if ((!in && strncmp(arg, "out ", 4)) || n < 1 || n > 65535)
        return say_line("error: m16c in|out 1 to 65535");
    if (!m16c_open())
        return;
    if (in)
        m16c_in(n);
    else
        m16c_out(n);
}

// The colour index of the panel's pixel (x, y) in the drawn picture.
static uint8_t drawn_index(int x, int y) {
    return y >= PANEL_H / 2 ? 3 : x < PANEL_W / 2 ? 1 : 2;
}

constexpr uint8_t WHITE_INDEX = 4;

// Draws the panel through /dev/lcd0 with the probe's palette: the "draw" picture, or white
// all over. Whether it worked.
static bool paint(bool white) {
    static lcd_colour palette[LCD_PALETTE_ENTRIES];
    palette[1] = {255, 0, 0, 0};
    palette[2] = {0, 255, 0, 0};
    palette[3] = {0, 0, 255, 0};
    palette[WHITE_INDEX] = {255, 255, 255, 0};
    int lcd = open("/dev/lcd0", OPEN_WRITE);
    if (lcd < 0)
        return false;
    bool ok = ioctl(lcd, LCD_SET_PALETTE, palette) == 0;
    uint8_t row[PANEL_W];
    for (int y = 0; ok && y < PANEL_H; y++) {
        for (int x = 0; x < PANEL_W; x++)
            row[x] = white ? WHITE_INDEX : drawn_index(x, y);
        ok = write(lcd, row, PANEL_W) == PANEL_W;
    }
    ok = ok && ioctl(lcd, LCD_REFRESH) == 0;
    close(lcd);
    return ok;
}

static void draw_command() { say_line(paint(false) ? "drawn" : "error: drawing on /dev/lcd0"); }

static void keys_command(const char *arg) {
    int n = atoi(arg);
    if (n < 1 || n > 64)
        return say_line("error: keys takes 1 to 64 bytes");
    int kb = open("/dev/kb0", OPEN_READ);
    if (kb < 0)
        return say_line("error: open /dev/kb0");
    say_line("keys");
    for (int i = 0; i < n; i++) {
        uint8_t b;
        if (read(kb, &b, 1) != 1) {
            say_line("error: read /dev/kb0");
            break;
        }
        if ((b & 0x80) && !paint(true))
            say_line("error: drawing on /dev/lcd0");
        char line[16];
        snprintf(line, sizeof line, "kb0 %02x", b);
        say_line(line);
    }
    close(kb);
}

static void reset_command() {
    int board = open("/dev/board", OPEN_READ | OPEN_WRITE);
    if (board < 0)
        return say_line("error: open /dev/board");
    say_line("resetting");
    ioctl(board, BOARD_RESET);
    say_line("error: BOARD_RESET returned");
}

static void run_command(const char *line) {
    if (!strncmp(line, "speed ", 6))
        speed_command(line + 6);
    else if (!strncmp(line, "burst ", 6))
        burst_command(line + 6);
    else if (!strncmp(line, "emit ", 5))
        emit_command(line + 5);
    else if (!strncmp(line, "m16c ", 5))
        m16c_command(line + 5);
    else if (!strcmp(line, "draw"))
        draw_command();
    else if (!strcmp(line, "white"))
        say_line(paint(true) ? "painted" : "error: drawing on /dev/lcd0");
    else if (!strncmp(line, "keys ", 5))
        keys_command(line + 5);
    else if (!strcmp(line, "reset"))
        reset_command();
    else if (line[0]) {
        char answer[PROBE_LINE_MAX + 24];
        snprintf(answer, sizeof answer, "unknown command: %s", line);
        say_line(answer);
    }
}

static int probe_main(int, char *[]) {
    probe_m16c_install();
    s_tty = open("/dev/ttys0", OPEN_READ | OPEN_WRITE);
    say_line("probe: up");
    say("probe> ");
    char line[PROBE_LINE_MAX + 1];
    int len = 0;
    for (;;) {
        char in[64];
        int n = read(s_tty, in, sizeof in);
        for (int i = 0; i < n; i++) {
            char c = in[i];
            if (c != '\r' && c != '\n') {
                write(s_tty, &c, 1);
                if (len < PROBE_LINE_MAX)
                    line[len++] = c;
                continue;
            }
            say("\r\n");
            line[len] = '\0';
            len = 0;
            run_command(line);
            say("probe> ");
        }
    }
}

static const program_entry s_rows[] = {{"initd", probe_main, 10, 8192, PROGRAM_SYSTEM, 0}};
static const program_table_t s_table = {s_rows, 1};

}  // namespace korvex

extern "C" void cyg_user_start() {
    using namespace korvex;
    cpu_heap_configure(32u << 20);
    dev_hda_image_set(rootfs_image, rootfs_image_size);
    kernel_program_table_use(&s_table);
    kernel_start();
}
