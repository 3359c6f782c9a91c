// mdbfs_line_util.h - a PC on korvex-app's console line in virtual time (console_test_util.h):
// it starts mdbfsd from the shell on a card volume and exchanges SLIP packets with it.
#pragma once
#include <cstdint>
#include <string>
#include "mdbfs_test_util.h"

namespace korvex {

bytes slip_frame(const bytes &packet);
// From the body, on korvex-app's shell: the card made a ufsx volume on /mem, the marker that
// keeps the console the shell's removed, and "mdb/mdbfsd" started: from then on the line
// carries packets.
void mdbfs_line_start();
// Sends a packet; the next packet the instrument sends within limit_ms of virtual time, or
// an empty reply.
mdbfs_reply mdbfs_line_call(const bytes &packet, uint32_t limit_ms = 2000);
inline mdbfs_reply mdbfs_line_call(const mdbfs_call &c, uint32_t limit_ms = 2000) {
    return mdbfs_line_call(c.packet(), limit_ms);
}
// The bytes of a block of "/dev/mem" as the body reads them.
bytes mdbfs_line_block(uint16_t addr, int size);

}  // namespace korvex
