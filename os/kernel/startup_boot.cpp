// startup_boot.cpp - the programs of "/usr/etc/.boot" (the boot file's reader).
//
// A state machine over the file's bytes, one field at a time (startup.h shows the format):
// key device, number, then entries of mask, command and optional alternative. A matching mask
// (0 or the key state) runs the command and skips the alternative; any other runs the
// alternative only. After an entry skipped up to its ';' the rest of the line is not read.
// A field longer than 63 characters is never used cut short: as a command it starts nothing,
// as a mask it matches no key state, as the key device it is not opened. A command of more than
// 19 words starts nothing either.
//
// The programs are started by kernel_spawn without a parent; they run when the start-up has
// returned. A command that names no program starts nothing, and nothing is printed.
#include <cstring>
#include "drivers/device.h"
#include "fs/vfs.h"
#include "kernel/process.h"
#include "kernel/startup.h"

namespace korvex {

static const char BOOT_FILE[] = "/usr/etc/.boot";

enum class boot_state { key_device, number, mask, skip, command, skipped_line };

struct boot_reader {
    boot_state state;
    uint32_t key;                      // the key state, 0 unless the key device sets it
    char field[BOOT_FIELD_MAX + 1];
    int len;
    bool too_long;
};

static int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

uint32_t kernel_boot_mask(const char *field) {
    uint32_t mask = 0;
    int digits = 0;
    for (size_t i = strlen(field); i-- > 1 && digits < 8;) {
        char c = field[i];
        if (c == 'x' || c == 'X')
            break;
        int v = hex_value(c);
        if (v < 0)
            return 0;
        mask |= (uint32_t)v << (4 * digits++);
    }
    return mask;
}

static void boot_key_query(boot_reader *r) {
    int16_t e = vfs_open(r->field, OPEN_READ, 0);
    if (e < 0)
        return;
    vfs_ioctl(e, DEV_KEY_STATE, &r->key);
    vfs_close(e);
}

static void boot_command(char *line) {
    char *words[BOOT_WORDS_MAX + 1] = {};
    int n = kernel_split_words(line, words, BOOT_WORDS_MAX);
    if (n > 0)
        kernel_spawn(words[0], words, 0, 0);
}

// The field just ended by separator c, by state.
static void boot_field_end(boot_reader *r, char c) {
    if (r->len == 0 && !r->too_long)
        return;  // an empty field changes nothing
    r->field[r->len] = '\0';
    switch (r->state) {
    case boot_state::key_device:
        r->state = boot_state::number;
        if (!r->too_long)
            boot_key_query(r);
        break;
    case boot_state::number:  // read, not used
        r->state = boot_state::mask;
        break;
    case boot_state::mask: {
        uint32_t mask = kernel_boot_mask(r->field);
        bool match = !r->too_long && (mask == 0 || mask == r->key);
        r->state = match ? boot_state::command : boot_state::skip;
        break;
    }
    case boot_state::command:
        if (!r->too_long)
            boot_command(r->field);
        r->state = c == '!' ? boot_state::skip : boot_state::mask;
        break;
    case boot_state::skip:          // the text of a skipped command
    case boot_state::skipped_line:  // an entry after a skipped one on the same line
        break;
    }
}

static void boot_step(boot_reader *r, char c) {
    if (c == '\r' || c == '\n') {
        if (r->state == boot_state::skipped_line)
            r->state = boot_state::mask;
        return;
    }
    if (c != ':' && c != ';' && c != '!') {
        if (r->len < BOOT_FIELD_MAX)
            r->field[r->len++] = c;
        else
            r->too_long = true;
        return;
    }
    if (r->state == boot_state::skip && c != ':')
        r->state = c == ';' ? boot_state::skipped_line : boot_state::command;
    else
        boot_field_end(r, c);
    r->len = 0;
    r->too_long = false;
}

// Started when the boot file does not open.
static char DEFAULT_PATH[] = "/usr/sbin/initd";
static char DEFAULT_NAME[] = "initd", OPT_IN[] = "-i", OPT_OUT[] = "-o", CONSOLE[] = "/dev/ttys0";

int kernel_boot_run() {
    int16_t e = vfs_open(BOOT_FILE, OPEN_READ, 0);
    if (e < 0) {
        char *argv[] = {DEFAULT_NAME, OPT_IN, CONSOLE, OPT_OUT, CONSOLE, nullptr};
        kernel_spawn(DEFAULT_PATH, argv, 0, 0);
        return 0;
    }
    boot_reader r{};
    r.state = boot_state::key_device;
    char c;
    while (vfs_read(e, &c, 1) == 1)
        boot_step(&r, c);
    vfs_close(e);
    return 0;
}

}  // namespace korvex
