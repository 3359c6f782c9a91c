// board_probe_image.cpp - a firmware image for the tests: its start-up hook runs the script in
// the environment variable BOARD_PROBE, commands separated by ';':
//     w ADDR VALUE   writes the 32-bit register
//     r ADDR         reads it and prints "r ADDR VALUE" (hex) on stdout
//     d TICKS        waits (the CPU's clock runs on; models may end the power-on meanwhile)
// and then returns, leaving nothing to run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "bus.h"
#include "image.h"
#include "rtos.h"

static void probe_step(const char *cmd) {
    char op;
    long long a = 0, b = 0;
    int n = sscanf(cmd, " %c %lli %lli", &op, &a, &b);
    if (n == 3 && op == 'w') {
        hw_write32((uint32_t)a, (uint32_t)b);
    } else if (n == 2 && op == 'r') {
        printf("r 0x%08x 0x%08x\n", (unsigned)a, (unsigned)hw_read32((uint32_t)a));
        fflush(stdout);
    } else if (n == 2 && op == 'd') {
        cyg_thread_delay((cyg_tick_count_t)a);
    } else {
        fprintf(stderr, "probe: bad step '%s'\n", cmd);
        exit(3);
    }
}

extern "C" void cyg_user_start() {
    const char *script = getenv("BOARD_PROBE");
    static char buf[4096];
    snprintf(buf, sizeof buf, "%s", script ? script : "");
    for (char *save = nullptr, *s = strtok_r(buf, ";", &save); s; s = strtok_r(nullptr, ";", &save))
        probe_step(s);
}
