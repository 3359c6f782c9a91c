// sysctl.h - system identification: the one name the kernel answers through sysctl.
#pragma once
#include <cstdint>

namespace korvex {

constexpr int UTS_FIELD = 32;
// Five zero-filled, zero-terminated texts.
struct utsname {
    char sysname[UTS_FIELD];   // "mireth-arm9-32"
    char nodename[UTS_FIELD];  // empty
    char release[UTS_FIELD];   // "4.0.0.0"
    char version[UTS_FIELD];   // build date "-" build time
    char machine[UTS_FIELD];   // empty
};
static_assert(sizeof(utsname) == 160, "five fields of 32 bytes");

// The kernel's compile date ("Jun 11 2015": month abbreviation, day, year) and time
// ("09:06:34"), as the compiler gave them for this image's build; the release text "4.0.0.0".
extern const char *const kernel_build_date;
extern const char *const kernel_build_time;
extern const char *const kernel_release;

// Answers the name {0, 0} (namelen 2 or more) with a utsname in oldval; with no oldval, stores
// the needed length (160) through oldlenp. 0, or -1 for any other name, a name shorter than
// two elements, or an old-value length below 160 (nothing written then).
int kernel_sysctl(const int32_t *name, int32_t namelen, void *oldval, uint32_t *oldlenp);
// The rest of the name after its first element.
int kernel_uname(const int32_t *name, int32_t namelen, void *oldval, uint32_t *oldlenp);

}  // namespace korvex
