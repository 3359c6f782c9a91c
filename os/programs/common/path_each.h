// path_each.h - the shape shared by the programs that make one call on each path argument
// (touch, rm, rmdir, mkdir, mkfifo).
#pragma once

namespace korvex {

// Calls `call` on argv[1], argv[2] ... in turn. 0 when every call returned 0 or more; -1 at
// the first call that failed (the later paths are not tried) and -1 without a first path.
// Nothing is printed: a failure shows only in the status.
int prog_each_path(int argc, char *argv[], int (*call)(const char *path));

}  // namespace korvex
