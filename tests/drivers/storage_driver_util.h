// storage_driver_util.h - power-ons of the whole board for the storage drivers' tests.
//
// storage_power_on(f, fn) runs fn as process 1 on a fresh CPU and heap in virtual time after a
// start-up as the kernel makes it: every board model attached on the fixture's state folder, the
// VFS with "/", "/dev", "/dev/hd", "/etc" and "/mem", the statistics, "/dev/i2c0" kept open for
// the EEPROM driver, and a node for every device that loads (the hd letters in table order). It
// returns when fn returns, or when the board ends the power-on (a power cut armed at a write,
// board_exit): true when fn ran to its end. Calling it again is the next power-on of the same
// board, and ending a power-on this way, with nothing unmounted or closed, is a power cut.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include "board_link.h"
#include "storage.h"
#include "vfs_test_util.h"

namespace korvex {

struct storage_fixture : vfs_fixture {
    void SetUp() override;  // a temporary state folder with a blank EEPROM fitted
    void TearDown() override;
    std::string dir;
    std::string path(const char *name) const { return dir + "/" + name; }
    // count bytes of a state file from offset (as the host sees the file).
    std::string state(const char *name, uint64_t offset, size_t count) const;
    void state_write(const char *name, uint64_t offset, const std::string &bytes) const;
};

bool storage_power_on(const storage_fixture &f, void (*fn)());

// Whether a node exists.
bool node_exists(const char *path);
// The descriptor of an open /dev/sd linked over /dev/mci and attached as /dev/hd/sd0 (the
// start-up script's "mount /dev/sd /dev/mci /dev/hd/sd0"), or -1 when the link failed.
int sd_stack();
uint32_t ticks();  // the virtual clock in 1 ms ticks
// The volume check's result on a ufs volume given as its bytes (0: sound), or -100 when it
// does not mount. It repairs only its own copy.
int ufs_check_bytes(std::string bytes);
// The names in the root folder of a ufs volume given as its bytes ("." and ".." left out);
// empty when it does not mount.
std::set<std::string> ufs_root_names(std::string bytes);

}  // namespace korvex
