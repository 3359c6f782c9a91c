// mdbfs_test_util.h - calls of the file-access protocol as a PC sends them, on the whole
// board: a card volume on /mem, the pclink_flags zone of "/dev/mem", and the server as a
// fresh mdbfsd has it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "pclink/mdbfsd/mdbfs.h"
#include "storage_driver_util.h"

namespace korvex {

using bytes = std::vector<uint8_t>;

// A call: the header, then items added one by one; packet() sets the payload length.
struct mdbfs_call {
    bytes b;
    explicit mdbfs_call(uint8_t proc);
    mdbfs_call &u32(uint32_t v);               // an item of 4 bytes
    mdbfs_call &u8(uint8_t v);                 // an item of length 4 holding one byte
    mdbfs_call &str(const std::string &s);     // the text and its NUL
    mdbfs_call &data(const bytes &d);          // a buffer item
    mdbfs_call &item(uint32_t length, const bytes &d);  // any length word, any data
    mdbfs_call &ref(uint32_t dir, int32_t fd) { return u32(dir).u32((uint32_t)fd); }
    bytes packet() const;
};

// A reply: its bytes, its length field and its items in order.
struct mdbfs_reply {
    bytes b;
    uint16_t length() const { return (uint16_t)(b[4] | b[5] << 8); }
    std::vector<bytes> items() const;          // from byte 12, u32 length then data
    uint32_t word(size_t item) const;          // an item's first four bytes, little-endian
    int8_t status4(size_t item) const;         // an item's fourth data byte, as read and readdir send it
};

// Sends a packet through mdbfs_packet, as mdbfsd's loop does.
mdbfs_reply mdbfs_send(const bytes &packet);
inline mdbfs_reply mdbfs_send(const mdbfs_call &c) { return mdbfs_send(c.packet()); }

struct mdbfs_fixture : storage_fixture {
    void SetUp() override;
};
// The board ready for the server: the card stacked, a new ufsx volume on /mem, the
// pclink_flags zone defined, the server fresh. To be called first in a power-on.
void mdbfs_board_ready(bool flags_zone = true);
// Defines the pclink_flags zone of "/dev/mem", as mgrd does once it has started.
void mdbfs_define_flags_zone();
extern uint8_t mdbfs_flags_zone[2];  // pclink_flags as mgrd would keep them
// Opens a session as a PC does and lets mgrd's part be done; the handle.
uint32_t mdbfs_session();
// A file on the card with those bytes.
void mdbfs_put(const char *path, const std::string &text);
std::string mdbfs_get(const char *path);  // "(none)" when it cannot be read

}  // namespace korvex
