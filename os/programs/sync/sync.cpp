// sync.cpp - writes every mounted file system that has a device back to it.
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

int sync_main(int, char *[]) {
    sync();
    return 0;
}

}  // namespace korvex
