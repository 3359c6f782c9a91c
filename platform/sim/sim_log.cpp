// sim_log.cpp - korvex-sim's messages to the user: one line each, flushed at once.
#include <cstdarg>
#include <cstdio>
#include "sim.h"

static void log_line(FILE *f, const char *fmt, va_list ap) {
    fputs("korvex-sim: ", f);
    vfprintf(f, fmt, ap);
    fputc('\n', f);
    fflush(f);
}

void sim_say(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    log_line(stdout, fmt, ap);
    va_end(ap);
}

void sim_warn(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    log_line(stderr, fmt, ap);
    va_end(ap);
}
