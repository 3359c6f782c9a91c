// pwd.cpp - prints the current directory.
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int PWD_BUFFER = 64;

int pwd_main(int, char *[]) {
    char path[PWD_BUFFER];
    if (!getcwd(path, sizeof path))
        return -1;
    printf("%s\r\n", path);
    return 0;
}

}  // namespace korvex
