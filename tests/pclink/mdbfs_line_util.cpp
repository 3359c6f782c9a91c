// mdbfs_line_util.cpp - SLIP packets between the body and mdbfsd on the console line.
#include "mdbfs_line_util.h"
#include <deque>
#include "console_test_util.h"
#include "drivers/slip/dev_slip.h"
#include "fs/vfs.h"
#include "rtos.h"
#include "storage/records/rec_image.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

std::deque<bytes> s_packets;
bytes s_frame;
bool s_escaped;

// The peer's handler: each byte of the instrument's SLIP frames.
void slip_peer(uint8_t b, uint64_t) {
    if (s_escaped) {
        s_frame.push_back(b == SLIP_ESC_END ? SLIP_END : b == SLIP_ESC_ESC ? SLIP_ESC : b);
        s_escaped = false;
    } else if (b == SLIP_ESC) {
        s_escaped = true;
    } else if (b == SLIP_END) {
        if (!s_frame.empty())
            s_packets.push_back(s_frame);
        s_frame.clear();
    } else {
        s_frame.push_back(b);
    }
}

}  // namespace

bytes slip_frame(const bytes &packet) {
    bytes f{SLIP_END};
    for (uint8_t b : packet) {
        if (b == SLIP_END || b == SLIP_ESC) {
            f.push_back(SLIP_ESC);
            f.push_back(b == SLIP_END ? SLIP_ESC_END : SLIP_ESC_ESC);
        } else {
            f.push_back(b);
        }
    }
    f.push_back(SLIP_END);
    return f;
}

void mdbfs_line_start() {
    // The card is mgrd's while it moves the results memory's image (some 16 s at start-up):
    // the fresh volume goes on it only between moves, as every user of the card window does.
    pthread_mutex_lock(&sd_image_lock);
    console_command("mkfs -t ufsx -n 12000 -b 16384 -s 256 -d /dev/hd/sd0");
    console_command("mount -t ufsx /dev/hd/sd0 /mem");
    pthread_mutex_unlock(&sd_image_lock);
    console_command("rm /etc/.no_mdbfsd");
    s_packets.clear();
    s_frame.clear();
    s_escaped = false;
    size_t from = console_line.size();
    console_send("mdb/mdbfsd\r");
    console_wait("mdb/mdbfsd\r\n", from);
    cyg_thread_delay(100);  // its start: the line's speed, the pipes, mdbd
    console_peer(slip_peer);
}

mdbfs_reply mdbfs_line_call(const bytes &packet, uint32_t limit_ms) {
    bytes f = slip_frame(packet);
    console_send(std::string(f.begin(), f.end()));
    for (uint32_t t = 0; s_packets.empty() && t < limit_ms; t++)
        cyg_thread_delay(1);
    if (s_packets.empty())
        return mdbfs_reply{};
    mdbfs_reply r{s_packets.front()};
    s_packets.pop_front();
    return r;
}

bytes mdbfs_line_block(uint16_t addr, int size) {
    int fd = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK));
    bytes b((size_t)size, 0xEE);
    if (fd >= 0 && lseek(fd, addr, 0) >= 0)
        read(fd, b.data(), size);
    if (fd >= 0)
        close(fd);
    return b;
}

}  // namespace korvex
