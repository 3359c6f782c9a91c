// path_each.cpp - one call on each path argument, stopping at the first failure.
#include "programs/common/path_each.h"

namespace korvex {

int prog_each_path(int argc, char *argv[], int (*call)(const char *path)) {
    if (argc < 2 || !argv[1])
        return -1;
    for (int i = 1; i < argc && argv[i]; i++)
        if (call(argv[i]) < 0)
            return -1;
    return 0;
}

}  // namespace korvex
