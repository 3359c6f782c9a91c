// mci and the card device: identification of each kind of card, single and multiple block
// transfers with the automatic stop, time-outs, the bank record and the flag, a card volume
// over a restart, and the PC updater's card volume filled to the window's end.
#include <cstring>
#include <unistd.h>
#include "drivers/mci/dev_mci.h"
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "bus.h"
#include "storage_driver_util.h"
#include "ulib/syscalls.h"

namespace korvex {

struct storage_sd : storage_fixture {
    // Removes the stored card kind and writes `kind` in its place, ahead of the next power-on.
    void fit(const char *kind) {
        unlink(path(STATE_CARD_TYPE).c_str());
        state_write(STATE_CARD_TYPE, 0, kind);
    }
    // Window byte `at` of bank `bank` on the card image.
    std::string card(uint32_t at, size_t n) const { return state(STATE_CARD, at, n); }
};

namespace {

// These are the same helpers as in the flash test: an absolute seek, then a transfer trimmed to
// what it returned, with -2 for a seek that missed.
std::string read_at(int fd, int at, int n) {
    std::string s((size_t)n, '\0');
    if (lseek(fd, at, 0) != at)
        return "seek failed";
    int got = read(fd, &s[0], n);
    s.resize(got < 0 ? 0 : (size_t)got);
    return s;
}

int write_at(int fd, int at, const std::string &s) {
    if (lseek(fd, at, 0) != at)
        return -2;
    return write(fd, s.data(), (int)s.size());
}

// The commands the card saw since the last look.
std::string commands() {
    // Reading and clearing together means each call returns only the commands since the previous
    // call; calling it without using the result discards the link's commands.
    std::string s = sdcard_trace();
    sdcard_trace_clear();
    return s;
}

uint32_t type_of(int fd) {
    // 99 matches no card type in the table, so a request that stores nothing shows up as a
    // mismatch.
    uint32_t t = 99;
    EXPECT_EQ(ioctl(fd, SD_GET_TYPE, &t), 0);
    return t;
}

}  // namespace

TEST_F(storage_sd, each_kind_of_card_initialises_with_its_type_and_capacity) {
    struct {
        const char *kind;
        uint32_t type;
        const char *link;  // the card's commands during the link, up to the bank record
    } cases[] = {
        {"sdhc", 2, "0 8 55 a41 55 a41 55 a41 2 3 9 13 7 55 a6 "},
        {"sdsc", 1, "0 8 55 a41 55 a41 55 a41 2 3 9 13 7 55 a6 16 "},
        {"sdv1", 1, "0 8 8 8 55 a41 55 a41 55 a41 2 3 9 13 7 55 a6 16 "},
        {"mmc", 3, "0 8 8 8 55 0 1 1 1 2 3 9 13 7 "},
    };
    // The lambdas capture nothing, so the values they find are carried out through statics and
    // checked after the power-on.
    static uint32_t type;
    static std::string seen;
    // Each card kind gets its own power-on. The traces differ as the table shows: sdsc and sdv1
    // end the listed part with 16, sdhc does not, and the mmc trace has 1s where the others have
    // 55 a41.
    for (auto &c : cases) {
        fit(c.kind);
        storage_power_on(*this, [] {
            sdcard_trace_clear();
            int sd = sd_stack();
            ASSERT_GE(sd, 0);
            seen = commands();
            type = type_of(sd);
            uint32_t bytes = 0, blocks = 0;
            EXPECT_EQ(ioctl(sd, SD_GET_SIZE, &bytes), 0);
            EXPECT_EQ(ioctl(sd, SD_GET_BLOCKS, &blocks), 0);
            // 256 MiB is 268435456 bytes, which is 524288 blocks of 512.
            EXPECT_EQ(bytes, 256u << 20);
            EXPECT_EQ(blocks, 524288u);
            EXPECT_EQ(ioctl(sd, SD_GET_SIZE, nullptr), -1);
            EXPECT_EQ(ioctl(sd, 21), -1);
        });
        EXPECT_EQ(type, c.type) << c.kind;
        // Only the prefix is compared, so commands after the listed part do not matter.
        EXPECT_EQ(seen.substr(0, strlen(c.link)), c.link) << c.kind;
    }
}

TEST_F(storage_sd, an_empty_slot_fails_the_link_and_an_unlinked_descriptor_has_no_card) {
    fit("none");
    storage_power_on(*this, [] {
        int sd = open("/dev/sd", OPEN_READ | OPEN_WRITE);
        int host = open("/dev/mci", OPEN_READ | OPEN_WRITE);
        char buf[4];
        // Before DEV_LINK the card device has no card, so transfers and requests fail.
        EXPECT_EQ(read(sd, buf, 4), -1) << "before a link";
        EXPECT_EQ(ioctl(sd, SD_GET_TYPE, buf), -1);
        uint32_t start = ticks();
        // Every command to the empty slot gets no answer. Each ends at its response time-out,
        // which keeps the whole link attempt under 2000 ticks.
        EXPECT_EQ(ioctl(sd, DEV_LINK, host), -1);
        EXPECT_LT(ticks() - start, 2000u) << "each silent command ends at its response time-out";
        EXPECT_EQ(read(sd, buf, 4), -1);
    });
}

TEST_F(storage_sd, one_block_reads_with_cmd17_and_several_with_cmd18_and_the_automatic_stop) {
    // Card bytes 0 to 1535 hold three blocks of 'a', 'b' and 'c'.
    state_write(STATE_CARD, 0, std::string(512, 'a') + std::string(512, 'b') + std::string(512, 'c'));
    storage_power_on(*this, [] {
        int sd = sd_stack();
        ASSERT_GE(sd, 0);
        commands();
        EXPECT_EQ(read_at(sd, 0, 512), std::string(512, 'a'));
        // A single block is read with 17 and no stop.
        EXPECT_EQ(commands(), "13 17 ");
        EXPECT_EQ(read_at(sd, 0, 1536), std::string(512, 'a') + std::string(512, 'b') +
                                            std::string(512, 'c'));
        // Several blocks are read with 18, followed by the 12 stop.
        EXPECT_EQ(commands(), "13 18 12 ");
        // Bytes 100 to 611 span blocks 0 and 1: 412 'a's and then 100 'b's.
        EXPECT_EQ(read_at(sd, 100, 512), std::string(412, 'a') + std::string(100, 'b'))
            << "two blocks for 512 bytes inside them";
        EXPECT_EQ(commands(), "13 18 12 ");
        std::string big(70000, '\0');
        ASSERT_EQ(lseek(sd, 0, 0), 0);
        // 61440 is 120 blocks of 512, the most one read returns.
        EXPECT_EQ(read(sd, &big[0], 70000), 61440) << "120 blocks at most";
        // 8388608 (8 MiB) is where the device ends. From 8388000 only 608 bytes remain, the next
        // read gets 0, and the position stays at the end.
        ASSERT_EQ(lseek(sd, 8388000, 0), 8388000);
        EXPECT_EQ(read(sd, &big[0], 1000), 608);
        EXPECT_EQ(read(sd, &big[0], 1000), 0);
        EXPECT_EQ(lseek(sd, 0, 1), 8388608);
    });
}

TEST_F(storage_sd, writes_read_partial_blocks_first_and_end_with_their_stop) {
    storage_power_on(*this, [] {
        int sd = sd_stack();
        ASSERT_GE(sd, 0);
        commands();
        EXPECT_EQ(write_at(sd, 1024, std::string(512, 'x')), 512);
        // One aligned whole block is written with 24 and no stop.
        EXPECT_EQ(commands(), "13 24 ");
        EXPECT_EQ(write_at(sd, 2048, std::string(1536, 'y')), 1536);
        // Three aligned blocks are written with 25, followed by 12.
        EXPECT_EQ(commands(), "13 25 12 ");
        // Bytes 100 to 1499 only partly cover blocks 0 and 2. The three blocks are therefore read
        // first with 18 and 12, then written back with 25 and 12.
        EXPECT_EQ(write_at(sd, 100, std::string(1400, 'z')), 1400);
        EXPECT_EQ(commands(), "13 18 12 13 25 12 ") << "the three blocks read, then written";
        // Byte 99 was never written and reads 0. Byte 1500 still holds an 'x' from the earlier
        // write at 1024 to 1535.
        EXPECT_EQ(read_at(sd, 99, 1402), std::string(1, '\0') + std::string(1400, 'z') + "x");
    });
    EXPECT_EQ(card(1500, 2), "xx");
    EXPECT_EQ(card(2048, 1536), std::string(1536, 'y'));
}

TEST_F(storage_sd, a_power_cut_armed_at_the_second_write_command_keeps_only_the_first_write) {
    static uint32_t linked;  // the write commands of the link (a new card's bank record)
    // storage_power_on returns false here because the cut ends the power-on before the lambda
    // finishes.
    EXPECT_FALSE(storage_power_on(*this, [] {
        int sd = sd_stack();
        ASSERT_GE(sd, 0);
        // This counts the card writes made so far, so the check after the cut can subtract the
        // link's own writes.
        linked = power_cut_writes(cut_part::card);
        // The count is armed at 2: the 512-byte write is the first write command and the 1536-byte
        // write the second.
        power_cut_arm(cut_part::card, 2);
        EXPECT_EQ(write_at(sd, 1024, std::string(512, 'a')), 512);
        write_at(sd, 2048, std::string(1536, 'b'));  // the supply goes as its command comes
        ADD_FAILURE() << "the power-on went on after the cut";
    }));
    EXPECT_EQ(power_cut_writes(cut_part::card) - linked, 2u);
    EXPECT_EQ(card(1024, 512), std::string(512, 'a'));
    // Card image bytes that were never written read 0.
    EXPECT_EQ(card(2048, 1536), std::string(1536, '\0')) << "nothing of the cut command";
    EXPECT_TRUE(storage_power_on(*this, [] {  // the next power-on starts disarmed
        int sd = sd_stack();
        ASSERT_GE(sd, 0);
        EXPECT_EQ(write_at(sd, 2048, std::string(512, 'c')), 512);
        EXPECT_EQ(write_at(sd, 4096, std::string(512, 'd')), 512);
    }));
    EXPECT_EQ(card(2048, 512), std::string(512, 'c'));
}

TEST_F(storage_sd, a_command_that_never_completes_times_out_and_the_transfer_reports_minus_one) {
    storage_power_on(*this, [] {
        int sd = sd_stack();
        ASSERT_GE(sd, 0);
        int host = open("/dev/mci", OPEN_READ | OPEN_WRITE);
        mci_command bad{};
        bad.index = 11;
        // The controller refuses command index 11. MCI_GET_HOST succeeds and request 19 fails.
        EXPECT_EQ(ioctl(host, MCI_COMMAND, &bad), -1) << "an index the controller refuses";
        EXPECT_EQ(ioctl(host, MCI_GET_HOST), 0);
        EXPECT_EQ(ioctl(host, 19), -1);
        // A card stuck busy makes the write fail only after at least 300 ticks of waiting, and the
        // position stays at 0.
        sdcard_set_fault(sd_fault::stuck_busy);
        uint32_t start = ticks();
        EXPECT_EQ(write_at(sd, 0, std::string(512, 's')), -1);
        EXPECT_GE(ticks() - start, 300u) << "the wait of the block that never ends";
        EXPECT_EQ(lseek(sd, 0, 1), 0) << "the position stays";
        sdcard_set_fault(sd_fault::silent);
        char buf[16];
        start = ticks();
        // With a silent card, read returns -1, which read_at turns into an empty string.
        EXPECT_EQ(read_at(sd, 0, 16), "");
        EXPECT_EQ(read(sd, buf, 16), -1);
        sdcard_set_fault(sd_fault::none);
    });
}

TEST_F(storage_sd, a_data_crc_error_is_retried_and_logged) {
    state_write(STATE_CARD, 0, std::string(512, 'q'));
    storage_power_on(*this, [] {
        int sd = sd_stack();
        ASSERT_GE(sd, 0);
        // The log is cleared so that only this read's records are counted.
        memset(sd_error_log, 0, sizeof sd_error_log);
        sdcard_set_fault(sd_fault::data_crc);
        // The fault damages one transfer, and the retry reads the block.
        EXPECT_EQ(read_at(sd, 0, 4), "qqqq") << "the second attempt reads";
        int logged = 0;
        for (const sd_error_record &r : sd_error_log)
            if (r.command) {
                logged++;
                EXPECT_EQ(r.command, 17);
                EXPECT_EQ(r.result, 4) << "the data CRC error";
                EXPECT_EQ(r.attempts_left, 4);
            }
        EXPECT_EQ(logged, 1);
        commands();
        sdcard_set_fault(sd_fault::data_crc);
        // In a multiple-block read, the damaged transfer still ends with its 12, and the whole 18
        // and 12 pair is repeated.
        EXPECT_EQ(read_at(sd, 0, 1024).size(), 1024u) << "a multiple-block read: stopped, then again";
        EXPECT_EQ(commands(), "13 18 12 13 18 12 ") << "the stop follows the damaged block";
    });
}

TEST_F(storage_sd, the_bank_record_is_made_chosen_toggled_and_stored) {
    // Bank one's bytes lie at SD_BANK1 and bank zero's at 0. Which bank position 0 reaches depends
    // on the bank record.
    state_write(STATE_CARD, SD_BANK1, "bank one");
    state_write(STATE_CARD, 0, "bank zero");
    storage_power_on(*this, [] {
        int sd = sd_stack();
        ASSERT_GE(sd, 0);
        EXPECT_EQ(read_at(sd, 0, 9), "bank zero");
        // A toggle switches which bank position 0 reaches, so two toggles return to the same bank.
        EXPECT_EQ(ioctl(sd, SD_TOGGLE_BANK), 0);
        EXPECT_EQ(read_at(sd, 0, 8), "bank one");
        EXPECT_EQ(lseek(sd, 5, 0), 5);
        EXPECT_EQ(ioctl(sd, SD_STORE_BANK), 0);
        EXPECT_EQ(lseek(sd, 0, 1), 5) << "the request keeps the position";
        EXPECT_EQ(ioctl(sd, SD_TOGGLE_BANK), 0);
        EXPECT_EQ(ioctl(sd, SD_TOGGLE_BANK), 0);
        EXPECT_EQ(read_at(sd, 0, 8), "bank one") << "twice is back";
    });
    // The stored record holds "banksd0" and names bank one, which the next link picks up.
    EXPECT_EQ(card(SD_BANK_RECORD, 12), std::string("banksd0\0\0\0\x40\x06", 12));
    storage_power_on(*this, [] {
        int sd = sd_stack();
        EXPECT_EQ(read_at(sd, 0, 8), "bank one") << "the stored bank at the next link";
    });
    // Four bytes at offset 8 of the record are overwritten with a base that is no bank's. The next
    // link then falls back to bank zero and rewrites those bytes with 0.
    state_write(STATE_CARD, SD_BANK_RECORD + 8, "\x01\x02\x03\x04");
    storage_power_on(*this, [] {
        int sd = sd_stack();
        EXPECT_EQ(read_at(sd, 0, 9), "bank zero") << "a base that is no bank";
    });
    EXPECT_EQ(card(SD_BANK_RECORD + 8, 4), std::string(4, '\0')) << "rewritten with 0";
}

TEST_F(storage_sd, a_new_card_gets_its_bank_record_and_the_flag_holds_0_or_1) {
    storage_power_on(*this, [] {
        int sd = sd_stack();
        ASSERT_GE(sd, 0);
        uint8_t v = 2;
        commands();
        // 2 is neither 0 nor 1, so the request is refused before any command reaches the card.
        EXPECT_EQ(ioctl(sd, SD_SET_FLAG, &v), -1);
        EXPECT_EQ(commands(), "") << "nothing written";
        // This reads the controller's register directly; its low byte holds the divider 2.
        EXPECT_EQ(hw_read32(0xFFFA8004) & 0xFF, 2u) << "the data clock: CLKDIV 2";
        EXPECT_EQ(ioctl(sd, SD_GET_FLAG, &v), 0) << "a new card holds 00 00";
        EXPECT_EQ(v, 0);
        v = 1;
        EXPECT_EQ(lseek(sd, 77, 0), 77);
        // Setting the flag writes to the card but leaves the device position at 77.
        EXPECT_EQ(ioctl(sd, SD_SET_FLAG, &v), 0);
        v = 9;
        EXPECT_EQ(ioctl(sd, SD_GET_FLAG, &v), 0);
        EXPECT_EQ(v, 1);
        EXPECT_EQ(lseek(sd, 0, 1), 77);
        const int host = sd + 1;  // sd_stack opened /dev/mci right after /dev/sd
        EXPECT_EQ(ioctl(sd, DEV_LINK, host), -1) << "a second link";
    });
    // A new card's record is "banksd0" followed by zeros.
    EXPECT_EQ(card(SD_BANK_RECORD, 12), std::string("banksd0\0\0\0\0\0", 12));
    // The flag is stored as 01 00.
    EXPECT_EQ(card(SD_FLAG, 2), std::string("\x01\x00", 2));
    // 07 is not a valid flag, so the request fails and leaves v at 5.
    state_write(STATE_CARD, SD_FLAG, "\x07\x00");
    storage_power_on(*this, [] {
        int sd = sd_stack();
        uint8_t v = 5;
        EXPECT_EQ(ioctl(sd, SD_GET_FLAG, &v), -1);
        EXPECT_EQ(v, 5);
    });
}

TEST_F(storage_sd, a_ufsx_volume_on_sd0_survives_a_restart) {
    storage_power_on(*this, [] {
        ASSERT_GE(sd_stack(), 0);
        // The fields are in the same order as the updater's {nodes, blocks, block size, device
        // size} below: 512 nodes and 16000 blocks of 512 bytes on a device the size of SD_WINDOW.
        mkfs_params p = {512, 16000, 512, SD_WINDOW};
        ASSERT_EQ(mkfs(FS_UFSX, "/dev/hd/sd0", &p), 0);
        ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem"), 0);
        int fd = open("/mem/results", OPEN_WRITE | OPEN_CREATE);
        ASSERT_GE(fd, 0);
        std::string data(3000, 'r');
        EXPECT_EQ(write(fd, data.data(), 3000), 3000);
        close(fd);
    });
    // The second power-on mounts without mkfs, so the file can only come from the card image.
    storage_power_on(*this, [] {
        ASSERT_GE(sd_stack(), 0);
        ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem"), 0);
        int fd = open("/mem/results", OPEN_READ);
        ASSERT_GE(fd, 0);
        std::string back(4000, '\0');
        // 4000 bytes are asked for, but only the 3000 that were written come back.
        EXPECT_EQ(read(fd, &back[0], 4000), 3000);
        back.resize(3000);
        EXPECT_EQ(back, std::string(3000, 'r'));
    });
}

// The PC updater formats the card for 13000 nodes and 32768 blocks of 256 bytes with the size
// the card answers (its capacity): the volume is laid out past the 8 MiB window, df shows its
// whole block bitmap free, and the blocks past the window are never handed out: filled up, the
// volume stops at the window's end, and its header and files are intact.
TEST_F(storage_sd, the_updaters_card_volume_fills_up_to_the_windows_end_and_no_further) {
    // These are statics because the lambda captures nothing.
    static statvfs_record fresh;
    static uint32_t written;
    storage_power_on(*this, [] {
        int sd = sd_stack();
        ASSERT_GE(sd, 0);
        mkfs_params p = {13000, 32768, 256, 0};
        // The device size becomes the card's capacity (256 MiB), far beyond the window the volume
        // can use.
        ASSERT_EQ(ioctl(sd, SD_GET_SIZE, &p.device_size), 0);
        ASSERT_EQ(mkfs(FS_UFSX, "/dev/hd/sd0", &p), 0);
        ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem"), 0);
        ASSERT_EQ(statvfs("/mem", &fresh), 0);
        static char chunk[61440];
        written = 0;
        // a file reaches 4 MiB at most: the volume is full within a third one
        for (int file = 0; file < 3; file++) {
            char name[16] = "/mem/f0";
            name[6] = char('0' + file);
            int fd = open(name, OPEN_WRITE | OPEN_CREATE);
            // Only the third file may fail to open, since the volume can be full by then.
            if (fd < 0 && file == 2)
                break;
            ASSERT_GE(fd, 0) << name;
            int n;
            // Writing continues until a write transfers less than a whole chunk, which is where
            // the volume is full.
            do {
                memset(chunk, 'a' + file, sizeof chunk);
                n = write(fd, chunk, (int)sizeof chunk);
                written += n > 0 ? (uint32_t)n : 0;
            } while (n == (int)sizeof chunk);
            close(fd);
        }
        ASSERT_EQ(umount("/mem"), 0);
    });
    // The block bitmap is 4097 bytes, which covers 4097 * 8 = 32776 blocks, not only the 32768
    // asked for.
    EXPECT_EQ(fresh.blocks, 4097u * 8);
    // 32776 * 256 = 8390656: all bitmap blocks count as free, even those past the window.
    EXPECT_EQ(fresh.free_blocks * fresh.block_size, 8390656u) << "the whole block bitmap";
    // 29 bytes of header, the bitmaps (4097 and 1626 bytes) and the inode table before the data
    uint32_t data = 29 + 4097 + 1626 + 13000 * 18, inside = (SD_WINDOW - data) / 256 * 256;
    EXPECT_LE(written, inside);
    // The written total may fall short of inside by up to 320 blocks, which leaves room for index
    // blocks.
    EXPECT_GT(written, inside - 320 * 256) << "index blocks aside, the window is used";
    EXPECT_EQ(card(0, 7), "ufs 1.5");
    // The last whole block inside the window holds data, while the 256 bytes starting at SD_WINDOW
    // stay zero.
    EXPECT_NE(card(data + inside - 256, 256), std::string(256, '\0')) << "the window's last block";
    EXPECT_EQ(card(SD_WINDOW, 256), std::string(256, '\0')) << "nothing past the window";
    storage_power_on(*this, [] {
        ASSERT_GE(sd_stack(), 0);
        ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem"), 0);
        int fd = open("/mem/f0", OPEN_READ);
        ASSERT_GE(fd, 0);
        char head[4] = {};
        EXPECT_EQ(read(fd, head, 4), 4);
        EXPECT_EQ(std::string(head, 4), "aaaa");
        close(fd);
    });
}

}  // namespace korvex
