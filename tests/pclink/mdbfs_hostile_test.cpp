// Hostile calls: paths outside what a PC may reach, and items that lie about their lengths.
// Each answers a status or the failed reply, changes nothing, and the next good call is
// answered.
#include <gtest/gtest.h>
#include "fs/vfs.h"
#include "mdbfs_test_util.h"
#include "rtos.h"
#include "ulib/syscalls.h"

namespace korvex {

struct mdbfs_hostile : mdbfs_fixture {};

// Procedure 0 with one u32 item answers an 8-byte payload whose first word is 0. It runs after
// hostile calls to show the server still answers.
static void ping_still_answers() {
    mdbfs_reply r = mdbfs_send(mdbfs_call(0).u32(7));
    EXPECT_EQ(r.length(), 8);
    EXPECT_EQ(r.word(0), 0u);
}

TEST_F(mdbfs_hostile, paths_outside_the_card_and_the_setup_answer_64_and_change_nothing) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        ASSERT_NO_FATAL_FAILURE(mdbfs_put("/etc/.s_num", "1234"));
        ASSERT_NO_FATAL_FAILURE(mdbfs_put("/etc/.sno", "sno"));
        ASSERT_NO_FATAL_FAILURE(mdbfs_put("/mem/x", "x"));
        uint32_t h = mdbfs_session();
        // "/mem/" plus 60 characters makes a 65-character path.
        const std::string too_long = "/mem/" + std::string(60, 'a');
        // "/mem/a\x9b" "b" is split so the hex escape ends after 9b instead of taking the b as
        // another hex digit.
        const char *paths[] = {"/etc/.s_num", "/dev/mem", "/dev/hd/hdc", "mem/x", "x",
                               "/mem/../etc/.sno", "/mem/./x", "/mem//x", "/mem/", "/mem/x/..",
                               "", "/", "/memx", "/etc", "/etc/.bsetup", too_long.c_str(),
                               "/mem/a\x01z", "/mem/a\x7fz", "/mem/a\x9b" "b", "/mem/\x80", "/mem/a\xffz",
                               "/dev/sdcard0/x", "/dev/hd/sd0"};
        for (const char *p : paths) {
            // status_item is the reply word that holds each procedure's status: 6 for the calls
            // that are given a reference, 4 for statfs, 0 otherwise. Rename is tried with the bad
            // path on either side.
            struct { const char *name; mdbfs_call call; size_t status_item; } calls[] = {
                {"open", mdbfs_call(4).u32(h).ref(0, -1).str(p), 6},
                {"create", mdbfs_call(7).u32(h).ref(0, -1).str(p), 6},
                {"remove", mdbfs_call(8).u32(h).str(p), 0},
                {"rename from", mdbfs_call(9).u32(h).str(p).str("/mem/y"), 0},
                {"rename to", mdbfs_call(9).u32(h).str("/mem/x").str(p), 0},
                {"mkdir", mdbfs_call(10).u32(h).ref(0, -1).str(p), 6},
                {"rmdir", mdbfs_call(11).u32(h).str(p), 0},
                {"statfs", mdbfs_call(13).u32(h).str(p), 4}};
            for (auto &c : calls) {
                if (std::string(p) == "/dev/hd/sd0" && std::string(c.name) == "open")
                    continue;  // below
                EXPECT_EQ(mdbfs_send(c.call).word(c.status_item), 64u) << c.name << " " << p;
            }
        }
        // After every refusal each file keeps its text, and neither the rename target nor the
        // setup file has been made.
        EXPECT_EQ(mdbfs_get("/etc/.s_num"), "1234");
        EXPECT_EQ(mdbfs_get("/etc/.sno"), "sno");
        EXPECT_EQ(mdbfs_get("/mem/x"), "x");
        EXPECT_FALSE(node_exists("/mem/y"));
        EXPECT_FALSE(node_exists("/etc/.bsetup"));
        EXPECT_EQ(mdbfs_send(mdbfs_call(4).u32(h).ref(0, -1).str("/dev/hd/sd0")).word(6), 64u)
            << "the card only by its PC name";
        EXPECT_EQ(mdbfs_send(mdbfs_call(4).u32(h).ref(0, -1).str("/mem/x")).word(6), 0u)
            << "a good path after them";
        ping_still_answers();
    });
}

TEST_F(mdbfs_hostile, items_that_lie_about_their_lengths_fail_the_call_and_the_next_call_is_answered) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        ASSERT_NO_FATAL_FAILURE(mdbfs_put("/mem/f", "0123456789"));
        uint32_t h = mdbfs_session();
        // cut leaves the header promising more than arrives. claim writes the 16-bit length
        // little-endian into bytes 4 and 5, e.g. 0xFFFE as FE then FF.
        auto cut = [](bytes p, size_t keep) {  // the header's length as it was, bytes cut off
            p.resize(keep);
            return p;
        };
        auto claim = [](bytes p, uint16_t length) {  // the header claims another length
            p[4] = (uint8_t)length;
            p[5] = (uint8_t)(length >> 8);
            return p;
        };
        bytes open_f = mdbfs_call(4).u32(h).ref(0, -1).str("/mem/f").packet();
        // Each case must draw the MDBFS_FAILED length in an 11-byte reply. "kind byte alone" is a
        // one-byte packet.
        struct { const char *name; bytes packet; } failed[] = {
            {"string without its NUL", mdbfs_call(4).u32(h).ref(0, -1).item(4, {'/', 'm', 'e', 'm'}).packet()},
            {"string item past the packet", claim(mdbfs_call(8).u32(h).item(100, {'/', 0}).packet(), 14)},
            {"length 0xFFFFFFFF", mdbfs_call(0).item(0xFFFFFFFF, {1, 2, 3, 4}).packet()},
            {"buffer past the packet", mdbfs_call(6).u32(h).ref(0, 0).u32(0).u32(4).item(0x7FFFFFFF, {1}).packet()},
            {"payload longer than what came", cut(open_f, open_f.size() - 3)},
            {"payload length beyond a packet", claim(mdbfs_call(0).u32(1).packet(), 0xFFFE)},
            {"header cut short", cut(mdbfs_call(0).packet(), 5)},
            {"kind byte alone", bytes{1}},
            {"item length cut inside its word", claim(mdbfs_call(0).packet(), 2)},
            {"scalar of 6 bytes", mdbfs_call(2).u32(h).item(6, bytes(6, 0)).packet()},
        };
        // Pinging after every case makes a server left out of step by a malformed packet fail at
        // the case that caused it.
        for (auto &c : failed) {
            mdbfs_reply r = mdbfs_send(c.packet);
            EXPECT_EQ(r.length(), MDBFS_FAILED) << c.name;
            EXPECT_EQ(r.b.size(), 11u) << c.name;
            ping_still_answers();
        }
        // answered with a status
        mdbfs_reply r = mdbfs_send(open_f);
        // The open reply carries the descriptor in word 1 and the status in word 6.
        int32_t fd = (int32_t)r.word(1);
        ASSERT_EQ(r.word(6), 0u);
        // A count of 500 over a two-byte data item gives status 28 in word 1, and word 0 reports
        // nothing written.
        r = mdbfs_send(mdbfs_call(6).u32(h).ref(0, fd).u32(0).u32(500).data({'z', 'z'}));
        EXPECT_EQ(r.word(1), 28u) << "a count above the data item";
        EXPECT_EQ(r.word(0), 0u);
        // 0xFFFFFFF0 read as a signed 32-bit offset is -16.
        r = mdbfs_send(mdbfs_call(6).u32(h).ref(0, fd).u32(0xFFFFFFF0).u32(1).data({'z'}));
        EXPECT_NE(r.word(1), 0u) << "a negative offset";
        EXPECT_EQ(mdbfs_get("/mem/f"), "0123456789") << "nothing written";
        // Procedure 5 reads; its status sits in the fourth byte of the status item.
        r = mdbfs_send(mdbfs_call(5).u32(h).ref(0, fd).u32(0xFFFFFFF0).u32(4));
        EXPECT_NE(r.status4(3), 0) << "a read at a negative offset";
        ping_still_answers();
    });
}

// A write far past the end: what the file cannot hold on the card is refused at once with 51,
// before a gap is filled; a gap the file can hold is filled, in the time its bytes take.
TEST_F(mdbfs_hostile, writes_past_what_the_file_can_hold_answer_51_at_once_and_leave_the_file_as_it_was) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        uint32_t h = mdbfs_session();
        mdbfs_reply r = mdbfs_send(mdbfs_call(7).u32(h).ref(0, -1).str("/mem/far"));
        ASSERT_EQ(r.word(6), 0u);
        int32_t fd = (int32_t)r.word(1);
        // Four bytes written from 4227328 - 3 cover offsets 4227325 to 4227328, so only the last
        // one goes past the limit.
        struct { const char *name; uint32_t offset; } refused[] = {
            {"at 0x7FFFFFF0", 0x7FFFFFF0}, {"at 5,000,000", 5000000},
            {"ending past the largest file", 4227328 - 3}};
        for (auto &c : refused) {
            uint64_t t0 = cyg_current_time();
            r = mdbfs_send(mdbfs_call(6).u32(h).ref(0, fd).u32(c.offset).u32(4).data({'a', 'b', 'c', 'd'}));
            EXPECT_EQ(r.word(1), 51u) << c.name;
            EXPECT_EQ(r.word(0), 0u) << c.name;
            // The limit of 100 is far below the time the 100,000-byte gap below takes, so a
            // refusal after filling a gap would fail it.
            EXPECT_LT(cyg_current_time() - t0, 100u) << c.name << ": refused before a gap is filled";
            ping_still_answers();
        }
        EXPECT_EQ(mdbfs_get("/mem/far"), "") << "nothing written";
        uint64_t t0 = cyg_current_time();
        // Offset 100000 is within what the file can hold, so the gap is filled with zeros and the
        // file becomes 100,004 bytes ending in "abcd".
        r = mdbfs_send(mdbfs_call(6).u32(h).ref(0, fd).u32(100000).u32(4).data({'a', 'b', 'c', 'd'}));
        EXPECT_EQ(r.word(1), 0u);
        EXPECT_EQ(r.word(0), 4u);
        // about as long as 100,000 bytes of data take to the card (13 s here)
        EXPECT_LT(cyg_current_time() - t0, 15000u) << "a gap of 100,000 bytes";
        std::string got = mdbfs_get("/mem/far");
        EXPECT_EQ(got, std::string(100000, '\0') + "abcd");
        ping_still_answers();
    });
}

}  // namespace korvex
