// sim_test_image.cpp - a stand-in firmware image for korvex-sim's tests.
//
// Built twice, as SIM_TEST_IMAGE_NAME "korvex-app" and "korvex-boot". Started by korvex-sim with
// the image command line (board_link.h), it says on the console line "<name> up" (with
// " boot-key" when the boot-mode keys are held), then answers the control link:
//     who          "ok <name>[ boot-key]"
//     mailbox V    leaves the boot mailbox {marker, V} in the SRAM file as the firmware would
//     exit N       "ok", then ends with exit code N (a board_link.h reason or any other)
//     abort        "ok", then dies by SIGABRT
//     hang         no answer; it takes no more commands (a firmware stuck in a loop)
//     anything else  "error: unknown command"
// With --hold it waits for the byte that lets it go (board_link.h) before it says anything.
// SIGTERM (korvex-sim's "power off") makes it say "<name> saving" on the console and end as
// switched off, as an image that saves its state would.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include "board_link.h"

#ifndef SIM_TEST_IMAGE_NAME
#error "SIM_TEST_IMAGE_NAME names the image"
#endif

static int console_fd = -1;

static void say(int fd, const char *text) {
    size_t len = strlen(text);
    while (len) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        len -= (size_t)n;
    }
}

static void on_term(int) {
    say(console_fd, SIM_TEST_IMAGE_NAME " saving\r\n");
    _exit((int)board_exit_reason::power_off);
}

static bool write_mailbox(const char *state, uint32_t value) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", state, STATE_MAILBOX);
    int fd = open(path, O_WRONLY);
    if (fd < 0)
        return false;
    uint8_t box[8];
    for (int i = 0; i < 4; i++) {
        box[i] = (uint8_t)(BOOT_MAILBOX_MARKER >> (8 * i));
        box[4 + i] = (uint8_t)(value >> (8 * i));
    }
    bool ok = pwrite(fd, box, sizeof box, 0) == (ssize_t)sizeof box;
    close(fd);
    return ok;
}

// Reads one line from fd (without its newline); false at the link's end.
static bool read_line(int fd, char *line, size_t max) {
    size_t len = 0;
    for (;;) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n') {
            line[len] = '\0';
            return true;
        }
        if (len + 1 < max)
            line[len++] = c;
    }
}

int main(int argc, char **argv) {
    const char *state = nullptr;
    int control_fd = -1;
    bool boot_key = false, hold = false;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--state") && i + 1 < argc)
            state = argv[++i];
        else if (!strcmp(argv[i], "--console-fd") && i + 1 < argc)
            console_fd = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--control-fd") && i + 1 < argc)
            control_fd = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--panel-fd") && i + 1 < argc)
            i++;   // no panel here: "frame" is an unknown command
        else if (!strcmp(argv[i], "--boot-key"))
            boot_key = true;
        else if (!strcmp(argv[i], "--hold"))
            hold = true;
        else
            return 2;
    }
    if (!state || console_fd < 0 || control_fd < 0 || access(state, W_OK) != 0)
        return 2;
    if (hold) {
        char go = 0;
        if (read(control_fd, &go, 1) != 1 || (go != BOARD_GO && go != BOARD_GO_BOOT_KEY))
            return 0;
        boot_key = go == BOARD_GO_BOOT_KEY;
    }
    signal(SIGTERM, on_term);
    const char *who = boot_key ? SIM_TEST_IMAGE_NAME " boot-key" : SIM_TEST_IMAGE_NAME;
    char text[300];
    snprintf(text, sizeof text, "%s up\r\n", who);
    say(console_fd, text);

    char line[300];
    while (read_line(control_fd, line, sizeof line)) {
        int code;
        if (!strcmp(line, "who")) {
            snprintf(text, sizeof text, "ok %s\n", who);
            say(control_fd, text);
        } else if (!strncmp(line, "mailbox ", 8)) {
            uint32_t value = (uint32_t)strtoul(line + 8, nullptr, 0);
            say(control_fd, write_mailbox(state, value) ? "ok\n" : "error: mailbox\n");
        } else if (sscanf(line, "exit %d", &code) == 1) {
            say(control_fd, "ok\n");
            return code;
        } else if (!strcmp(line, "hang")) {
            for (;;)
                pause();
        } else if (!strcmp(line, "abort")) {
            say(control_fd, "ok\n");
            rlimit none{0, 0};   // no core file left in the test's folder
            setrlimit(RLIMIT_CORE, &none);
            abort();
        } else {
            say(control_fd, "error: unknown command\n");
        }
    }
    return 0;
}
