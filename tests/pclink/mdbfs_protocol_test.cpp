// The file-access protocol's packets and items: golden calls and replies, the session and its
// handle, and the item lengths of the coding.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include "fs/vfs.h"
#include "mdbfs_test_util.h"
#include "mgr/mgr_blocks.h"
#include "ulib/syscalls.h"

namespace korvex {

struct mdbfs_protocol : mdbfs_fixture {};

static bytes from_hex(const std::string &text) {
    bytes out;
    std::istringstream in(text);
    std::string h;
    while (in >> h)
        out.push_back((uint8_t)std::stoul(h, nullptr, 16));
    return out;
}

struct golden {
    std::string name;
    bytes call, reply;
};

static std::vector<golden> golden_packets() {
    std::vector<golden> out;
    std::ifstream in(std::string(MDBFS_TEST_DIR) + "/golden_packets.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t a = line.find('|'), b = line.find('|', a + 1);
        out.push_back(golden{line.substr(0, a - 1), from_hex(line.substr(a + 1, b - a - 1)),
                             from_hex(line.substr(b + 1))});
    }
    return out;
}

TEST_F(mdbfs_protocol, a_fresh_server_answers_the_golden_calls_byte_for_byte) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        std::vector<golden> g = golden_packets();
        ASSERT_EQ(g.size(), 8u) << "the golden file";
        for (const golden &c : g) {
            bytes got = mdbfs_send(c.call).b;
            EXPECT_EQ(got, c.reply) << c.name;
            if (got != c.reply)
                for (size_t i = 0; i < got.size(); i++)
                    printf("%02x%s", got[i], i + 1 < got.size() ? " " : "\n");
        }
    });
}

// The table lists, for each procedure, which reply item holds the status and whether the status
// sits in that item's fourth data byte rather than being the whole word.
TEST_F(mdbfs_protocol, a_session_gives_a_handle_that_only_the_next_good_open_session_replaces) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        // before any session every procedure but ping and open session answers 19
        struct { uint8_t proc; size_t status_item; bool fourth_byte; } before[] = {
            {2, 4, false}, {4, 6, false}, {5, 3, true}, {6, 1, false}, {7, 6, false}, {8, 0, false},
            {9, 0, false}, {10, 6, false}, {11, 0, false}, {12, 3, true}, {13, 4, false},
            {15, 0, false}};
        for (auto &c : before) {
            mdbfs_call call(c.proc);
            // The same six items go to every procedure: 5, a ref of directory 0 and descriptor 0,
            // then 0, 4 and 0.
            call.u32(5).ref(0, 0).u32(0).u32(4).u32(0);  // every item also reads as a path
            mdbfs_reply r = mdbfs_send(call);
            // With four 8-byte items after a 12-byte header the reply reaches 16 + 3 * 8 = 40
            // bytes, and byte 39 is the fourth data byte of item 3.
            if (c.proc == 12) {  // the list's u32 first, then position, end, status
                ASSERT_GE(r.b.size(), 16u + 3 * 8) << "readdir";
                EXPECT_EQ(r.b[16 + 2 * 8 + 7], 19) << "readdir";
                continue;
            }
            if (c.fourth_byte)
                EXPECT_EQ(r.status4(c.status_item), 19) << (int)c.proc;
            else
                EXPECT_EQ(r.word(c.status_item), 19u) << (int)c.proc;
        }
        // Byte 0 of the zone is session_active, which no rejected call may raise.
        EXPECT_EQ(mdbfs_flags_zone[0], 0) << "no session yet";

        // Byte 1 is set before the open and checked after it, so the open must leave it alone.
        mdbfs_flags_zone[1] = 1;  // mgrd's byte: left as it is
        // The version bytes 0, 1, 1 match the server's, while the last byte 9 differs from its 1
        // and still gets a handle.
        mdbfs_reply r = mdbfs_send(mdbfs_call(1).str("pc").u8(0).u8(1).u8(1).u8(9));
        // The handle is item 0, the status item 5 and the server's version item 4.
        uint32_t handle = r.word(0);
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(r.word(5), 0u);
        EXPECT_EQ(r.word(4), 1u) << "the server's version 0.1.1.1";
        EXPECT_EQ(mdbfs_flags_zone[0], 1) << "session_active raised";
        EXPECT_EQ(mdbfs_flags_zone[1], 1) << "write_inhibit untouched";
        mdbfs_flags_zone[1] = 0;

        // The third version byte 2 does not match, so the server answers 23. The checks below then
        // show the first handle still works, because a failed open does not replace it.
        r = mdbfs_send(mdbfs_call(1).str("pc").u8(0).u8(1).u8(2).u8(1));
        EXPECT_EQ(r.word(0), 0u) << "a version that does not match: handle 0";
        EXPECT_EQ(r.word(5), 23u);
        // A handle one above the good one, or handle 0, gets 18.
        struct { uint32_t handle; uint32_t status; } checks[] = {
            {handle, 0}, {handle + 1, 18}, {0, 18}};
        for (auto &c : checks) {
            r = mdbfs_send(mdbfs_call(2).u32(c.handle).ref(0, -1));
            EXPECT_EQ(r.word(4), c.status) << c.handle;
        }
        r = mdbfs_send(mdbfs_call(2).u32(handle).ref(0, -1));
        EXPECT_EQ(r.length(), 40) << "the attributes and the status";
    });
}

// Each case traces to a length, for example n = 5 pads to 8 with bytes 5 to 7 zero, and n = 8
// gives 12.
TEST_F(mdbfs_protocol, items_are_padded_to_the_next_word_and_a_long_scalar_fails_the_call) {
    // n data bytes -> the item's length
    struct { uint32_t n, length; } cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 8}, {6, 8}, {7, 8},
                                              {8, 12}, {12, 16}, {13, 16}, {14, 16}, {15, 16},
                                              {16, 20}};
    // The list holds one buffer field at offset 0 and is closed by the MDBFS_END entry.
    static const mdbfs_field list[] = {{MDBFS_BUFFER, 0, 8, nullptr, 0}, {MDBFS_END, 0, 0, nullptr, 0}};
    for (auto &c : cases) {
        uint8_t data[16];
        memset(data, 0x5A, sizeof data);
        mdbfs_buffer rec{(int32_t)c.n, data};
        uint8_t out[64];
        // The output is prefilled with 0xEE, so a zero in the padding proves the encoder wrote it.
        memset(out, 0xEE, sizeof out);
        int32_t budget = sizeof rec;
        // The result counts the 4-byte length word plus the item, so n = 5 gives 4 + 8 = 12.
        int n = mdbfs_encode_results(out, sizeof out, &rec, &budget, list);
        EXPECT_EQ(n, (int)(4 + c.length)) << c.n;
        EXPECT_EQ(out[0] | out[1] << 8, (int)c.length) << c.n;
        for (uint32_t i = c.n; i < c.length; i++)
            EXPECT_EQ(out[4 + i], 0) << "padding of " << c.n;
    }
    // a string of 5 characters travels as 8 bytes, one of 7 as 12
    static const mdbfs_field text[] = {{MDBFS_STRING, 0, 4, nullptr, 0}, {MDBFS_END, 0, 0, nullptr, 0}};
    // With its NUL, "abcde" is 6 bytes and pads to 8, and "abcdefg" is 8 bytes and goes to 12.
    for (auto c : {std::make_pair("abcde", 8), std::make_pair("abcdefg", 12)}) {
        const char *p = c.first;
        uint8_t out[32];
        int32_t budget = 4;
        EXPECT_EQ(mdbfs_encode_results(out, sizeof out, &p, &budget, text), 4 + c.second);
        EXPECT_EQ(out[0], c.second) << c.first;
    }
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(mdbfs_board_ready());
        for (uint32_t l : {5u, 8u}) {
            mdbfs_reply r = mdbfs_send(mdbfs_call(0).item(l, bytes(l, 1)));
            // The reply's length field carries MDBFS_FAILED instead of a payload length.
            EXPECT_EQ(r.length(), MDBFS_FAILED) << "a scalar item of " << l;
            EXPECT_EQ(r.b.size(), 11u);
        }
    });
}

}  // namespace korvex
