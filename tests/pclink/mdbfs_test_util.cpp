// mdbfs_test_util.cpp - calls, replies and the board of the file-access protocol's tests.
#include "mdbfs_test_util.h"
#include <gtest/gtest.h>
#include "drivers/mem/dev_mem.h"
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "mgr/mgr_blocks.h"
#include "rtos.h"
#include "ulib/syscalls.h"

namespace korvex {

// The comma operator runs cpu_heap_configure with 32 MiB during static initialisation, before any
// test. SetUp asserts the flag so the initialiser is kept.
static const bool s_heap = (cpu_heap_configure(32u << 20), true);  // room for the RAM disk

// These two bytes are mapped as the pclink_flags zone. Byte 0 is session_active and byte 1 is left
// to mgrd.
uint8_t mdbfs_flags_zone[2];

// The value is stored little-endian, so 0x12345678 appends 78 56 34 12.
static void put_u32(bytes &b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// The header starts zero-filled, with byte 0 the kind and byte 1 the procedure. Bytes 4 and 5 are
// filled only by packet().
mdbfs_call::mdbfs_call(uint8_t proc) : b(MDBFS_HEADER, 0) {
    b[0] = MDBFS_KIND;
    b[1] = proc;
}

// No padding is added, and the length word need not match d.size(), so tests can build malformed
// items.
mdbfs_call &mdbfs_call::item(uint32_t length, const bytes &d) {
    put_u32(b, length);
    b.insert(b.end(), d.begin(), d.end());
    return *this;
}

mdbfs_call &mdbfs_call::u32(uint32_t v) {
    bytes d;
    put_u32(d, v);
    return item(4, d);
}

// The byte goes first and is followed by three zeros.
mdbfs_call &mdbfs_call::u8(uint8_t v) { return item(4, bytes{v, 0, 0, 0}); }

// The length counts the NUL, so "pc" becomes an item of length 3 with no padding.
mdbfs_call &mdbfs_call::str(const std::string &s) {
    bytes d(s.begin(), s.end());
    d.push_back(0);
    return item((uint32_t)d.size(), d);
}

mdbfs_call &mdbfs_call::data(const bytes &d) { return item((uint32_t)d.size(), d); }

bytes mdbfs_call::packet() const {
    bytes p = b;
    // n counts only the bytes after the header and is stored little-endian in 16 bits.
    size_t n = p.size() - MDBFS_HEADER;
    p[4] = (uint8_t)n;
    p[5] = (uint8_t)(n >> 8);
    return p;
}

std::vector<bytes> mdbfs_reply::items() const {
    std::vector<bytes> out;
    // The walk stops at the first length word that would run past the end, and fewer than 4
    // trailing bytes are ignored.
    for (size_t at = MDBFS_HEADER; at + 4 <= b.size();) {
        uint32_t l = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
        if (at + 4 + l > b.size())
            break;
        out.emplace_back(b.begin() + (long)at + 4, b.begin() + (long)(at + 4 + l));
        at += 4 + l;
    }
    return out;
}

uint32_t mdbfs_reply::word(size_t item) const {
    std::vector<bytes> it = items();
    if (item >= it.size() || it[item].size() < 4)
        return 0xDEADBEEF;
    const bytes &d = it[item];
    return d[0] | d[1] << 8 | d[2] << 16 | (uint32_t)d[3] << 24;
}

int8_t mdbfs_reply::status4(size_t item) const {
    std::vector<bytes> it = items();
    // A missing item yields 0x7F, which no checked status equals.
    return item < it.size() && it[item].size() >= 4 ? (int8_t)it[item][3] : (int8_t)0x7F;
}

mdbfs_reply mdbfs_send(const bytes &packet) {
    // The buffer is refilled with 0xA5 on every call, so an intact byte at MDBFS_PACKET_MAX shows
    // the reply did not overrun. The 64 spare bytes absorb an overrun.
    static uint8_t reply[MDBFS_PACKET_MAX + 64];
    memset(reply, 0xA5, sizeof reply);
    int n = mdbfs_packet(packet.data(), (int)packet.size(), reply);
    EXPECT_GE(n, MDBFS_HEADER - 1);
    EXPECT_LE(n, MDBFS_PACKET_MAX) << "no reply is longer than a packet";
    EXPECT_EQ(reply[MDBFS_PACKET_MAX], 0xA5) << "nothing written past a packet";
    // A negative return gives an empty reply.
    return mdbfs_reply{bytes(reply, reply + (n > 0 ? n : 0))};
}

void mdbfs_fixture::SetUp() {
    ASSERT_TRUE(s_heap);
    storage_fixture::SetUp();
}

void mdbfs_board_ready(bool flags_zone) {
    mdbfs_server_state = mdbfs_server{0, 0, nullptr, -1, 0, 0, 0, {{0, 1, 1, 1}}, -1, 0, {0, 0}, {}, 0};
    mgr_pclink_ready = 0;
    ASSERT_GE(sd_stack(), 0);
    mkfs_params p = {12000, 16384, 256, SD_WINDOW};
    ASSERT_EQ(mkfs(FS_UFSX, "/dev/hd/sd0", &p), 0);
    ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem"), 0);
    // The flags are cleared before the zone is defined. With flags_zone false the zone stays
    // undefined.
    mdbfs_flags_zone[0] = mdbfs_flags_zone[1] = 0;
    if (flags_zone)
        mdbfs_define_flags_zone();
}

void mdbfs_define_flags_zone() {
    int mem = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE));
    ASSERT_GE(mem, 0);
    // The call maps 2 bytes at MGR_ADDR_PCLINK_FLAGS onto mdbfs_flags_zone, so the server's flag
    // writes land in that array.
    ASSERT_EQ(ioctl(mem, (int)MEM_DEFINE_ZONE, (int)MGR_ADDR_PCLINK_FLAGS, 2, mdbfs_flags_zone), 0);
}

uint32_t mdbfs_session() {
    mdbfs_reply r = mdbfs_send(mdbfs_call(1).str("pc").u8(0).u8(1).u8(1).u8(0));
    EXPECT_EQ(r.word(5), 0u) << "open session's status";
    // This must come after the open, which expects the flag to be 0 while the session starts.
    mgr_pclink_ready = 1;  // mgrd's part: the PC-link screen has taken the session over
    return r.word(0);
}

void mdbfs_put(const char *path, const std::string &text) {
    // An existing file is truncated first.
    int fd = open(path, (int)(OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC));
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), (int)text.size()), (int)text.size());
    close(fd);
}

std::string mdbfs_get(const char *path) {
    int fd = open(path, (int)OPEN_READ);
    if (fd < 0)
        return "(none)";
    std::string out;
    char buf[256];
    int n;
    // The loop stops at end of file or at a read error, keeping whatever was read before it.
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(fd);
    return out;
}

}  // namespace korvex
