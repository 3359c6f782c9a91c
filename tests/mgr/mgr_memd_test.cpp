// memd over the link as at boot: changed zones out as exact frames, received frames into the
// shared memory, bad frames counted and a bad check byte answered with the co-processor's
// reset; the region file read with its bad lines skipped.
#include <cstring>
#include "daemons/memd/memd.h"
#include "drivers/board/dev_board.h"
#include "drivers/mem/dev_mem.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "kernel_harness.h"
#include "mgr_test_util.h"
#include "ulib/helpers.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using memd_test = mgr_fixture;

// A firmware stand-in that keeps what memd sends.
std::string s_got;
// rec_start, rec_stop and rec_receive form a co-processor peer that appends every byte memd sends
// to s_got and reports M16C_LINK_RATE as the link rate. start_road installs that peer before memd
// and mgrd start, then clears s_got so startup traffic is not compared. m16c_says SLIP-encodes a
// frame, sends it toward the instrument and waits 20 ms for memd. The tests check outgoing frame
// bytes, incoming writes into blocks, bad-frame counters with their reset requests, oversized and
// unknown frames, memd's start failures and the region file parser.
uint32_t rec_start(void *, bool, bool) { return M16C_LINK_RATE; }
void rec_stop(void *) {}
// Bytes are kept encoded, so s_got holds delimiters as well as frame bytes.
void rec_receive(void *, uint8_t b, uint64_t) { s_got += (char)b; }
const m16c_peer s_recorder = {nullptr, rec_start, rec_stop, rec_receive};

// memd and mgrd's side in place, with the recorder in the co-processor.
void start_road() {
    // Installed before memd starts so the first bytes memd sends already reach the recorder.
    m16c_set_peer(&s_recorder);
    mgr_start_memd();
    mgr_open();
    // Anything sent during startup is dropped so each test compares only its own traffic.
    s_got.clear();
}

// The co-processor sends a frame's bytes (SLIP-encoded) to the instrument.
void m16c_says(const std::string &frame) {
    // Sent all at once; the assertion requires every encoded byte to be accepted.
    std::string line = mgr_slip_encode(frame);
    ASSERT_EQ(m16c_send((const uint8_t *)line.data(), (int)line.size(), cpu_now_ns()),
              (int)line.size());
    // 20 ms gives memd time to decode and store the frame before the caller reads.
    mgr_wait(20);
}

TEST_F(memd_test, a_changed_block_leaves_as_one_frame_of_its_exact_length) {
    mgr_run(*this, [] {
        start_road();
        prm_msrd start{0, 1};
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &start, sizeof start);
        mgr_wait(10);
        // Delimiter, length 2 low byte first, address 0x0100, data {0, 1}, then a zero byte.
        std::string want("\xC0\x02\x00\x00\x01\x00\x01\x00", 8);
        uint16_t crc = 0xFFFF;
        // The check covers bytes 1 to 6 (length, address, data), not the delimiter or the trailing
        // zero byte.
        for (int i = 1; i < 7; i++)
            crc = crc16_update(crc, (uint8_t)want[i]);
        want += (char)(crc & 0xFF);
        want += '\xC0';
        EXPECT_EQ(s_got, want) << "{0, 1}: 02 00 00 01 00 01 00 c";

        s_got.clear();
        prm_loop loop{};
        loop.iv_function = 1;
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_LOOP, &loop, sizeof loop);
        mgr_wait(10);
        auto frames = mgr_slip_frames(s_got);
        ASSERT_EQ(frames.size(), 1u) << "one write, one frame";
        // 52 is 46 data bytes plus 6: four header bytes, the zero byte and the check byte.
        EXPECT_EQ(frames[0].size(), 52u) << "46 bytes, though the region file lists 200";
        EXPECT_EQ(frames[0], mgr_frame(MGR_ADDR_PRM_LOOP, mgr_bytes(loop)));

        s_got.clear();
        // Half a second of silence shows that unchanged blocks are not sent again.
        mgr_wait(500);
        EXPECT_EQ(s_got, "") << "nothing changed, nothing sent";
    });
}

TEST_F(memd_test, a_received_frame_is_written_into_its_block_and_wakes_mgrd) {
    mgr_run(*this, [] {
        start_road();
        res_msrd busy{1};
        m16c_says(mgr_frame(MGR_ADDR_RES_MSRD, mgr_bytes(busy)));
        // Starting from 9 shows that the read below actually wrote the status byte.
        res_msrd got{9};
        EXPECT_EQ(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_MSRD, &got, 1), 1);
        EXPECT_EQ(got.msr_status, 1);
        // The block is watched, so once read it stays empty until the next incoming write.
        EXPECT_LE(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_MSRD, &got, 1), 0)
            << "read once: no news until the next write";
        EXPECT_EQ(s_got, "") << "a received block is not sent back";
    });
}

TEST_F(memd_test, a_bad_check_byte_resets_the_co_processor_a_bad_length_is_only_counted) {
    mgr_run(*this, [] {
        start_road();
        res_msrd busy{1};
        std::string good = mgr_frame(MGR_ADDR_RES_MSRD, mgr_bytes(busy));
        struct {
            const char *what;
            std::string frame;
            uint32_t lengths, checks;
            std::vector<uint32_t> requests;
            int restarts;
        } cases[] = {
            {"0x01 before the check byte",
             good.substr(0, good.size() - 2) + '\x01' + good.back(), 0, 1,
             {BOARD_M16C_HOLD, TTY_FLUSH, BOARD_M16C_RESET}, 1},
            {"a wrong check byte", good.substr(0, good.size() - 1) + (char)(good.back() ^ 1), 0, 1,
             {BOARD_M16C_HOLD, TTY_FLUSH, BOARD_M16C_RESET}, 1},
            {"c - n = 7", good + 'x', 1, 0, {}, 0},
            {"c - n = 5", good.substr(0, good.size() - 1), 1, 0, {}, 0},
            {"four bytes only", good.substr(0, 4), 0, 0, {}, 0},
        };
        for (auto &c : cases) {
            // The counters are global and keep growing across cases, so each case compares deltas.
            uint32_t lengths = memd_bad_length_count, checks = memd_bad_crc_count;
            int starts = m16c_get_state().starts;
            g_ioctls.clear();
            m16c_says(c.frame);
            mgr_wait(1000);  // the reset holds the line 2 x 400 ms
            EXPECT_EQ(memd_bad_length_count - lengths, c.lengths) << c.what;
            EXPECT_EQ(memd_bad_crc_count - checks, c.checks) << c.what;
            // A bad check byte gives hold, flush and reset in that order; a bad length or a short
            // frame gives no request.
            EXPECT_EQ(g_ioctls, c.requests) << c.what;
            EXPECT_EQ(m16c_get_state().starts - starts, c.restarts) << c.what;
            res_msrd got{};
            // No bad frame may reach the status block.
            EXPECT_LE(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_MSRD, &got, 1), 0)
                << c.what << ": nothing written";
        }
    });
}

TEST_F(memd_test, a_frame_too_long_or_for_no_zone_is_dropped_and_the_next_one_taken) {
    mgr_run(*this, [] {
        start_road();
        res_msrd busy{1};
        // 314 data bytes and 6 more make 320, which counts as one bad length.
        std::string big = mgr_frame(MGR_ADDR_RES_FFT, std::string(314, '\x11'));  // 320 bytes
        // No zone starts at 0x3000, so the frame is dropped without touching the length counter.
        std::string nowhere = mgr_frame(0x3000, "abc");
        for (const std::string *f : {&big, &nowhere}) {
            uint32_t lengths = memd_bad_length_count;
            g_ioctls.clear();
            m16c_says(*f);
            // The good frame right after it must still land, so the link goes on after a dropped
            // frame.
            m16c_says(mgr_frame(MGR_ADDR_RES_MSRD, mgr_bytes(busy)));
            EXPECT_EQ(memd_bad_length_count - lengths, f == &big ? 1u : 0u);
            EXPECT_TRUE(g_ioctls.empty()) << "no reset";
            res_fft fft{};
            EXPECT_LE(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_FFT, &fft, sizeof fft), 0);
            res_msrd got{};
            EXPECT_EQ(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_MSRD, &got, 1), 1);
        }
        // A frame for an unknown address must not create a zone.
        for (const mem_zone &z : mem_zones)
            EXPECT_NE(z.start, 0x3000) << "no zone made for it";
    });
}

TEST_F(memd_test, memd_fails_without_the_slip_device_and_without_its_serial_port) {
    // Set before mgr_run so the first memd starts without the SLIP device.
    slip_node = false;
    mgr_run(*this, [] {
        // Static so the captureless lambdas can write it; 99 shows whether the process ever
        // returned.
        static int result = 99;
        int pid = kernel_harness_process([] {
            static char a0[] = "memd", a1[] = "-i", a2[] = "/dev/ttys1", a3[] = "-o";
            static char *argv[] = {a0, a1, a2, a3, nullptr};
            result = memd_main(4, argv);  // -o takes -i's device
        });
        ASSERT_GT(pid, 0);
        mgr_wait(50);
        EXPECT_EQ(result, -1);
        result = 99;
        kernel_harness_process([] {
            static char a0[] = "memd", a1[] = "-i", a2[] = "/dev/nosuch";
            static char *argv[] = {a0, a1, a2, nullptr};
            result = memd_main(3, argv);
        });
        mgr_wait(50);
        EXPECT_EQ(result, -1);
    });
}

// The region file as memd reads it, from the test's own text.
struct memd_config_test : mgr_fixture {
    void SetUp() override {
        mgr_fixture::SetUp();
        // Of the first six lines, 0x0100 and 0x0200 are regions and 0x0500 becomes a zone only;
        // the comments mark why the others are skipped.
        memd_config = "@0x0100; #2; r\n"
                      "@ 0x0200 ; # 20 ; r+\n"
                      "@0x0300; #abc; r\n"   // size does not scan
                      "0x0400; #46; r\n"     // no '@'
                      "junk\n"
                      "@0x0500; #26;\n";     // no flags: a zone, not sent
        // Decimal text after "0x" gives regions 0x1000 to 0x1031, which skips the hex digits a to
        // f.
        for (int i = 0; i < 32; i++)
            memd_config += "@0x" + std::to_string(1000 + i) + "; #8; r\n";
    }
};

TEST_F(memd_config_test, lines_that_do_not_scan_are_skipped_and_reading_stops_at_30_regions) {
    mgr_run(*this, [] {
        int mem = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE));
        uint16_t regions[MEMD_REGION_MAX];
        int count = -1, largest = -1;
        ASSERT_EQ(memd_read_config(mem, regions, &count, &largest), 0);
        // 0x0100 and 0x0200 plus 28 loop lines (0x1000 to 0x1027) make 30; 0x0500 has no flags and
        // is not counted.
        EXPECT_EQ(count, 30);
        // 20 comes from 0x0200; 0x0500's 26 is not a region, so it does not count toward the
        // largest.
        EXPECT_EQ(largest, 20);
        EXPECT_EQ(regions[0], 0x0100);
        EXPECT_EQ(regions[1], 0x0200);
        EXPECT_EQ(regions[2], 0x1000);
        EXPECT_EQ(regions[29], 0x1027);
        struct {
            int32_t start;
            uint32_t size;
            bool buffer, watched;
        } want[] = {{0x0100, 2, false, true}, {0x0200, 20, true, true},
                    {0x0500, 26, false, false}};
        for (auto &w : want) {
            const mem_zone *found = nullptr;
            for (const mem_zone &z : mem_zones)
                if (z.start == w.start)
                    found = &z;
            ASSERT_TRUE(found) << std::hex << w.start;
            EXPECT_EQ(found->size, w.size) << std::hex << w.start;
            // Only the r+ region gets a buffer; plain r and flagless zones have none.
            EXPECT_EQ(found->buffer != nullptr, w.buffer) << std::hex << w.start;
            EXPECT_EQ(found->watchers != 0, w.watched) << std::hex << w.start;
        }
        // Skipped lines and lines past the 30th region leave no zone behind.
        for (const mem_zone &z : mem_zones)
            EXPECT_TRUE(z.start != 0x0300 && z.start != 0x0400 && z.start != 0x1028 &&
                        z.start != 0x1029)
                << std::hex << z.start;
        close(mem);
        ASSERT_EQ(sys_rm(MEMD_CONFIG), 0);
        // With the file removed the parser fails with -1 rather than reading zero regions.
        EXPECT_EQ(memd_read_config(mem, regions, &count, &largest), -1) << "no file";
    });
}

}  // namespace
}  // namespace korvex
