// initd_wait.cpp - the wait for a key that chooses between the start-up script and a bare
// shell.
//
// Standard input is made non-blocking for the wait and put back as it was after it. Each step
// is a select of up to 10 ms on descriptor 0; a step that times out counts down, and every
// 100th count prints the whole seconds left, so -t 5000 prints 5, 4, 3, 2, 1 and 0 a second
// apart and gives the script about 5.01 s after the ctrl-x line.
#include "fs/vfs.h"
#include "programs/initd/initd.h"
#include "programs/lsh/lsh.h"
#include "ulib/select.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int FCNTL_GET_FLAGS = 8, FCNTL_SET_FLAGS = 16;
constexpr int STEPS_PER_SECOND = 1000 / INITD_STEP_MS;

// One step: 1 a key is readable, 0 the step timed out, -1 neither.
static int wait_step() {
    fd_set readable{};
    readable.bits[0] = 1;  // descriptor 0
    timeval timeout{0, INITD_STEP_MS * 1000};
    int n = select(1, &readable, nullptr, nullptr, &timeout);
    if (n == 0)
        return 0;
    return n > 0 && FD_ISSET(0, &readable) ? 1 : -1;
}

initd_choice initd_wait_key(int32_t count) {
    if (count <= 0)
        return initd_choice::script;
    int flags = fcntl(0, FCNTL_GET_FLAGS, 0);
    if (flags >= 0)
        fcntl(0, FCNTL_SET_FLAGS, flags | (int)OPEN_NONBLOCK);
    initd_choice choice = initd_choice::waiting;
    while (choice == initd_choice::waiting) {
        int step = wait_step();
        char key = 0;
        if (step > 0 && read(0, &key, 1) == 1) {
            choice = key == LSH_CTRL_X ? initd_choice::shell : initd_choice::script;
            continue;
        }
        if (step < 0)
            continue;  // neither a time-out nor a key: the step does not count
        // A time-out, or a readable input that gave no key (it has ended): one step less.
        if (count % STEPS_PER_SECOND == 0) {
            printf("elapse time:%d s.\r\n", (int)(count / STEPS_PER_SECOND));
            fflush(stdout);
        }
        if (--count < 0)
            choice = initd_choice::script;
    }
    if (flags >= 0)
        fcntl(0, FCNTL_SET_FLAGS, flags);
    return choice;
}

}  // namespace korvex
