// i2c0 and the EEPROM device: bus transactions, page-split writes with their pauses, the ends
// of the device, seeks that must stay inside it, the missing chip, and /etc on the EEPROM over
// restarts and power cuts.
#include <cstring>
#include "drivers/i2c/dev_i2c.h"
#include "fs/vfs.h"
#include "storage_driver_util.h"
#include "ulib/syscalls.h"

namespace korvex {

using storage_eeprom = storage_fixture;

namespace {

int open_rw(const char *path) { return open(path, OPEN_READ | OPEN_WRITE); }

// Seeks to at and reads n bytes; a seek that does not land on at returns "seek failed", and a
// failed read returns an empty string.
std::string read_at(int fd, int at, int n) {
    std::string s((size_t)n, '\0');
    if (lseek(fd, at, 0) != at)
        return "seek failed";
    int got = read(fd, &s[0], n);
    s.resize(got < 0 ? 0 : (size_t)got);
    return s;
}

// "/etc" as the mount file mounts it.
int mount_etc() { return mount(FS_UFS, "/dev/hd/hde", "/etc"); }

}  // namespace

TEST_F(storage_eeprom, a_ten_byte_write_at_60_is_two_transactions_across_the_page_boundary) {
    storage_power_on(*this, [] {
        int fd = open_rw("/dev/hd/hde");
        ASSERT_GE(fd, 0);
        ASSERT_EQ(lseek(fd, 60, 0), 60);
        // The trace is cleared so it holds only this write's bus traffic.
        eeprom_trace_clear();
        uint32_t start = ticks();
        // Pages are 64 bytes: the 4 bytes at 60 to 63 fill the end of the first page, and the
        // other 6 start the next page at 64.
        EXPECT_EQ(write(fd, "0123456789", 10), 10);
        EXPECT_GE(ticks() - start, 2 * I2C_WRITE_PAUSE) << "a pause after each transaction";
        // A0 is the chip address 0x50 with the write bit, the next two bytes are the memory
        // address (0x003C is 60, 0x0040 is 64), and then come the data bytes, '0' to '9' in ASCII,
        // each acknowledged.
        EXPECT_STREQ(eeprom_trace(), "S A0+ 00+ 3C+ 30+ 31+ 32+ 33+ P "
                                     "S A0+ 00+ 40+ 34+ 35+ 36+ 37+ 38+ 39+ P ");
        // The position moves by the 10 bytes written: 60 + 10 = 70.
        EXPECT_EQ(lseek(fd, 0, 1), 70);
        // The bytes on either side are still 0xFF from the blank EEPROM.
        EXPECT_EQ(read_at(fd, 58, 14), "\xFF\xFF" "0123456789\xFF\xFF");
        std::string block(100, 'w');
        ASSERT_EQ(lseek(fd, 0, 0), 0);
        EXPECT_EQ(write(fd, block.data(), 100), 64) << "at most 64 bytes a call";
        close(fd);
    });
}

TEST_F(storage_eeprom, a_power_cut_armed_at_the_third_page_write_keeps_the_pages_before_it) {
    EXPECT_FALSE(storage_power_on(*this, [] {
        int fd = open_rw("/dev/hd/hde");
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, std::string(64, 'a').data(), 64), 64);
        // Armed at the third page write after this point: b and c are written, d is cut, and e
        // never runs.
        power_cut_arm(cut_part::eeprom, 3);
        for (char c : {'b', 'c', 'd', 'e'})
            write(fd, std::string(64, c).data(), 64);
        ADD_FAILURE() << "the power-on went on after the cut";
    }));
    EXPECT_EQ(power_cut_writes(cut_part::eeprom), 4u) << "one page before the arming, three after";
    EXPECT_EQ(state(STATE_EEPROM, 0, 256),
              std::string(64, 'a') + std::string(64, 'b') + std::string(64, 'c') +
                  std::string(64, '\xFF'))
        << "the page whose write cycle the cut ended is lost";
    EXPECT_TRUE(storage_power_on(*this, [] {
        int fd = open_rw("/dev/hd/hde");
        power_cut_arm(cut_part::eeprom, 2);
        // Arming at 2 and then at 0 leaves nothing armed, so both writes complete: f at 0 and g at
        // 64, starting from the fresh open's position.
        power_cut_arm(cut_part::eeprom, 0);  // disarmed again
        for (char c : {'f', 'g'})
            EXPECT_EQ(write(fd, std::string(64, c).data(), 64), 64);
    }));
    // g has replaced b at 64.
    EXPECT_EQ(state(STATE_EEPROM, 64, 64), std::string(64, 'g'));
}

TEST_F(storage_eeprom, transfers_stop_at_the_end_and_seeks_outside_the_device_fail) {
    storage_power_on(*this, [] {
        int fd = open_rw("/dev/hd/hde");
        char buf[20];
        EXPECT_EQ(lseek(fd, 32760, 0), 32760);
        // From 32760 only 8 bytes remain before the 32768-byte end.
        EXPECT_EQ(read(fd, buf, 20), 8);
        EXPECT_EQ(read(fd, buf, 20), 0) << "at 32768";
        // At the end, a write transfers nothing and returns 0 instead of failing.
        EXPECT_EQ(write(fd, "x", 1), 0);
        // The cases run in order on one position: the five failing seeks start at 32768 and leave
        // it there; whence 0 sets, 1 moves from the current position and 2 from the end, so -8
        // from the end is 32760 and -100 from there is 32660; an unknown whence returns the
        // position unchanged.
        struct {
            int offset, whence, result;
        } cases[] = {
            {40000, 0, -1}, {-1, 0, -1}, {32769, 0, -1}, {-32769, 1, -1}, {1, 2, -1},
            {32768, 0, 32768}, {0, 2, 32768}, {-8, 2, 32760}, {-100, 1, 32660}, {5, 7, 32660},
        };
        for (auto &c : cases) {
            EXPECT_EQ(lseek(fd, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
            EXPECT_LE(lseek(fd, 0, 1), 32768) << "the position never leaves the device";
        }
        // At 32660 there are 108 bytes left, so the full 20 are read.
        EXPECT_EQ(read(fd, buf, 20), 20);
        close(fd);
    });
}

TEST_F(storage_eeprom, i2c0_carries_one_transaction_per_call_described_by_its_request) {
    storage_power_on(*this, [] {
        int fd = open_rw("/dev/i2c0");
        ASSERT_GE(fd, 0);
        // The request is the chip address, a count of 2 register bytes, the register bytes 0x7F
        // and 0xC0, and then the 4 data bytes.
        const uint8_t write_req[8] = {0x50, 2, 0x7F, 0xC0, 'a', 'b', 'c', 'd'};
        eeprom_trace_clear();
        uint32_t start = ticks();
        EXPECT_EQ(write(fd, write_req, 8), 0) << "0, not the length";
        EXPECT_GE(ticks() - start, I2C_WRITE_PAUSE);
        EXPECT_STREQ(eeprom_trace(), "S A0+ 7F+ C0+ 61+ 62+ 63+ 64+ P ");
        // A read request has the same head followed by room for the data: here 2 bytes from
        // 0x7FC1, one past the 'a' written at 0x7FC0.
        uint8_t read_req[6] = {0x50, 2, 0x7F, 0xC1, 0, 0};
        eeprom_trace_clear();
        EXPECT_EQ(read(fd, read_req, 6), 2);
        EXPECT_EQ(memcmp(read_req + 4, "bc", 2), 0);
        EXPECT_STREQ(eeprom_trace(), "S A0+ 7F+ C1+ S A1+ 62>+ 63>- S P ")
            << "the last byte without acknowledge; the stop begins with SCL still high";
        // No chip answers at address 0x21, so its address byte, 42, goes unacknowledged and the
        // call fails.
        uint8_t nobody[4] = {0x21, 1, 0, 0};
        eeprom_trace_clear();
        EXPECT_EQ(read(fd, nobody, 4), -1);
        EXPECT_STREQ(eeprom_trace(), "S 42- P ") << "ends after the address byte";
        uint8_t bad[4] = {0x50, 3, 0, 0};
        EXPECT_EQ(read(fd, bad, 4), -1) << "three register bytes";
        // i2c0 has no position, so seeking fails.
        EXPECT_EQ(lseek(fd, 0, 0), -1);
        close(fd);
    });
}

TEST_F(storage_eeprom, without_the_chip_there_is_no_hde_and_hdf_takes_its_letter) {
    // Removing the EEPROM's state file leaves the chip unfitted for this power-on.
    unlink(path(STATE_EEPROM).c_str());
    storage_power_on(*this, [] {
        // Without the chip the next device moves up one letter, so hde names what would have been
        // hdf, and no hdf node is made.
        for (const char *n : {"/dev/hd/hdb", "/dev/hd/hdc", "/dev/hd/hdd", "/dev/hd/hde"})
            EXPECT_TRUE(node_exists(n)) << n;
        EXPECT_FALSE(node_exists("/dev/hd/hdf"));
        int fd = open_rw("/dev/hd/hde");
        uint32_t size = 0;
        EXPECT_EQ(ioctl(fd, 1, &size), 0) << "the first-stage loader's partition";
        EXPECT_EQ(size, 1u << 20);
        // /etc cannot mount on that device.
        EXPECT_LT(mount_etc(), 0);
    });
}

TEST_F(storage_eeprom, a_file_in_etc_survives_a_restart_and_a_power_cut_after_its_write) {
    storage_power_on(*this, [] {
        EXPECT_LT(mount_etc(), 0) << "a blank EEPROM holds no volume";
        mkfs_params p = {100, 499, 64, 32768};
        ASSERT_EQ(mkfs(FS_UFS, "/dev/hd/hde", &p), 0);
        ASSERT_EQ(mount_etc(), 0);
        int fd = open("/etc/setup", OPEN_WRITE | OPEN_CREATE);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, "language=2\n", 11), 11);
        close(fd);
        EXPECT_EQ(umount("/etc"), 0);
    });
    storage_power_on(*this, [] {  // a restart
        ASSERT_EQ(mount_etc(), 0);
        int fd = open("/etc/setup", OPEN_READ);
        char buf[32] = {};
        // buf was zeroed, so the 11 bytes read leave a terminated string for the comparison.
        EXPECT_EQ(read(fd, buf, sizeof buf), 11);
        EXPECT_STREQ(buf, "language=2\n");
        close(fd);
        fd = open("/etc/.prod", OPEN_WRITE | OPEN_CREATE);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, "p", 1), 1);
        // the power goes now: nothing closed, nothing unmounted
    });
    // The file written in the last power-on, with no close and no unmount, is still there with its
    // byte.
    storage_power_on(*this, [] {
        ASSERT_EQ(mount_etc(), 0);
        int fd = open("/etc/.prod", OPEN_READ);
        ASSERT_GE(fd, 0);
        char c = 0;
        EXPECT_EQ(read(fd, &c, 1), 1);
        EXPECT_EQ(c, 'p');
    });
}

}  // namespace korvex
