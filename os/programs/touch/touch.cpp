// touch.cpp - creates each named file, or opens an existing one for writing and leaves it as
// it was.
//
// creat opens without truncating, and the descriptor is left to the process exit: nothing is
// written, so an existing file keeps its contents and its time stamp. At most 19 paths fit a
// command line, so the descriptors never run out.
#include "programs/common/path_each.h"
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

static int touch_one(const char *path) { return creat(path, 0); }

int touch_main(int argc, char *argv[]) { return prog_each_path(argc, argv, touch_one); }

}  // namespace korvex
