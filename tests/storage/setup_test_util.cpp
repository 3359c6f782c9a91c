// setup_test_util.cpp - the board with /etc mounted, for the setup and record tests.
#include "setup_test_util.h"
#include <cstring>
#include <gtest/gtest.h>
#include "fs/vfs.h"
#include "ulib/syscalls.h"

namespace korvex {

// The lambda that setup_power_on hands to storage_power_on captures nothing, so fn reaches it
// through this static, which is set just before each power-on.
static void (*s_fn)();

// The existing volume is mounted first, so the EEPROM keeps its files from one power-on to the
// next. Only when that mount fails is the device formatted, which replaces whatever it held. A
// failed ASSERT returns from this function early.
static void mount_etc() {
    if (mount(FS_UFS, "/dev/hd/hde", "/etc") == 0)
        return;
    mkfs_params p = {100, 499, 64, 32768};  // the factory's geometry
    ASSERT_EQ(mkfs(FS_UFS, "/dev/hd/hde", &p), 0);
    ASSERT_EQ(mount(FS_UFS, "/dev/hd/hde", "/etc"), 0);
}

// The card's stack comes up first. sd0 is then formatted anew on every call, so nothing on /mem1
// survives from an earlier call.
void setup_mount_mem1() {
    ASSERT_GE(sd_stack(), 0);
    mkfs_params p = {64, 1000, 512, 1u << 20};
    ASSERT_EQ(mkfs(FS_UFSX, "/dev/hd/sd0", &p), 0);
    ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem1"), 0);
}

bool setup_power_on(const setup_fixture &f, void (*fn)()) {
    s_fn = fn;
    return storage_power_on(f, [] {
        mount_etc();
        // "/usr" comes before "/usr/etc" so each parent is made before its child. The results are
        // not checked.
        for (const char *d : {"/usr", "/usr/etc", "/mem1", "/etc2"})
            mkdir(d, 0);
        s_fn();
    });
}

void put_file(const char *path, const std::string &bytes) {
    // OPEN_TRUNC makes a shorter content replace a longer one completely, with no old tail left
    // behind.
    int fd = open(path, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
    ASSERT_GE(fd, 0) << path;
    // An empty string writes nothing and leaves an empty file.
    if (!bytes.empty()) {
        EXPECT_EQ(write(fd, bytes.data(), (int)bytes.size()), (int)bytes.size()) << path;
    }
    close(fd);
}

// Reads in 256-byte chunks until read returns 0 or less. A missing file and an empty file both
// give "".
std::string get_file(const char *path) {
    int fd = open(path, OPEN_READ, 0);
    if (fd < 0)
        return "";
    std::string s;
    char buf[256];
    for (int n; (n = read(fd, buf, sizeof buf)) > 0;)
        s.append(buf, (size_t)n);
    close(fd);
    return s;
}

bool exists(const char *path) {
    stat_record st;
    return stat(path, &st) == 0;
}

// The results of remove are not checked, so files that are already absent are simply passed over.
void remove_setup_files() {
    for (const char *p : {SETUP_PATH, SETUP_BACKUP_PATH, SETUP_DVREF_PATH, "/etc/.nsetup"})
        remove(p);
}

std::string image_bytes(const setup &s) { return std::string((const char *)&s, sizeof s); }

// A shorter input leaves the rest of the record zero. A longer one is cut to sizeof(setup).
setup image_of(const std::string &bytes) {
    setup s;
    memset(&s, 0, sizeof s);
    memcpy(&s, bytes.data(), bytes.size() < sizeof s ? bytes.size() : sizeof s);
    return s;
}

}  // namespace korvex
