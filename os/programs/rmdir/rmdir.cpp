// rmdir.cpp - removes each named directory; the kernel refuses one that is not empty.
#include "programs/common/path_each.h"
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

int rmdir_main(int argc, char *argv[]) { return prog_each_path(argc, argv, rmdir); }

}  // namespace korvex
