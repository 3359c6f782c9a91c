// m16c_shell.cpp - the measurement co-processor's production mode: its firmware's shell on the
// co-processor's line at 9600 bit/s, as the instrument's relay (m16lsh -r -f) reaches it.
//
// The dialogue is the instrument's own shell's: each printable character echoed as it comes,
// BS and DEL rub the last one out, CR ends the line (echoed as CR LF), LF is dropped, a line
// of 64 characters is refused; then the command's output, a job report for a failed command
// and the prompt "mireth#1$ " (the shell is the firmware's process 1, its commands process 2).
// The commands work on the co-processor's two volumes (m16c_shell_cmds.cpp).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "board.h"
#include "coproc.h"
#include "m16c_shell.h"

constexpr uint32_t M16C_SHELL_RATE = 9600;
constexpr int M16C_LINE_MAX = 64;  // the 64th character drops the line
constexpr char SHELL_PROMPT[] = "mireth#1$ ";
constexpr char BS = 0x08, DEL = 0x7F, CR = 0x0D;

static struct {
    bool running;
    char line[M16C_LINE_MAX + 1];
    int count;
} s_sh;

void m16c_shell_print(const char *format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n > (int)sizeof text - 1)
        n = (int)sizeof text - 1;
    if (n > 0)
        m16c_send((const uint8_t *)text, n, cpu_now_ns());
}

// Splits the line into words and runs it; reports a failed command as the shell does.
static void shell_line() {
    char *argv[M16C_SHELL_WORDS_MAX + 1];
    int argc = 0;
    for (char *save = nullptr, *w = strtok_r(s_sh.line, " \t", &save); w;
         w = strtok_r(nullptr, " \t", &save)) {
        if (argc == M16C_SHELL_WORDS_MAX) {
            m16c_shell_print("error: too many words\r\n");
            return;
        }
        argv[argc++] = w;
    }
    if (argc == 0)
        return;
    argv[argc] = nullptr;
    int status = m16c_shell_run(argc, argv);
    if (status == -2)
        m16c_shell_print("error: [2] done(2)\r\n");
    else if (status != 0)
        m16c_shell_print("error: [2] done(%d)\r\n", status & 0xFF);
}

static void shell_char(uint8_t c) {
    if (c >= 0x20 && c <= 0x7E) {
        s_sh.line[s_sh.count++] = (char)c;
        m16c_send(&c, 1, cpu_now_ns());
        if (s_sh.count == M16C_LINE_MAX) {
            s_sh.count = 0;
            m16c_shell_print("\r\nerror: command line is too long (60 char max).\r\n%s",
                             SHELL_PROMPT);
        }
        return;
    }
    if ((c == BS || c == DEL) && s_sh.count > 0) {
        s_sh.count--;
        m16c_shell_print("\b \b");
        return;
    }
    if (c != CR)
        return;
    m16c_shell_print("\r\n");
    s_sh.line[s_sh.count] = '\0';
    s_sh.count = 0;
    shell_line();
    m16c_shell_print("%s", SHELL_PROMPT);
}

static uint32_t shell_start(void *, bool, bool) {
    s_sh = {};
    s_sh.running = true;
    m16c_shell_reset();
    return M16C_SHELL_RATE;  // quiet until the first line: the prompt answers a CR
}

static void shell_stop(void *) { s_sh.running = false; }

static void shell_receive(void *, uint8_t byte, uint64_t) {
    if (s_sh.running)
        shell_char(byte);
}

const m16c_peer m16c_shell_peer = {nullptr, shell_start, shell_stop, shell_receive};
