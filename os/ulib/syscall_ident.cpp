// syscall_ident.cpp - the user side of sysctl, and uname on top of it.
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel/sysctl.h"
#include "ulib/syscalls.h"

namespace korvex {

int sysctl(const int32_t *name, int namelen, void *oldval, uint32_t *oldlenp, const void *newval,
           uint32_t newlen) {
    args_sysctl a{name, namelen, oldval, oldlenp, newval, newlen, -1};
    if (syscall_trap(SYS_SYSCTL, &a) < 0)
        return -1;
    return a.result;
}

int uname(utsname *u) {
    static const int32_t name[2] = {0, 0};
    uint32_t len = sizeof(utsname);
    return sysctl(name, 2, u, &len, nullptr, 0);
}

}  // namespace korvex
