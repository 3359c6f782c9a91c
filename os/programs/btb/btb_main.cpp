// btb_main.cpp - btb's options and files: -b the data file, -f the filter, -i a command file,
// and the command text as the last word that is not an option.
//
//     btb -f /usr/share/btb/.fsetup snum.val        prints "snum.val= 12345" and CR LF
//     btb -f /usr/share/btb/.fsetup setup.langu=2   echoes the command, writes byte 2
//
// Without a command text the commands come from the command file, else from standard input,
// until its end or ctrl-x. The status is 0 once the files opened, whatever the commands met
// (their errors are told on standard error); -1 when an option lacks its argument or a file
// does not open.
#include "programs/btb/btb.h"
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

struct btb_options {
    bool bin_given, cmd_given;
    const char *bin, *filter, *cmd_file, *text;
};

// Reads the arguments into *o; false when b, f or i stands in the last argument.
static bool btb_parse(int argc, char *argv[], btb_options *o) {
    o->filter = BTB_DEFAULT_FILTER;
    for (int i = 1; i < argc && argv[i]; i++) {
        const char *a = argv[i];
        if (a[0] != '-') {
            o->text = a;
            continue;
        }
        for (int k = 1; a[k]; k++) {
            char c = a[k];
            if (c != 'b' && c != 'f' && c != 'i')
                continue;  // a and l are accepted and change nothing, as every other letter
            if (i == argc - 1)
                return false;
            const char *value = nullptr;
            if (!a[k + 1] && argv[i + 1] && argv[i + 1][0] != '-')
                value = argv[++i];
            if (c == 'b') {
                o->bin_given = true;
                o->bin = value;
            } else if (c == 'i') {
                o->cmd_given = true;
                o->cmd_file = value;
            } else if (value) {
                o->filter = value;
            }
        }
    }
    return true;
}

static int btb_open(const char *path, uint32_t flags) { return path ? open(path, flags) : -1; }

static void btb_close(int fd) {
    if (fd >= 0)
        close(fd);
}

static const char *btb_message(int r) {
    switch (r) {
    case BTB_NO_SECTION:
        return "\r\nerror: section not found\r\n";
    case BTB_NO_PARAM:
        return "\r\nerror: parameter not found\r\n";
    case BTB_ERROR:
        return "\r\nerror\r\n";
    default:
        return nullptr;
    }
}

int btb_main(int argc, char *argv[]) {
    btb_options o{};
    if (!btb_parse(argc, argv, &o))
        return -1;
    int data = -1, filter = -1, cmd = 0;
    if (o.bin_given && (data = btb_open(o.bin, OPEN_READ | OPEN_WRITE | OPEN_CREATE | OPEN_NONBLOCK)) < 0) {
        fprintf(stderr, "cannot open bin file\r\n");
        return -1;
    }
    if ((filter = open(o.filter, OPEN_READ)) < 0) {
        fprintf(stderr, "cannot open filter file\r\n");
        btb_close(data);
        return -1;
    }
    if (o.cmd_given && (cmd = btb_open(o.cmd_file, OPEN_READ)) < 0) {
        fprintf(stderr, "cannot open cmd file\r\n");
        btb_close(filter);
        btb_close(data);
        return -1;
    }
    int r = btb_run(cmd, filter, &data, o.text);
    if (const char *m = btb_message(r))
        fprintf(stderr, "%s", m);
    close(cmd);
    close(filter);
    btb_close(data);
    return 0;
}

}  // namespace korvex
