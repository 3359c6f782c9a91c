// xlcdd_main.cpp - xlcdd: starts the measurement manager with the key device as its standard
// input and the LCD as its standard output, as the start-up script does
// ("xlcdd -o /dev/lcd0 mgr/mgrd"), or runs the screen loop itself ("server").
//
//     xlcdd [-i [DEVICE]] [-o [DEVICE]] [-l VALUE] [server] [PROGRAM]
//
//     -i DEVICE   the key input (default "/dev/kb0", opened non-blocking); -i without a device
//                 takes the -o device when one is named, else keeps descriptor 0
//     -o DEVICE   the LCD output; -o without a device takes the -i device, else keeps
//                 descriptor 1; without -o the first entry of "/dev" whose name begins with
//                 "lcd"
//     -l VALUE    passed on to the program as "-l" VALUE
//     server      runs the screen loop here, the console as its input (ctrl-x ends it)
//     PROGRAM     the program to start (default "mgr/mgr")
//
// The program runs as a child in a process group of its own; xlcdd returns at once. When -o
// was given the program also gets "-x" (tried first without it, with -l, when the device is a
// block device). A child whose program cannot start ends with status 2. A device that cannot
// be opened is reported and nothing is started.
#include <cstring>
#include "fs/vfs.h"
#include "gui/gui_graphics.h"
#include "gui/gui_loop.h"
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

constexpr int XLCDD_CHILD_FAILED = 2;
constexpr char XLCDD_DEFAULT_PROGRAM[] = "mgr/mgr";
constexpr char XLCDD_KEYS[] = "/dev/kb0";
constexpr int XLCDD_PATH_MAX = 48;

struct xlcdd_options {
    bool input, output, server;
    const char *in, *out;  // -i and -o devices, when named
    const char *level;     // -l's value; null when -l was not given
    const char *program;
};

// An option takes the next word as its device when that word is not an option.
xlcdd_options xlcdd_scan(int argc, char *argv[]) {
    xlcdd_options o{false, false, false, nullptr, nullptr, nullptr, XLCDD_DEFAULT_PROGRAM};
    for (int i = 1; i < argc && argv[i]; i++) {
        const char *w = argv[i];
        const char *after = i + 1 < argc ? argv[i + 1] : nullptr;
        const char *next = after && after[0] != '-' ? after : nullptr;
        if (strcmp(w, "-i") == 0) {
            o.input = true;
            o.in = next;
            i += next ? 1 : 0;
        } else if (strcmp(w, "-o") == 0) {
            o.output = true;
            o.out = next;
            i += next ? 1 : 0;
        } else if (strcmp(w, "-l") == 0) {
            o.level = i + 1 < argc ? argv[i + 1] : nullptr;  // -l without a value: not given
            i += o.level ? 1 : 0;
        } else if (strcmp(w, "server") == 0) {
            o.server = true;
        } else {
            o.program = w;
        }
    }
    if (o.input && !o.in)
        o.in = o.out;
    if (o.output && !o.out)
        o.out = o.in;
    return o;
}

// Puts dev on descriptor fd (0 or 1): closes it and opens dev, which takes the lowest number.
bool xlcdd_place(int fd, const char *dev, uint32_t flags) {
    close(fd);
    int got = open(dev, (int)flags);
    if (got == fd)
        return true;
    if (got >= 0)
        close(got);
    return false;
}

// The path of the first entry of "/dev" whose name begins with "lcd", and its name; false
// when there is none.
bool xlcdd_find_lcd(char *path, char *name, size_t size) {
    DIR *dir = opendir("/dev");
    if (!dir)
        return false;
    bool found = false;
    vfs_dirent entry;
    while (!found && readdir(dir, &entry)) {
        if (strncmp(entry.name, "lcd", 3) != 0)
            continue;
        snprintf(name, size, "%.*s", (int)sizeof entry.name, entry.name);
        found = snprintf(path, size, "/dev/%s", name) < (int)size;
    }
    closedir(dir);
    return found;
}

int xlcdd_keys(const xlcdd_options &o) {
    if (o.input && !o.in)
        return 0;  // descriptor 0 stays
    const char *dev = o.input ? o.in : XLCDD_KEYS;
    if (xlcdd_place(0, dev, OPEN_READ | OPEN_NONBLOCK))
        return 0;
    fprintf(stderr, "error: cannot open %s\r\n", dev);
    return -1;
}

int xlcdd_lcd(const xlcdd_options &o) {
    if (o.output) {
        if (!o.out)
            return 0;  // descriptor 1 stays
        fflush(stdout);
        if (xlcdd_place(1, o.out, OPEN_WRITE))
            return 0;
        fprintf(stderr, "error: cannot open %s\r\n", o.out);
        return -1;
    }
    char path[XLCDD_PATH_MAX], name[XLCDD_PATH_MAX] = "";
    bool found = xlcdd_find_lcd(path, name, sizeof path);
    if (found) {
        printf("open lcd driver:%.8s\r\n", name);
        fflush(stdout);
        if (xlcdd_place(1, path, OPEN_WRITE))
            return 0;
    }
    fprintf(stderr, "error: cannot open %.8s\r\n", name);
    return -1;
}

bool xlcdd_is_block_device(const char *path) {
    stat_record st;
    return path && stat(path, &st) == 0 && (st.kind & NODE_BLOCK);
}

// The child: the program with its arguments; returns only when no start succeeded.
void xlcdd_exec(const xlcdd_options &o) {
    const char *p = o.program;
    if (o.output) {
        if (o.level && xlcdd_is_block_device(o.out))
            execl(p, p, "-l", o.level, nullptr);
        if (o.level)
            execl(p, p, "-l", o.level, "-x", nullptr);
        else
            execl(p, p, "-x", nullptr);
    } else if (o.level) {
        execl(p, p, "-l", o.level, nullptr);
    } else {
        execl(p, p, nullptr);
    }
}

int xlcdd_server(int console_in, int console_out) {
    gui_ctx ctx{};
    gui_start_params params{nullptr, nullptr, console_in};
    gui_init(&ctx, &params);
    gui_init_graphics();
    gui_run(&ctx);
    close(console_in);
    close(console_out);
    return 0;
}

}  // namespace

int xlcdd_main(int argc, char *argv[]) {
    xlcdd_options o = xlcdd_scan(argc, argv);
    int console_in = -1, console_out = -1;
    if (o.server) {
        printf("server mode enable (send ctrl-x to exit)\r\n");
        fflush(stdout);
        console_in = dup(0);
        console_out = dup(1);
    }
    if (xlcdd_keys(o) < 0 || xlcdd_lcd(o) < 0)
        return -1;
    if (o.server)
        return xlcdd_server(console_in, console_out);
    int pid = vfork();
    if (pid == 0) {
        setpgid(0, 0);
        xlcdd_exec(o);
        exit(XLCDD_CHILD_FAILED);
    }
    if (pid < 0) {
        fprintf(stderr, "error: cannot start %s\r\n", o.program);
        return -1;
    }
    return 0;
}

}  // namespace korvex
