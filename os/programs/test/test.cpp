// test.cpp - starts a child program and reports every child it reaps.
//
// The child says so and runs "/usr/bin/test2", ending with status 0 when that does not start;
// the parent reaps children with waitpid(-1, ..., 0) until it gives no more, printing each.
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr const char *TEST_CHILD = "/usr/bin/test2";

int test_main(int, char *[]) {
    int status = -1;
    int pid = vfork();
    if (pid < 0) {
        printf("(EE) Can't vfork\r\n");
        return 0;
    }
    if (pid == 0) {
        printf("Son before execl\r\n");
        execl(TEST_CHILD, nullptr);
        exit(0);
    }
    for (int done; (done = waitpid(-1, &status, 0)) >= 1;)
        printf("(D) in waitpid _pid:%d status:%d\r\n", done, status);
    printf("(D) After waitpid\r\n");
    return 0;
}

}  // namespace korvex
