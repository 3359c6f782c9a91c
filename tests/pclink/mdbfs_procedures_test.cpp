// The file-access procedures on a card volume: open, read and write through the held
// reference, readdir in steps, statfs, format, the refusals of write_inhibit, the card's raw
// device and the setup file, the wait for mgrd's handover and a held file dropped after a
// write-back remounted /mem.
#include <set>
#include <gtest/gtest.h>
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "mdbfs_test_util.h"
#include "mgr/mgr_blocks.h"
#include "storage/records/rec_image.h"
#include "ulib/syscalls.h"

namespace korvex {

struct mdbfs_procedures : mdbfs_fixture {};

// The reference an open hands back: dir from reply word 0 (0 for a file, non-zero for a
// directory), fd from word 1 and the status from word 6.
struct opened {
    uint32_t dir;
    int32_t fd;
    uint32_t status;
};

// proc defaults to 4 (open); 7 (create) answers in the same layout. The empty reference ref(0, -1)
// is given either way.
static opened open_path(uint32_t h, const char *path, uint8_t proc = 4) {
    mdbfs_reply r = mdbfs_send(mdbfs_call(proc).u32(h).ref(0, -1).str(path));
    return opened{r.word(0), (int32_t)r.word(1), r.word(6)};
}

// The offset travels as a u32, so a negative offset reaches the server as a high value.
static mdbfs_reply read_at(uint32_t h, const opened &o, int32_t offset, uint32_t count) {
    return mdbfs_send(mdbfs_call(5).u32(h).ref(o.dir, o.fd).u32((uint32_t)offset).u32(count));
}

TEST_F(mdbfs_procedures, a_read_answers_what_is_there_with_the_end_of_file_and_its_status_in_the_fourth_byte) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        ASSERT_NO_FATAL_FAILURE(mdbfs_put("/mem/rec", "0123456789ABCD"));  // 14 bytes
        uint32_t h = mdbfs_session();
        opened o = open_path(h, "/mem/rec");
        ASSERT_EQ(o.status, 0u);
        EXPECT_EQ(o.dir, 0u);
        EXPECT_GE(o.fd, 0);
        // offset, count -> bytes, data, end of file
        struct { int32_t offset; uint32_t count; std::string data; uint8_t eof; } cases[] = {
            {0, 4, "0123", 0}, {10, 10, "ABCD", 1}, {14, 10, "", 1}, {2, 12, "23456789ABCD", 0},
            {0, 0, "", 1}};
        // On the 14-byte file, {10, 10} finds only "ABCD" and sets end of file. {2, 12} ends
        // exactly at byte 14 yet answers 0. {0, 0}, asking nothing, answers 1.
        for (auto &c : cases) {
            mdbfs_reply r = read_at(h, o, c.offset, c.count);
            // A read reply has four items: the count, the data, the end-of-file flag and the
            // status.
            std::vector<bytes> it = r.items();
            ASSERT_EQ(it.size(), 4u) << c.offset;
            EXPECT_EQ(r.word(0), c.data.size()) << c.offset;
            EXPECT_EQ(std::string(it[1].begin(), it[1].begin() + (long)c.data.size()), c.data);
            // The data item is rounded down to whole words and one word is added, with 4 as the
            // least: 5 bytes take 8, 12 take 16, 0 take 4.
            EXPECT_EQ(it[1].size(), c.data.size() <= 4 ? 4u : (c.data.size() & ~3u) + 4);
            EXPECT_EQ(it[2], (bytes{c.eof, 0, 0, 0})) << c.offset;
            EXPECT_EQ(it[3], (bytes{0, 0, 0, 0})) << "status 0";
        }
        // a count above one reply: capped, the reply within a packet
        std::string big(3000, 'x');
        ASSERT_NO_FATAL_FAILURE(mdbfs_put("/mem/big", big));
        o = open_path(h, "/mem/big");
        // The count is capped at MDBFS_READ_MAX, which fills the reply to exactly MDBFS_PACKET_MAX
        // bytes.
        mdbfs_reply r = read_at(h, o, 0, 100000);
        EXPECT_EQ(r.word(0), (uint32_t)MDBFS_READ_MAX);
        EXPECT_EQ(r.b.size(), (size_t)MDBFS_PACKET_MAX);
        EXPECT_EQ(r.items()[2][0], 0) << "more is there";
        // a reference the server does not hold: 8 in the fourth byte
        r = read_at(h, opened{0, o.fd + 1, 0}, 0, 4);
        EXPECT_EQ(r.status4(3), 8);
        EXPECT_EQ(r.word(0), 0u);
    });
}

TEST_F(mdbfs_procedures, readdir_in_steps_of_the_returned_position_lists_every_entry_once) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        ASSERT_EQ(mkdir("/mem/site", 0), 0);
        std::set<std::string> made;
        for (int i = 0; i < 7; i++) {
            std::string name = "/mem/site/f" + std::to_string(i) + (i == 3 ? "_long_name" : "");
            ASSERT_NO_FATAL_FAILURE(mdbfs_put(name.c_str(), "x"));
            // substr(10) drops the ten characters of "/mem/site/", leaving names such as
            // "f3_long_name".
            made.insert(name.substr(10));
        }
        uint32_t h = mdbfs_session();
        opened o = open_path(h, "/mem/site");
        ASSERT_EQ(o.status, 0u);
        EXPECT_NE(o.dir, 0u) << "a directory is held as a stream too";
        std::multiset<std::string> seen;
        int32_t position = 2;  // the first entry after "." and ".."
        // Seven entries at three per call need three calls; ten bounds the loop should the end
        // flag never come.
        for (int call = 0; call < 10; call++) {
            mdbfs_reply r = mdbfs_send(mdbfs_call(12).u32(h).ref(o.dir, o.fd).u32((uint32_t)position).u32(36));
            // the list: u32 12 x n, then per node {inode item, name item, u32 12 x after}
            const bytes &b = r.b;
            // The list's first word, at byte 12, is its length, 12 per entry. Only the low 16 bits
            // of each word are read, enough for the small values here.
            size_t at = 12;
            uint32_t total = b[at] | b[at + 1] << 8;
            at += 4;
            int n = (int)total / 12;
            EXPECT_LE(n, 3) << "36 list bytes hold at most 3 entries";
            for (int i = 0; i < n; i++) {
                // Per entry there is an 8-byte inode item, then the name item's length word and
                // its l bytes (the name is taken up to its first zero), then a word counting the
                // list bytes still to come.
                at += 8;  // inode item
                uint32_t l = b[at] | b[at + 1] << 8;
                seen.insert(std::string((const char *)&b[at + 4]));
                at += 4 + l;
                // With n = 3 the trailing words run 24, 12, 0.
                EXPECT_EQ((uint32_t)(b[at] | b[at + 1] << 8), 12u * (uint32_t)(n - 1 - i));
                at += 4;
            }
            // After the list come the position item (its value at bytes 4 and 5), the end item
            // (its value 12 bytes in) and the status item (the fourth byte of its value 23 bytes
            // in).
            position = (int32_t)(b[at + 4] | b[at + 5] << 8);
            uint8_t end = b[at + 12];
            EXPECT_EQ(b[at + 16 + 7], 0) << "status";
            if (end)
                break;
        }
        std::multiset<std::string> want(made.begin(), made.end());
        EXPECT_EQ(seen, want);
        // no list bytes: no entry and not the end
        mdbfs_reply r = mdbfs_send(mdbfs_call(12).u32(h).ref(o.dir, o.fd).u32(2).u32(0));
        EXPECT_EQ(bytes(r.b.begin() + 12, r.b.begin() + 17), (bytes{0, 0, 0, 0, 4}))
            << "the empty list's u32 0, then the position item";
        // 28 is 12 + 4 for the empty list, + 8 for the position item, + 4 for the end item's
        // length word.
        EXPECT_EQ(r.b[12 + 4 + 8 + 4], 0) << "end of directory 0";
        // the largest allowance lists at most 11 and stays within a packet
        r = mdbfs_send(mdbfs_call(12).u32(h).ref(o.dir, o.fd).u32(2).u32(0xFFFFFFFF));
        // 84 list bytes: 12 for each of the seven entries.
        EXPECT_EQ(r.b[12], 12 * 7) << "all seven in one reply";
        // a directory handle the server does not hold
        r = mdbfs_send(mdbfs_call(12).u32(h).ref(o.dir + 1, o.fd).u32(2).u32(36));
        // With an empty list at 12, the position item at 16 and the end item at 24, byte 39 is the
        // fourth byte of the status value.
        EXPECT_EQ(r.b[16 + 16 + 7], 8);
    });
}

TEST_F(mdbfs_procedures, statfs_format_and_the_raw_card) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        ASSERT_NO_FATAL_FAILURE(mdbfs_put("/mem/old", "before the format"));
        uint32_t h = mdbfs_session();
        struct { const char *path; int32_t status; uint32_t name_max; } stats[] = {
            {"/mem", 0, 30}, {"/mem/old", -56, 0}, {"/mem/nothing", -56, 0}};
        for (auto &c : stats) {
            mdbfs_reply r = mdbfs_send(mdbfs_call(13).u32(h).str(c.path));
            EXPECT_EQ((int32_t)r.word(4), c.status) << c.path;
            EXPECT_EQ(r.word(3), c.name_max) << c.path;
        }
        mdbfs_reply r = mdbfs_send(mdbfs_call(13).u32(h).str("/mem"));
        EXPECT_EQ(r.word(1), 256u) << "block size";
        EXPECT_GT(r.word(2), 0u) << "free blocks";

        opened held = open_path(h, "/mem/old");
        // Procedure 15 with an empty reference and three zero words formats the card. held was
        // opened just before it, so the fate of references on the old volume can be checked.
        r = mdbfs_send(mdbfs_call(15).u32(h).ref(0, -1).u32(0).u32(0).u32(0));
        EXPECT_EQ(r.word(0), 0u) << "format";
        EXPECT_EQ(mdbfs_get("/mem/old"), "(none)") << "a new volume";
        r = mdbfs_send(mdbfs_call(13).u32(h).str("/mem"));
        EXPECT_EQ(r.word(4), 0u) << "mounted on /mem again";
        EXPECT_EQ(read_at(h, held, 0, 4).status4(3), 8) << "the old volume's file is dropped";

        opened card = open_path(h, "/dev/sdcard0");
        ASSERT_EQ(card.status, 0u);
        // The card is opened a second time to read its node flags from word 3, and this reply's
        // reference replaces the first.
        r = mdbfs_send(mdbfs_call(4).u32(h).ref(0, -1).str("/dev/sdcard0"));
        EXPECT_TRUE(r.word(3) & NODE_BLOCK) << "the card's device";
        card = opened{r.word(0), (int32_t)r.word(1), r.word(6)};
        r = read_at(h, card, 0, 16);
        EXPECT_EQ(r.word(0), 16u) << "the card's first bytes";
        r = mdbfs_send(mdbfs_call(7).u32(h).ref(0, -1).str("/dev/sdcard0"));
        EXPECT_EQ(r.word(6), 64u) << "the raw card is no file to create";
    });
}

TEST_F(mdbfs_procedures, writes_create_rename_and_remove_on_the_card_and_the_setup_file) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        uint32_t h = mdbfs_session();
        // Create holds /mem/new, so the write through o.fd goes to it.
        opened o = open_path(h, "/mem/new", 7);
        ASSERT_EQ(o.status, 0u);
        mdbfs_reply r = mdbfs_send(mdbfs_call(6).u32(h).ref(0, o.fd).u32(0).u32(5).data({'h', 'e', 'l', 'l', 'o'}));
        EXPECT_EQ(r.word(0), 5u);
        EXPECT_EQ(r.word(1), 0u);
        EXPECT_EQ(open_path(h, "/mem/new", 7).status, 20u) << "create fails on an existing file";
        EXPECT_EQ(mdbfs_send(mdbfs_call(10).u32(h).ref(0, -1).str("/mem/dir")).word(6), 0u);
        EXPECT_EQ(mdbfs_send(mdbfs_call(9).u32(h).str("/mem/new").str("/mem/moved")).word(0), 0u);
        EXPECT_EQ(mdbfs_get("/mem/moved"), "hello");
        // While mkdir's reference to /mem/dir is held, rmdir answers 26. After the next open,
        // rmdir answers 0, and a remove of the removed directory answers 44.
        EXPECT_EQ(mdbfs_send(mdbfs_call(11).u32(h).str("/mem/dir")).word(0), 26u)
            << "the directory mkdir holds";
        EXPECT_EQ(open_path(h, "/mem/moved").status, 0u) << "which the next open lets go";
        EXPECT_EQ(mdbfs_send(mdbfs_call(11).u32(h).str("/mem/dir")).word(0), 0u);
        EXPECT_EQ(mdbfs_send(mdbfs_call(8).u32(h).str("/mem/dir")).word(0), 44u) << "gone";

        // the setup file: made, written, read back, removed
        o = open_path(h, "/etc/.setup", 7);
        ASSERT_EQ(o.status, 0u);
        r = mdbfs_send(mdbfs_call(6).u32(h).ref(0, o.fd).u32(0).u32(3).data({'s', 'e', 't'}));
        EXPECT_EQ(r.word(0), 3u);
        // Asking 8 bytes of the 3-byte file returns "set" in a data item padded to one word.
        r = read_at(h, o, 0, 8);
        EXPECT_EQ(r.items()[1], (bytes{'s', 'e', 't', 0})) << "read back through the same reference";
        // This open comes before the body reads the setup file, the same step that let go of the
        // directory above.
        EXPECT_EQ(open_path(h, "/mem/moved").status, 0u);
        EXPECT_EQ(mdbfs_get("/etc/.setup"), "set");
        EXPECT_EQ(mdbfs_send(mdbfs_call(8).u32(h).str("/etc/.setup")).word(0), 0u);
        EXPECT_FALSE(node_exists("/etc/.setup"));
    });
}

TEST_F(mdbfs_procedures, write_inhibit_refuses_every_change_and_write_answers_empty) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        ASSERT_NO_FATAL_FAILURE(mdbfs_put("/mem/keep", "kept"));
        ASSERT_EQ(mkdir("/mem/dir", 0), 0);
        uint32_t h = mdbfs_session();
        opened o = open_path(h, "/mem/keep");
        ASSERT_EQ(o.status, 0u);
        // Raised after the open, so o stays held for the read at the end.
        mdbfs_flags_zone[1] = 1;  // mgrd: the results memory is in tabular mode
        mdbfs_reply r = mdbfs_send(mdbfs_call(6).u32(h).ref(0, o.fd).u32(0).u32(2).data({'x', 'y'}));
        EXPECT_EQ(r.length(), 0) << "write answers an empty reply";
        // The empty reply is the 12 bytes with length 0.
        EXPECT_EQ(r.b.size(), 12u);
        // 12345 is no session handle, yet the answer is the same empty reply.
        r = mdbfs_send(mdbfs_call(6).u32(12345).ref(0, o.fd).u32(0).u32(2).data({'x', 'y'}));
        EXPECT_EQ(r.length(), 0) << "even without a session";
        struct { const char *name; mdbfs_call call; size_t status_item; } changes[] = {
            {"create", mdbfs_call(7).u32(h).ref(0, -1).str("/mem/n"), 6},
            {"remove", mdbfs_call(8).u32(h).str("/mem/keep"), 0},
            {"rename", mdbfs_call(9).u32(h).str("/mem/keep").str("/mem/other"), 0},
            {"mkdir", mdbfs_call(10).u32(h).ref(0, -1).str("/mem/d2"), 6},
            {"rmdir", mdbfs_call(11).u32(h).str("/mem/dir"), 0},
            {"format", mdbfs_call(15).u32(h).ref(0, -1).u32(0).u32(0).u32(0), 0}};
        // Every change draws 64 at its status word; the checks below show none took effect.
        for (auto &c : changes)
            EXPECT_EQ(mdbfs_send(c.call).word(c.status_item), 64u) << c.name;
        EXPECT_EQ(mdbfs_get("/mem/keep"), "kept");
        EXPECT_TRUE(node_exists("/mem/dir"));
        EXPECT_FALSE(node_exists("/mem/n"));
        EXPECT_FALSE(node_exists("/mem/d2"));
        EXPECT_EQ(read_at(h, o, 0, 4).word(0), 4u) << "reading goes on";
    });
}

TEST_F(mdbfs_procedures, a_new_sessions_file_access_waits_until_mgrd_has_taken_it_over) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        ASSERT_NO_FATAL_FAILURE(mdbfs_put("/mem/f", "f"));
        // Procedure 1 opens a session with "pc" and four bytes; word 0 is its handle.
        mdbfs_reply r = mdbfs_send(mdbfs_call(1).str("pc").u8(0).u8(1).u8(1).u8(0));
        uint32_t h = r.word(0);
        EXPECT_EQ(mgr_pclink_ready, 0) << "a session that starts now is not mgrd's yet";
        EXPECT_EQ(open_path(h, "/mem/f").status, 10u) << "busy: the PC retries";
        EXPECT_EQ(mdbfs_send(mdbfs_call(8).u32(h).str("/mem/f")).word(0), 10u);
        EXPECT_EQ(mdbfs_get("/mem/f"), "f") << "nothing changed before the write-back";
        // While file access is still refused, procedure 2 on the handle answers 0 at word 4.
        EXPECT_EQ(mdbfs_send(mdbfs_call(2).u32(h).ref(0, -1)).word(4), 0u) << "the handle is good";
        // The test plays mgrd by setting mgr_pclink_ready itself.
        mgr_pclink_ready = 1;
        EXPECT_EQ(open_path(h, "/mem/f").status, 0u);
        // a second open session in a running session keeps mgrd's handover
        mdbfs_send(mdbfs_call(1).str("pc").u8(0).u8(1).u8(1).u8(0));
        EXPECT_EQ(mgr_pclink_ready, 1);
    });
}

TEST_F(mdbfs_procedures, a_session_opened_while_mgrd_starts_is_raised_once_its_flags_exist) {
    storage_power_on(*this, [] {
        // The session opens with status 0 in word 5 before the flags zone exists, so it has no
        // flag to raise yet.
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready(false));  // mgrd still loading its memory
        mdbfs_reply r = mdbfs_send(mdbfs_call(1).str("pc").u8(0).u8(1).u8(1).u8(0));
        uint32_t h = r.word(0);
        ASSERT_EQ(r.word(5), 0u);
        EXPECT_EQ(open_path(h, "/mem").status, 10u);
        // Once defined, the zone's first flag stays 0 until the next file call, which raises it
        // and still answers busy.
        ASSERT_NO_FATAL_FAILURE(mdbfs_define_flags_zone());
        EXPECT_EQ(mdbfs_flags_zone[0], 0);
        EXPECT_EQ(open_path(h, "/mem").status, 10u) << "busy until mgrd takes it over";
        EXPECT_EQ(mdbfs_flags_zone[0], 1) << "session_active raised for mgrd to see";
        mgr_pclink_ready = 1;
        EXPECT_EQ(open_path(h, "/mem").status, 0u);
    });
}

TEST_F(mdbfs_procedures, a_held_file_is_dropped_unused_after_the_write_back_remounted_the_card) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        ASSERT_NO_FATAL_FAILURE(mdbfs_put("/mem/f", "on the card"));
        // The card is unmounted, the ramdisk loaded and the card mounted on /mem again before the
        // session opens its file.
        ASSERT_EQ(umount("/mem"), 0);
        ASSERT_EQ(rec_ramdisk_load(), 0);
        ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem"), 0);
        uint32_t h = mdbfs_session();
        opened o = open_path(h, "/mem/f");
        ASSERT_EQ(o.status, 0u);
        ASSERT_EQ(read_at(h, o, 0, 2).word(0), 2u);
        // g goes under /mem1 and the image is marked dirty, so the flush writes it back and
        // remounts the card once, as the counter shows.
        ASSERT_NO_FATAL_FAILURE(mdbfs_put("/mem1/g", "saved by mgrd"));
        rec_image_dirty = 1;
        uint32_t before = rec_card_remounts;
        ASSERT_EQ(rec_ramdisk_flush(), 0);
        EXPECT_EQ(rec_card_remounts, before + 1);
        mdbfs_reply r = read_at(h, o, 0, 2);
        EXPECT_EQ(r.status4(3), 8) << "the reference is no longer held";
        // A write through the dropped reference answers 8 in word 1, as the read does in its
        // status byte.
        r = mdbfs_send(mdbfs_call(6).u32(h).ref(0, o.fd).u32(0).u32(1).data({'x'}));
        EXPECT_EQ(r.word(1), 8u);
        EXPECT_EQ(mdbfs_get("/mem/g"), "saved by mgrd") << "the card holds the new image";
        EXPECT_EQ(mdbfs_get("/mem/f"), "on the card");
        EXPECT_EQ(open_path(h, "/mem/f").status, 0u) << "opened again on the new mount";
    });
}

}  // namespace korvex
