// mkfifo.cpp - makes each named fifo node.
#include "programs/common/path_each.h"
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

static int mkfifo_one(const char *path) { return mkfifo(path, 0); }

int mkfifo_main(int argc, char *argv[]) { return prog_each_path(argc, argv, mkfifo_one); }

}  // namespace korvex
