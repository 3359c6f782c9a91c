// process_group.cpp - process groups: setpgid and getpgrp.
//
// A new process inherits its parent's group; any process may set the group of any other.
// Group 0 stands for the process's own id (it becomes its group's leader).
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"

namespace korvex {

int kernel_setpgid(int16_t pid, int16_t group) {
    kernel_process *p = kernel_process_get(pid);
    if (!p)
        return -1;
    p->group = group == 0 ? pid : group;
    return p->group;
}

int kernel_getpgrp(int16_t pid) {
    kernel_process *p = kernel_process_get(pid);
    return p ? p->group : -1;
}

int _syscall_setpgid(kernel_task *t, int16_t, void *block) {
    args_setpgid *a = (args_setpgid *)block;
    int r = kernel_setpgid(a->pid, a->group);
    if (r < 0)
        kernel_error_record(ERR_NOTASK);
    a->group = (int16_t)r;
    syscall_done(t);
    return 0;
}

int _syscall_getpgrp(kernel_task *t, int16_t, void *block) {
    args_getpgrp *a = (args_getpgrp *)block;
    int r = kernel_getpgrp(a->pid);
    if (r < 0)
        kernel_error_record(ERR_NOTASK);
    a->result = (int16_t)r;
    syscall_done(t);
    return 0;
}

}  // namespace korvex
