// The flash partition devices: the partition table, transfers at odd positions, programming
// that cannot set bits, seeks, sector and partition erase, and what a power-on keeps.
#include <cstring>
#include "drivers/flash/dev_flash.h"
#include "storage_driver_util.h"
#include "ulib/syscalls.h"

namespace korvex {

using storage_flash = storage_fixture;

namespace {

// Returns the word a device request stores through its pointer. It starts from a fixed non-zero
// value, so a request that stores nothing returns that value instead of the expected one. A
// non-zero return from ioctl fails the test and prints the request code.
uint32_t request_u32(int fd, uint32_t request) {
    uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(ioctl(fd, (int)request, &v), 0) << request;
    return v;
}

int open_rw(const char *path) { return open(path, OPEN_READ | OPEN_WRITE); }

// Seeks to an absolute position (whence 0) and reads up to n bytes. The string is cut to what read
// returned: a short read near the partition's end gives a shorter string, and a failed read gives
// an empty one. A seek that lands elsewhere gives a text no test expects.
std::string read_at(int fd, int at, int n) {
    std::string s((size_t)n, '\0');
    if (lseek(fd, at, 0) != at)
        return "seek failed";
    int got = read(fd, &s[0], n);
    s.resize(got < 0 ? 0 : (size_t)got);
    return s;
}

// Uses the same absolute seek as read_at, but returns -2 when the seek lands elsewhere, so that
// case cannot be confused with write's own -1.
int write_at(int fd, int at, const std::string &s) {
    if (lseek(fd, at, 0) != at)
        return -2;
    return write(fd, s.data(), (int)s.size());
}

}  // namespace

TEST_F(storage_flash, the_partitions_have_their_nodes_sizes_bases_and_sector_map) {
    storage_power_on(*this, [] {
        struct {
            const char *node;
            uint32_t size, base;
        } cases[] = {
            {"/dev/hd/hdb", 4194304, 0x10100000},
            {"/dev/hd/hdc", 28311552, 0x10500000},
            {"/dev/hd/hdd", 33554432, 0x30000000},
            {"/dev/hd/hdf", 1048576, 0x10000000},
        };
        // For each partition the size and base requests agree with the table, and seeking 0 from
        // the end (whence 2) lands exactly on the size, so the size is also the end position.
        for (auto &c : cases) {
            int fd = open_rw(c.node);
            ASSERT_GE(fd, 0) << c.node;
            EXPECT_EQ(request_u32(fd, HDE_GET_SIZE), c.size) << c.node;
            EXPECT_EQ(request_u32(fd, HDE_GET_BASE), c.base) << c.node;
            EXPECT_EQ(lseek(fd, 0, 2), (int)c.size) << c.node;
            close(fd);
        }
        int fd = open_rw("/dev/hd/hdf");
        uint32_t sector = 0;
        // The middle argument is an address: at 0x20000 the answer is a 0x20000-byte (128 KiB)
        // sector, while at address 0 the answer is 0.
        EXPECT_EQ(ioctl(fd, HDE_SECTOR_SIZE, 0x20000, &sector), 0);
        EXPECT_EQ(sector, 0x20000u);
        EXPECT_EQ(ioctl(fd, HDE_SECTOR_SIZE, 0, &sector), 0);
        EXPECT_EQ(sector, 0u) << "no region lies strictly around address 0";
        // A null result pointer is refused. Request codes 2 and 9 fail, while 3 succeeds without
        // an argument.
        EXPECT_EQ(ioctl(fd, HDE_GET_SIZE, nullptr), -1);
        EXPECT_EQ(ioctl(fd, 2), -1);
        EXPECT_EQ(ioctl(fd, 3), 0);
        EXPECT_EQ(ioctl(fd, 9), -1);
        close(fd);
    });
}

TEST_F(storage_flash, bytes_at_odd_positions_keep_the_other_byte_of_their_word) {
    storage_power_on(*this, [] {
        int fd = open_rw("/dev/hd/hdb");
        // "ABCD" at 0 fills words 0 and 1 (bytes 0 to 3), so a read from byte 1 starts in the high
        // byte of word 0.
        EXPECT_EQ(write_at(fd, 0, "ABCD"), 4);
        EXPECT_EQ(read_at(fd, 1, 3), "BCD") << "high byte of word 0, then word 1";
        // One byte at 5 programs only the high byte of word 2 (bytes 4 and 5), so byte 4 reads
        // back erased as 0xFF.
        EXPECT_EQ(write_at(fd, 5, "x"), 1) << "word 2: its low byte stays erased";
        EXPECT_EQ(read_at(fd, 4, 2), "\xFFx");
        // "odd" at 9 covers the high byte of word 4 and all of word 5, so bytes 8 and 12 stay
        // 0xFF. The 5-byte read from 8 ends at 13.
        EXPECT_EQ(write_at(fd, 9, "odd"), 3);
        EXPECT_EQ(read_at(fd, 8, 5), "\xFFodd\xFF");
        EXPECT_EQ(lseek(fd, 0, 1), 13) << "the read moved the position";
        close(fd);
    });
}

TEST_F(storage_flash, a_one_over_a_zero_fails_leaves_the_position_and_the_chip_in_read_mode) {
    storage_power_on(*this, [] {
        int fd = open_rw("/dev/hd/hdd");
        ASSERT_EQ(write_at(fd, 100, std::string("\x00\x0F", 2)), 2);
        EXPECT_EQ(write_at(fd, 100, std::string("\x00", 1)), 1) << "0 over 0 is kept";
        // 0x07 over 0x0F only clears bit 3, so it is accepted.
        EXPECT_EQ(write_at(fd, 101, "\x07"), 1) << "clearing more bits works";
        // 0xFF over 0x00 would have to set bits, which programming cannot do.
        EXPECT_EQ(write_at(fd, 100, "\xFF"), -1);
        EXPECT_EQ(lseek(fd, 0, 1), 100) << "the position stays at the write's start";
        EXPECT_TRUE(flash_is_idle(1));
        EXPECT_EQ(read_at(fd, 100, 2), std::string("\x00\x07", 2));
        // A longer write keeps the words before the failing one.
        ASSERT_EQ(write_at(fd, 200, std::string("\xAA\xAA\x00\x00", 4)), 4);
        // The bytes at 196 to 199 are erased and take 11 22 33 44. At 200, 0x55 and 0x66 over AA
        // AA need bits set. That word reads back as the AND of old and new: 0x55&0xAA=0x00 and
        // 0x66&0xAA=0x22. The word at 202 already held 00 00.
        EXPECT_EQ(write_at(fd, 196, std::string("\x11\x22\x33\x44\x55\x66\x77\x88", 8)), -1);
        EXPECT_EQ(read_at(fd, 196, 8), std::string("\x11\x22\x33\x44\x00\x22\x00\x00", 8));
        close(fd);
    });
}

TEST_F(storage_flash, seeks_stay_inside_the_partition_and_transfers_stop_at_its_end) {
    storage_power_on(*this, [] {
        int fd = open_rw("/dev/hd/hdf");
        const int size = 1 << 20;
        // A target past the end is clamped to the size (1 MiB) instead of failing, and at the end
        // both read and write transfer 0 bytes.
        EXPECT_EQ(lseek(fd, size + 100, 0), size);
        char buf[10];
        EXPECT_EQ(read(fd, buf, 10), 0);
        EXPECT_EQ(write(fd, "x", 1), 0);
        // Four bytes before the end, a 10-byte read stops after 4.
        EXPECT_EQ(lseek(fd, -4, 2), size - 4);
        EXPECT_EQ(read(fd, buf, 10), 4);
        // Targets before the start return -1 and leave the position where it was, whether given
        // absolutely or relative to the current position.
        EXPECT_EQ(lseek(fd, -1, 0), -1) << "before the start: refused";
        EXPECT_EQ(lseek(fd, 0, 1), size) << "and the position kept";
        EXPECT_EQ(lseek(fd, -size - 1, 1), -1);
        EXPECT_EQ(lseek(fd, 7, 9), size) << "an unknown whence keeps the position";
        close(fd);
        // hdc and hdd end where their chip ends: a read there touches no flash
        for (const char *node : {"/dev/hd/hdc", "/dev/hd/hdd"}) {
            fd = open_rw(node);
            EXPECT_GT(lseek(fd, 0, 2), 0) << node;
            EXPECT_EQ(read(fd, buf, 10), 0) << node;
            close(fd);
        }
    });
}

TEST_F(storage_flash, erasing_hdc_erases_its_216_sectors_and_nothing_else) {
    storage_power_on(*this, [] {
        int hdb = open_rw("/dev/hd/hdb"), hdc = open_rw("/dev/hd/hdc"), hdd = open_rw("/dev/hd/hdd");
        // 216 sectors of 0x20000 bytes make 28311552, hdc's size in the partition table. hdb's
        // last two bytes lie just below hdc's base (0x10100000 + 4194304 = 0x10500000).
        const int sector = 0x20000, sectors = 216;
        EXPECT_EQ(write_at(hdb, 4194304 - 2, "bb"), 2);
        EXPECT_EQ(write_at(hdd, 0, "dd"), 2);
        for (int s = 0; s < sectors; s++)
            ASSERT_EQ(write_at(hdc, s * sector + (s % 2 ? sector - 2 : 0), "cc"), 2) << s;
        EXPECT_EQ(ioctl(hdc, HDE_ERASE_ALL), 0);
        for (int s = 0; s < sectors; s++)
            ASSERT_EQ(read_at(hdc, s * sector + (s % 2 ? sector - 2 : 0), 2), "\xFF\xFF") << s;
        EXPECT_EQ(read_at(hdb, 4194304 - 2, 2), "bb");
        EXPECT_EQ(read_at(hdd, 0, 2), "dd");
        EXPECT_EQ(write_at(hdc, 0x40000, "one"), 3);
        EXPECT_EQ(write_at(hdc, 0x60000, "two"), 3);
        // An address 5 bytes into the sector erases the whole sector at 0x40000 but not the next
        // one at 0x60000.
        EXPECT_EQ(ioctl(hdc, HDE_ERASE_SECTOR, 0x40000 + 5), 0);
        EXPECT_EQ(read_at(hdc, 0x40000, 3), "\xFF\xFF\xFF");
        EXPECT_EQ(read_at(hdc, 0x60000, 3), "two");
        // 28311552 is hdc's size, the first offset past it.
        EXPECT_EQ(ioctl(hdc, HDE_ERASE_SECTOR, 28311552), -1) << "past the partition";
        // hdd is on its own chip, so erasing that chip leaves hdb's bytes alone.
        EXPECT_EQ(ioctl(hdd, HDE_ERASE_CHIP), 0);
        EXPECT_EQ(read_at(hdd, 0, 2), "\xFF\xFF");
        EXPECT_EQ(read_at(hdb, 4194304 - 2, 2), "bb") << "the other chip";
    });
}

TEST_F(storage_flash, what_was_written_is_there_at_the_next_power_on) {
    storage_power_on(*this, [] {
        int fd = open_rw("/dev/hd/hdc");
        EXPECT_EQ(write_at(fd, 0x123, "kept over the power-on"), 22);
    });
    storage_power_on(*this, [] {
        int fd = open_rw("/dev/hd/hdc");
        EXPECT_EQ(read_at(fd, 0x123, 22), "kept over the power-on");
    });
    // The chip image is addressed from 0x10000000, so hdc's 0x123 sits at 0x10500000 - 0x10000000
    // + 0x123 = 0x500123.
    EXPECT_EQ(state(STATE_FLASH0, 0x500123, 1), std::string(1, (char)~'k')) << "stored inverted";
}

}  // namespace korvex
