// dev_test_util.h - a test device for the driver-model tests, and the device calls by name.
//
// tdev is a character device (tdev_char_desc) or a block device (tdev_block_desc) whose
// input comes from the test (tdev_input, which wakes the reader recorded in the entry as a
// driver's deferred routine would) and whose output is kept. It notes in which thread and
// whether under the kernel_lock its read and write ran. tdev_rows puts the two into device
// table rows 12 and 13; dev_run gives them the nodes "/dev/tchar" and "/dev/tblock".
#pragma once
#include <cstdint>
#include <string>
#include "drivers/device.h"
#include "vfs_test_util.h"

namespace korvex {

constexpr int TDEV_CHAR_ROW = 12, TDEV_BLOCK_ROW = 13;

struct tdev_state {
    std::string input;        // what reads deliver
    std::string output;       // what writes took
    int16_t entry = -1;       // the entry of the last open
    bool post_on_write = true;
    int write_pending = 0;    // write_ready reports busy this many more times
    int write_answer = 0;     // 0: the count; else this value
    uint32_t delay = 0;       // ticks each read and write takes
    int link_answer = 0;      // the answer to DEV_LINK
    int unlink_answer = 0;
    int ioctls = 0;
    int closes = 0;           // close calls, with the entry's counts seen at each
    std::string close_counts;
    uint32_t last_request = 0;
    int seeks = 0;
    bool ran_under_kernel_lock = false;
    kernel_task *ran_in = nullptr;
};
extern tdev_state tdev;
extern const device_desc tdev_char_desc;
extern const device_desc tdev_block_desc;

struct tdev_rows {
    tdev_rows();
    ~tdev_rows();
    const device_desc *saved[2];
};
// New input: appended, and the reader recorded in the last opened entry is woken.
void tdev_input(const std::string &data);

// vfs_run with the nodes of the test devices made first (whatever rows the start-up skips).
void dev_run(void (*fn)());

struct device_fixture : vfs_fixture {
    tdev_rows devices;
    void SetUp() override { tdev = tdev_state{}; }
};

// The descriptor functions of the direct device path, under short names.
int dopen(const char *path, int flags);
int dclose(int fd);
int dread(int fd, void *buf, int count);
int dwrite(int fd, const void *buf, int count);
int dwrite(int fd, const std::string &s);
int dlseek(int fd, int offset, int whence);
int dioctl(int fd, int request, intptr_t arg0 = 0, intptr_t arg1 = 0);
// The entry of descriptor fd of the calling process.
open_file &entry_of(int fd);
uint32_t now();

}  // namespace korvex
