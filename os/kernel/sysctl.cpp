// sysctl.cpp - the identification record and the sysctl call.
#include <cstring>
#include "kernel/syscall_args.h"
#include "kernel/syscall_handlers.h"
#include "kernel/sysctl.h"

namespace korvex {

static const char UTS_SYSTEM[] = "mireth-arm9-32";
static const char UTS_RELEASE[] = "4.0.0.0";
static const char UTS_VERSION[] = __DATE__ "-" __TIME__;  // the build's date and time
// sizeof counts the terminating zero, so this proves the version text and its terminator fit in
// the 32-byte field.
static_assert(sizeof UTS_VERSION <= UTS_FIELD, "fits its field");

const char *const kernel_build_date = __DATE__;
const char *const kernel_build_time = __TIME__;
const char *const kernel_release = UTS_RELEASE;

// Only names whose first element is 0 go on: {0, 0} with namelen 2 reaches kernel_uname as {0}
// with namelen 1.
int kernel_sysctl(const int32_t *name, int32_t namelen, void *oldval, uint32_t *oldlenp) {
    if (!name || namelen < 1 || name[0] != 0)
        return -1;
    return kernel_uname(name + 1, namelen - 1, oldval, oldlenp);
}

int kernel_uname(const int32_t *name, int32_t namelen, void *oldval, uint32_t *oldlenp) {
    if (namelen < 1 || name[0] != 0)  // never read past the name the caller gave
        return -1;
    if (!oldval) {  // the size query
        if (!oldlenp)
            return -1;
        *oldlenp = sizeof(utsname);
        return 0;
    }
    // A buffer shorter than 160 bytes fails before anything is written.
    if (!oldlenp || *oldlenp < sizeof(utsname))
        return -1;
    utsname *u = (utsname *)oldval;
    // Zeroing first leaves nodename and machine empty and pads each text with zeros.
    memset(u, 0, sizeof *u);
    // Copying sizeof bytes brings the terminating zero along.
    memcpy(u->sysname, UTS_SYSTEM, sizeof UTS_SYSTEM);
    memcpy(u->release, UTS_RELEASE, sizeof UTS_RELEASE);
    memcpy(u->version, UTS_VERSION, sizeof UTS_VERSION);
    return 0;
}

// The process id is not used.
int _syscall_sysctl(kernel_task *t, int16_t, void *block) {
    args_sysctl *a = (args_sysctl *)block;
    a->result = kernel_sysctl(a->name, a->namelen, a->oldval, a->oldlenp);
    syscall_done(t);
    return 0;
}

}  // namespace korvex
