// rm.cpp - removes each named file; status -1 at the first that cannot be removed.
#include "programs/common/path_each.h"
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

int rm_main(int argc, char *argv[]) { return prog_each_path(argc, argv, remove); }

}  // namespace korvex
