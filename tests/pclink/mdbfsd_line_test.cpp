// mdbfsd on korvex-app's console line in virtual time: the line at 400000 bit/s carrying SLIP,
// Modbus packets relayed to mdbd (one it drops, also one longer than a pipe write, frees the
// relay all the same), and a session that 4 s of silence ends (session_active cleared, the read
// time-out back to none).
#include <gtest/gtest.h>
#include "console_test_util.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "mdbfs_line_util.h"
#include "mgr/mgr_blocks.h"
#include "rtos.h"
#include "ulib/syscalls.h"
#include "ulib/termios.h"

namespace korvex {

struct mdbfsd_line : console_fixture {};

// The console's settings as the body reads them: the speed code and the read time-out.
static std::pair<uint32_t, int> line_settings() {
    int fd = open("/dev/ttys0", (int)OPEN_READ);
    termios t{};
    int r = fd >= 0 ? tcgetattr(fd, &t) : -1;
    if (fd >= 0)
        close(fd);
    return r < 0 ? std::make_pair(0u, -1) : std::make_pair(cfgetospeed(&t), (int)t.c_cc[TTY_VTIME]);
}

static void ping_answers(const char *when) {
    mdbfs_reply r = mdbfs_line_call(mdbfs_call(0).u32(1));
    ASSERT_EQ(r.b.size(), 20u) << when;
    EXPECT_EQ(r.length(), 8) << when;
}

TEST_F(mdbfsd_line, modbus_is_relayed_and_a_session_on_the_line_ends_after_four_silent_seconds) {
    run([] {
        mdbfs_line_start();
        EXPECT_EQ(line_settings(), std::make_pair(0x1004u, 0)) << "SLIP at 400000 bit/s";
        ASSERT_NO_FATAL_FAILURE(ping_answers("first"));

        // Modbus frames go to mdbd and its answer comes back as one packet; a frame for
        // another slave gets none, and the relay goes on with the next packet
        bytes read_reg{':', '0', '1', '0', '3', '0', '0', '0', '0', '0', '0', '0', '1', 'F', 'B', '\r', '\n'};
        bytes other{':', '0', '2', '0', '3', '0', '0', '0', '0', '0', '0', '0', '1', 'F', 'A', '\r', '\n'};
        bytes long_frame(1500, '0');
        long_frame[0] = ':';
        long_frame[1498] = '\r';
        long_frame[1499] = '\n';
        for (int i = 0; i < 2; i++) {
            mdbfs_reply a = mdbfs_line_call(read_reg, 1500);
            ASSERT_FALSE(a.b.empty()) << "answered " << i;
            EXPECT_EQ(std::string(a.b.begin(), a.b.begin() + 5), ":0103") << i;
            EXPECT_TRUE(mdbfs_line_call(other, 1500).b.empty()) << "another slave's frame " << i;
            // longer than a pipe takes in one write: mdbd gets it whole and drops it
            EXPECT_TRUE(mdbfs_line_call(long_frame, 1500).b.empty()) << "a frame of 1500 bytes " << i;
        }
        ASSERT_NO_FATAL_FAILURE(ping_answers("after the modbus packets"));

        mdbfs_reply r = mdbfs_line_call(mdbfs_call(1).str("pc").u8(0).u8(1).u8(1).u8(0));
        uint32_t h = r.word(0);
        ASSERT_EQ(r.word(5), 0u);
        EXPECT_EQ(mdbfs_line_block(MGR_ADDR_PCLINK_FLAGS, 2)[0], 1) << "session_active";
        EXPECT_EQ(line_settings().second, 40) << "4 s read time-out in the session";
        // the card is the PC's once the manager has taken the session over (10 until then)
        for (int i = 0; i < 20; i++) {
            r = mdbfs_line_call(mdbfs_call(7).u32(h).ref(0, -1).str("/mem/pc"), 5000);
            if (r.word(6) != (uint32_t)MDBFS_BUSY)
                break;
        }
        EXPECT_EQ(r.word(6), 0u) << "create after the handover";
        EXPECT_EQ(mgr_pclink_ready, 1);
        for (int i = 0; i < 3; i++) {  // calls 3 s apart keep it open
            cyg_thread_delay(3000);
            ASSERT_NO_FATAL_FAILURE(ping_answers("in the session"));
            EXPECT_EQ(mdbfs_line_block(MGR_ADDR_PCLINK_FLAGS, 2)[0], 1) << i;
        }
        // silence: the session ends about 4 s after the last call (the read time-out counts
        // in steps of 100 ms); the calls 3 s apart above kept it open
        uint64_t last = cyg_current_time();
        while (mdbfs_line_block(MGR_ADDR_PCLINK_FLAGS, 2)[0] && cyg_current_time() - last < 8000)
            cyg_thread_delay(50);
        uint64_t silent = cyg_current_time() - last;
        EXPECT_GE(silent, 3000u);
        EXPECT_LE(silent, 6000u) << "session_active cleared";
        EXPECT_EQ(line_settings().second, 0) << "reads wait for ever again";
        ASSERT_NO_FATAL_FAILURE(ping_answers("after the session"));
        r = mdbfs_line_call(mdbfs_call(2).u32(h).ref(0, -1));
        EXPECT_EQ(r.word(4), 0u) << "the handle stays good until the next open session";
        cyg_thread_delay(6000);
        EXPECT_EQ(mdbfs_line_block(MGR_ADDR_PCLINK_FLAGS, 2)[0], 0) << "outside a session silence changes nothing";
        ASSERT_NO_FATAL_FAILURE(ping_answers("at the end"));
    });
}

}  // namespace korvex
