// getopt.cpp - the standard option parser (getopt.h).
#include "ulib/getopt.h"
#include <cstring>
#include "ulib/stdio.h"

namespace korvex {

// True when argv[i] opens an option group: "-" and at least one letter, but not "--".
static bool getopt_is_group(const char *arg) { return arg && arg[0] == '-' && arg[1] != '\0'; }

// The caller has already moved the position past the refused letter, so the next call goes on from
// there; a null argv[0] prints as an empty name.
static int getopt_refuse(getopt_state *s, char *const argv[], const char *why) {
    fprintf(stderr, "%s: %s -- %c\r\n", argv[0] ? argv[0] : "", why, s->letter);
    return '?';
}

// Moves to the next argument.
static void getopt_next_arg(getopt_state *s) {
    s->index++;
    s->place = 0;
}

int getopt_r(getopt_state *s, int argc, char *const argv[], const char *letters) {
    s->value = nullptr;
    // A place of 0 means the walk stands at the start of argv[index], which must open a group
    // before any letter is read.
    if (s->place == 0) {
        if (s->index >= argc || !getopt_is_group(argv[s->index]))
            return -1;
        if (strcmp(argv[s->index], "--") == 0) {
            s->index++;
            return -1;
        }
        s->place = 1;
    }
    const char *arg = argv[s->index];
    // The cast keeps letters above 127 from turning negative before strchr looks them up.
    s->letter = (unsigned char)arg[s->place++];
    bool group_ends = arg[s->place] == '\0';
    // A ':' in letters only marks a value, so it is never taken as an option itself.
    const char *known = s->letter != ':' ? strchr(letters, s->letter) : nullptr;
    if (!known) {
        if (group_ends)
            getopt_next_arg(s);
        return getopt_refuse(s, argv, "invalid option");
    }
    if (known[1] != ':') {
        if (group_ends)
            getopt_next_arg(s);
        return s->letter;
    }
    if (!group_ends) {
        s->value = argv[s->index] + s->place;
    } else if (s->index + 1 < argc && argv[s->index + 1]) {
        s->value = argv[++s->index];
    } else {
        // Moving on first lets the next call go on with the following argument.
        getopt_next_arg(s);
        return getopt_refuse(s, argv, "option requires an argument");
    }
    getopt_next_arg(s);
    return s->letter;
}

}  // namespace korvex
