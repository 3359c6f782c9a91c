// initd_options.cpp - initd's command line: option letters that take the next plain word.
#include <cstdlib>
#include "programs/initd/initd.h"

namespace korvex {

// The pending letters.
constexpr uint8_t PEND_T = 0x01, PEND_I = 0x02, PEND_O = 0x04, PEND_S = 0x08, PEND_E = 0x10;

static uint8_t option_letters(const char *word) {
    uint8_t bits = 0;
    for (const char *p = word + 1; *p; p++) {
        switch (*p) {
        case 't': bits |= PEND_T; break;
        case 'i': bits |= PEND_I; break;
        case 'o': bits |= PEND_O; break;
        case 's': bits |= PEND_S; break;
        case 'e': bits |= PEND_E; break;
        default: break;  // not one of initd's letters
        }
    }
    return bits;
}

// A plain word goes to the first pending letter of t, i and o, or is the script path.
static void option_value(initd_options *o, uint8_t pending, char *word) {
    if (pending & PEND_T)
        o->wait_count = (int32_t)(strtol(word, nullptr, 10) / INITD_STEP_MS);
    else if (pending & PEND_I)
        o->input = word;
    else if (pending & PEND_O)
        o->output = word;
    else if (!(pending & (PEND_S | PEND_E)))
        o->script = word;
}

void initd_scan(int argc, char **argv, initd_options *o) {
    *o = initd_options{};
    uint8_t pending = 0;
    for (int i = 1; i < argc && argv[i]; i++) {
        if (argv[i][0] == '-') {
            pending |= option_letters(argv[i]);
            continue;
        }
        option_value(o, pending, argv[i]);
        pending = 0;
    }
    o->silent = (pending & PEND_S) != 0;
}

}  // namespace korvex
