// getopt.h - the standard option parser, with its state kept by the caller.
//
// Every program is a task of one image, so the parser keeps nothing in shared variables: the
// caller holds a getopt_state (what the C library keeps in optind, optarg and optopt) for one
// walk over one argument vector.
//
// The rules are the C library's: options are groups of letters after a '-' ("-ab" is -a -b);
// a letter followed by ':' in `letters` takes a value, the rest of its group when there is one
// ("-sVALUE"), else the next argument whole ("-s VALUE", even one that begins with '-'). The
// walk ends at the first argument that is not an option group: one that does not begin with
// '-', a lone "-", or "--" (which is passed over). The index then names the first argument
// that is no option.
#pragma once

namespace korvex {

struct getopt_state {
    int index = 1;          // the next argument to look at
    int place = 0;          // the next letter inside argv[index]; 0 at the start of an argument
    char *value = nullptr;  // the value of the option just returned, NULL when it has none
    int letter = 0;         // the last option letter looked at, known or not
};

// The next option letter of argv (argc words, argv[argc] NULL), -1 at the end of the options.
// For a letter not in `letters`, or one whose value is missing, it writes a line on standard
// error ("<argv[0]>: invalid option -- q", "<argv[0]>: option requires an argument -- s",
// ended by CR LF), keeps the letter in s->letter and returns '?'.
int getopt_r(getopt_state *s, int argc, char *const argv[], const char *letters);

}  // namespace korvex
