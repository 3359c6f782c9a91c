// memd as korvex-boot builds it: a received frame whose length does not match its byte count
// is counted and, unlike in korvex-app, answered with the co-processor's reset.
#include <gtest/gtest.h>
#include <string>
#include "coproc.h"
#include "daemons/memd/memd.h"
#include "driver_boot_util.h"
#include "drivers/device.h"
#include "fs/vfs.h"
#include "kernel/image_config.h"
#include "kernel_harness.h"
#include "test_temp_dir.h"
#include "ulib/helpers.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace korvex {
namespace {

// Runs memd inside the kernel harness as the boot image builds it and feeds it one frame whose
// declared length disagrees with its byte count. Passing means one bad length, no bad check byte,
// and one more co-processor start. The static_assert stops the file from building into any other
// image. s_dir and s_done carry the temporary directory and the completion flag into the fixture
// and harness lambdas, which cannot capture.
static_assert(IMAGE_BOOT, "korvex-boot's build");

std::string s_dir;
bool s_done;

void boot_nodes() {
    vfs_mkdir("/dev/net", 0);
    for (int n : {DEV_NULL, DEV_BOARD, DEV_TTYS1, DEV_SLIP, DEV_MEM})
        driver_node(n);
    vfs_mkdir("/usr", 0);
    vfs_mkdir("/usr/etc", 0);
}

// {u16 length, u16 address, data, 0, CRC low byte}, SLIP-encoded (no byte needs escaping).
std::string line_of(uint16_t addr, const std::string &data, int extra) {
    // Length is the data size in one byte with a zero high byte, so data must stay under 256
    // bytes; the address follows low byte first.
    std::string f{(char)data.size(), 0, (char)(addr & 0xFF), (char)(addr >> 8)};
    f += data;
    // The check covers header and data from 0xFFFF; a zero byte and only the check's low byte
    // follow it.
    uint16_t crc = 0xFFFF;
    for (unsigned char b : f)
        crc = crc16_update(crc, b);
    f += '\0';
    f += (char)(crc & 0xFF);
    // Extra filler bytes raise the byte count above what the length allows, while the check still
    // matches the header and data.
    f += std::string((size_t)extra, 'x');
    return "\xC0" + f + "\xC0";
}

struct memd_boot : vfs_fixture {
    void SetUp() override { s_dir = test_temp_dir_make("memd_boot"); }
    void TearDown() override { test_temp_dir_remove(s_dir); }
};

TEST_F(memd_boot, a_bad_length_is_counted_and_resets_the_co_processor) {
    s_done = false;
    kernel_harness_run([] {
        driver_boot(s_dir, boot_nodes);
        int fd = open(MEMD_CONFIG, (int)(OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC));
        // A minimal region file so memd has one region to start with; 15 is the string's length.
        write(fd, "@0x0100; #2; r\n", 15);
        close(fd);
        kernel_harness_process([] {
            static char a0[] = "memd", a1[] = "-i", a2[] = "/dev/ttys1", a3[] = "-o", a4[] = "/dev/ttys1";
            static char *argv[] = {a0, a1, a2, a3, a4, nullptr};
            memd_main(5, argv);
        });
        // Gives memd time to open its devices before the frame arrives.
        cyg_thread_delay(50);
        int starts = m16c_get_state().starts;
        // 4 header bytes, 1 data byte, zero, check and 1 extra make 8 bytes for length 1; a good
        // frame is 6 over its length.
        std::string bad = line_of(0x1100, "\x01", 1);  // c - n = 7
        m16c_send((const uint8_t *)bad.data(), (int)bad.size(), cpu_now_ns());
        cyg_thread_delay(1000);
        EXPECT_EQ(memd_bad_length_count, 1u);
        EXPECT_EQ(memd_bad_crc_count, 0u);
        EXPECT_EQ(m16c_get_state().starts, starts + 1) << "korvex-boot's memd resets it";
        s_done = true;
        // s_done is checked outside the harness, so a run that stopped before reaching this point
        // fails.
        cpu_stop();
    });
    EXPECT_TRUE(s_done);
}

}  // namespace
}  // namespace korvex
