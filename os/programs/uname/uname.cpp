// uname.cpp - prints fields of the system identification.
//
// Letters choose fields: s system name, n node name, r release, v version, m machine,
// p processor, a all six; none means s. The fields come out in that fixed order whatever the
// order of the letters, separated by single blanks. The processor has no text, so -p adds
// only its blank: uname -a ends in a blank, uname -ps prints the system name and one blank.
#include "kernel/sysctl.h"
#include "programs/programs.h"
#include "ulib/getopt.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr unsigned UNAME_SYSTEM = 1, UNAME_NODE = 2, UNAME_RELEASE = 4, UNAME_VERSION = 8,
                   UNAME_MACHINE = 16, UNAME_PROCESSOR = 32, UNAME_ALL = 63;

static int uname_usage() {
    fprintf(stderr, "usage: uname [-amnprsv]\r\n");
    return 1;
}

// The field bits of option letter c, 0 for a letter that is no option.
static unsigned uname_bits(int c) {
    switch (c) {
    case 'a': return UNAME_ALL;
    case 'm': return UNAME_MACHINE;
    case 'n': return UNAME_NODE;
    case 'p': return UNAME_PROCESSOR;
    case 'r': return UNAME_RELEASE;
    case 's': return UNAME_SYSTEM;
    case 'v': return UNAME_VERSION;
    default: return 0;
    }
}

int uname_main(int argc, char *argv[]) {
    unsigned chosen = 0;
    getopt_state g;
    for (int c; (c = getopt_r(&g, argc, argv, "amnprsv")) != -1;) {
        unsigned bits = uname_bits(c);
        if (!bits)
            return uname_usage();
        chosen |= bits;
    }
    if (!chosen)
        chosen = UNAME_SYSTEM;
    utsname u;
    if (uname(&u) != 0) {
        printf("error: uname not supported\r\n");
        return 0;
    }
    const struct {
        unsigned bit;
        const char *text;
    } fields[] = {{UNAME_SYSTEM, u.sysname},   {UNAME_NODE, u.nodename}, {UNAME_RELEASE, u.release},
                  {UNAME_VERSION, u.version}, {UNAME_MACHINE, u.machine}, {UNAME_PROCESSOR, ""}};
    bool first = true;
    for (const auto &f : fields) {
        if (!(chosen & f.bit))
            continue;
        printf("%s%.*s", first ? "" : " ", UTS_FIELD, f.text);
        first = false;
    }
    printf("\r\n");
    return 0;
}

}  // namespace korvex
