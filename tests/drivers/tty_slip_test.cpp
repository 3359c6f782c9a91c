// net/slip stacked over a serial port: the frames on the line, decoding what a peer sends,
// short reads, refusals, and the identification exchange with the M16C model over ttys1.
#include <cstring>
#include "drivers/slip/dev_slip.h"
#include "drivers/tty/dev_tty.h"
#include "mgr/mgr_blocks.h"
#include "tty_test_util.h"

namespace korvex {

using slip_test = tty_fixture;

// Descriptors for the port and for two slip entries, one opened for reading and one for writing.
struct slip_pair {
    int tty, in, out;
};

// A reading and a writing SLIP entry linked over one port, as memd and mdbfsd make them.
static slip_pair slip_over(const char *port, uint32_t rate) {
    slip_pair p{dopen(port, OPEN_READ | OPEN_WRITE), dopen("/dev/net/slip", OPEN_READ),
                dopen("/dev/net/slip", OPEN_WRITE)};
    // These EXPECTs only record failures; the pair is still returned with any negative descriptor
    // in it.
    EXPECT_GE(p.tty, 0);
    EXPECT_EQ(dioctl(p.tty, TTY_SET_SPEED, rate), 0);
    EXPECT_EQ(dioctl(p.in, DEV_LINK, p.tty), 0);
    EXPECT_EQ(dioctl(p.out, DEV_LINK, p.tty), 0);
    return p;
}

// Builds a string from byte values, so framing bytes such as 0xC0 need no escapes in the source.
static std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b)
        s += (char)c;
    return s;
}

static std::string slip_read(int fd, int length) {
    char buf[400];
    // length must not exceed the 400-byte buffer. A failed read becomes "<fail>" so that a
    // comparison shows it.
    int n = dread(fd, buf, length);
    return n < 0 ? "<fail>" : std::string(buf, (size_t)n);
}

TEST_F(slip_test, a_packet_with_end_and_esc_goes_out_as_one_frame_and_reads_back_whole) {
    tty_run(*this, [] {
        static line_peer peer;
        peer.echo = true;
        peer.connect();
        slip_pair p = slip_over("/dev/ttys0", 115200);
        std::string packet = bytes({0x01, 0xC0, 0xDB, 0x02, 0xC0});
        EXPECT_EQ(dwrite(p.out, packet), 5);
        // Traced encoding: the frame opens and closes with C0, each 0xC0 becomes DB DC and the
        // 0xDB becomes DB DD, so 5 bytes go out as 10.
        EXPECT_EQ(peer.got, bytes({0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02, 0xDB, 0xDC, 0xC0}));
        // The peer echoes every byte, so the whole frame comes back in and decodes to the packet.
        EXPECT_EQ(slip_read(p.in, 100), packet) << "the echo, decoded";
        EXPECT_EQ(dwrite(p.out, "second"), 6);
        EXPECT_EQ(slip_read(p.in, 100), "second") << "one read, one frame";
    });
}

TEST_F(slip_test, frames_from_the_line_decode_one_per_read) {
    tty_run(*this, [] {
        static line_peer peer;
        peer.connect();
        slip_pair p = slip_over("/dev/ttys0", 115200);
        struct {
            std::string line;
            int length;
            std::vector<std::string> reads;
        } cases[] = {
            {bytes({0xC0, 0x01, 0xDB, 0xDC, 0x02, 0xC0}), 100, {bytes({0x01, 0xC0, 0x02})}},
            {bytes({0xC0, 0xC0, 0xC0, 0x41, 0xC0}), 100, {"A"}},
            {bytes({0xC0, 0xDB, 0x41, 0xC0}), 100, {"A"}},
            {bytes({0xC0, 0x01, 0x02, 0x03, 0x04, 0xC0}), 2,
             {bytes({0x01, 0x02}), bytes({0x04})}},  // 03 is lost
            {bytes({0x61, 0x62, 0xC0}), 100, {"ab"}},  // joined in the middle: a frame of its own
        };
        // Per the cases: empty frames between C0s are skipped, and DB before A yields A. A 2-byte
        // read of a 4-byte frame gets 01 02, and the next read gets 04. Bytes that arrive before
        // any C0 still form a frame when a C0 ends them.
        for (auto &c : cases) {
            peer.send(c.line);
            for (auto &want : c.reads)
                EXPECT_EQ(slip_read(p.in, c.length), want);
        }
    });
}

TEST_F(slip_test, links_and_refusals) {
    tty_run(*this, [] {
        static line_peer peer;
        peer.connect();
        slip_pair p = slip_over("/dev/ttys0", 400000);
        // Each C0 encodes to two bytes, so 2 * 1500 + 2 = 3002. That is more than one port write
        // takes, and the whole packet is refused before anything is sent.
        std::string big(1500, (char)0xC0);  // 3002 bytes encoded: more than one port write
        EXPECT_EQ(dwrite(p.out, big), -1);
        EXPECT_EQ(peer.got, "") << "nothing of it sent";
        // Each DB encodes to two bytes, so 2 * 1022 + 2 = 2046 bytes, which fits in one port
        // write.
        std::string fits(1022, (char)0xDB);
        EXPECT_EQ(dwrite(p.out, fits), 1022);
        EXPECT_EQ(peer.got.size(), 2u + 2 * 1022);
        // A slip entry refuses seeks.
        EXPECT_EQ(dlseek(p.out, 0, 0), -1);
        // A request number that slip does not take is refused.
        EXPECT_EQ(dioctl(p.in, 0x5401, 0), -1);
        // As with r8c, DEV_UNLINK returns -1, but the read below shows the lower entry is gone.
        EXPECT_EQ(dioctl(p.in, DEV_UNLINK), -1);
        int one = 1;
        // Non-blocking, so the unlinked read fails at once instead of waiting.
        dioctl(p.in, DEV_NONBLOCK, (intptr_t)&one);
        char c;
        EXPECT_EQ(dread(p.in, &c, 1), -1) << "no lower entry any more";
        // An entry that was never linked fails to read as well.
        int lone = dopen("/dev/net/slip", OPEN_READ | OPEN_NONBLOCK);
        EXPECT_EQ(dread(lone, &c, 1), -1);
    });
}

// The link frame {u16 length, u16 address, data, 0, CRC-16/MODBUS low byte}.
static std::string link_frame(uint16_t addr, const std::string &data) {
    // Length and address go low byte first. The CRC starts at FFFF and runs the reflected
    // polynomial A001 over the header and data, and only its low byte is appended.
    std::string f = bytes({(int)(data.size() & 0xFF), (int)(data.size() >> 8), addr & 0xFF,
                           addr >> 8}) + data;
    uint16_t crc = 0xFFFF;
    for (unsigned char b : f) {
        crc ^= b;
        for (int i = 0; i < 8; i++)
            crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return f + bytes({0, crc & 0xFF});
}

TEST_F(slip_test, the_m16c_answers_an_identification_request_over_ttys1) {
    tty_run(*this, [] {
        slip_pair p = slip_over("/dev/ttys1", M16C_LINK_RATE);
        // 4 header bytes + 2 data bytes + 0 + CRC byte = 8 bytes.
        EXPECT_EQ(dwrite(p.out, link_frame(MGR_ADDR_PRM_MSRD, bytes({10, 1}))), 8);
        uint8_t ident[M16C_IDENT_SIZE];
        m16c_ident_block(ident);
        std::string id((char *)ident, sizeof ident);
        // The model answers with three frames in order: result 1, the identification block, then
        // result 0.
        EXPECT_EQ(slip_read(p.in, 310), link_frame(MGR_ADDR_RES_MSRD, bytes({1})));
        EXPECT_EQ(slip_read(p.in, 310), link_frame(MGR_ADDR_IDM16C, id));
        EXPECT_EQ(slip_read(p.in, 310), link_frame(MGR_ADDR_RES_MSRD, bytes({0})));
    });
}

}  // namespace korvex
