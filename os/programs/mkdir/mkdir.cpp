// mkdir.cpp - makes each named directory.
#include "programs/common/path_each.h"
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

static int mkdir_one(const char *path) { return mkdir(path, 0); }

int mkdir_main(int argc, char *argv[]) { return prog_each_path(argc, argv, mkdir_one); }

}  // namespace korvex
