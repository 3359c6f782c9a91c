// System identification through sysctl and uname.
#include <gtest/gtest.h>
#include <cstring>
#include "kernel/sysctl.h"
#include "kernel_harness.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

TEST(uname, fills_system_name_release_and_build_version) {
    // Static because the lambda handed to kernel_harness_run captures nothing; the result leaves
    // the run through these.
    static utsname u;
    static int r;
    // The 0x7F fill shows any byte the call leaves unwritten, so an empty nodename or machine
    // proves that a terminator was written.
    memset(&u, 0x7F, sizeof u);
    kernel_harness_run([] { r = uname(&u); });
    EXPECT_EQ(r, 0);
    EXPECT_STREQ(u.sysname, "mireth-arm9-32");
    EXPECT_STREQ(u.nodename, "");
    EXPECT_STREQ(u.release, "4.0.0.0");
    // __DATE__ is 11 characters, so the version is 11 + 1 + 8 = 20 characters, with the dash at
    // index 11.
    EXPECT_EQ(strlen(u.version), strlen(__DATE__) + 1 + 8);  // "Mmm dd yyyy" "-" "hh:mm:ss"
    EXPECT_EQ(u.version[11], '-');
    EXPECT_STREQ(u.machine, "");
    EXPECT_EQ(u.machine[31], 0);  // zero-filled
}

TEST(sysctl, answers_only_the_name_0_0_and_never_writes_a_short_buffer) {
    struct {
        int32_t name[2];
        int namelen;
        bool buffer;
        uint32_t len;
        // Expected return value of the call.
        int want;
        // Expected length word after the call; a refusal leaves it as it was passed in.
        uint32_t len_after;
    } cases[] = {
        {{0, 0}, 2, false, 0, 0, 160},    // the size query
        {{0, 0}, 2, true, 160, 0, 160},
        {{0, 0}, 2, true, 159, -1, 159},  // too short: nothing written
        {{1, 0}, 2, true, 160, -1, 160},
        {{0, 1}, 2, true, 160, -1, 160},
        {{0, 0}, 1, true, 160, -1, 160},  // the second element is not the caller's
        {{0, 0}, 0, true, 160, -1, 160},
        {{0, 0}, -1, true, 160, -1, 160},
    };
    for (auto &c : cases) {
        char buf[200];
        // If buf[0] is still 0x55 afterwards, a refused call wrote nothing.
        memset(buf, 0x55, sizeof buf);
        uint32_t len = c.len;
        EXPECT_EQ(kernel_sysctl(c.name, c.namelen, c.buffer ? buf : nullptr, &len), c.want)
            << c.name[0] << c.name[1] << " " << c.namelen << " " << c.len;
        EXPECT_EQ(len, c.len_after);
        if (c.want < 0) {
            EXPECT_EQ(buf[0], 0x55);
        }
    }
    // A null name is refused even when the buffer and the length pointer are null too.
    EXPECT_EQ(kernel_sysctl(nullptr, 2, nullptr, nullptr), -1);
}

}  // namespace
}  // namespace korvex
