// umount.cpp - unmounts a directory: the status is the unmount call's result (-1 without an
// argument); nothing is printed.
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

int umount_main(int argc, char *argv[]) {
    if (argc < 2 || !argv[1])
        return -1;
    return umount(argv[1]);
}

}  // namespace korvex
