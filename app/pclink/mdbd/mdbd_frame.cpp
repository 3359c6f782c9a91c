// mdbd_frame.cpp - the Modbus ASCII frame: reading it from the relay's pipe, checking and
// classifying it, the LRC and hex coding, and writing the reply.
#include <cstring>
#include "fs/vfs.h"
#include "pclink/mdbd/mdbd.h"
#include "ulib/syscalls.h"

namespace korvex {

// The single frame every step shares: the request is decoded in place and the reply is built over
// the same text, so a handler must read every request field it needs before overwriting it.
mdb_frame mdb_cur_frame;
// Filled by mdb_load_identity before the first frame; its mode is also set by mdb_read_frame.
mdb_slave mdb_self;

// Holds one line of input while it is parsed and, later, the whole outgoing reply.
static char mdb_io[MDB_IO_BUFFER];

static constexpr char MDB_CAN = 0x18;

// Only upper-case hex digits are accepted, so 'a' to 'f' give -1 and make the frame a bad
// character.
static int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static bool is_hex(char c) { return hex_value(c) >= 0; }

// The first bytes of an identity file, 0 where it is missing or short.
static void read_identity_file(const char *path, uint8_t *bytes, int count) {
    // Zeroing first means a missing file or a short read leaves 0 in every byte the read did not
    // fill.
    memset(bytes, 0, count);
    int fd = open(path, OPEN_READ);
    if (fd < 0)
        return;
    read(fd, bytes, count);
    close(fd);
}

void mdb_load_identity() {
    uint8_t sno[4], fabid[1];
    read_identity_file("/etc/.sno", sno, sizeof sno);
    read_identity_file("/etc/.fabid", fabid, sizeof fabid);
    mdb_self = mdb_slave{};
    mdb_self.fabrication_id = fabid[0];
    // The serial file's four bytes are taken least significant first: bytes 01 02 03 04 give
    // 0x04030201.
    mdb_self.serial_number = (uint32_t)sno[0] | (uint32_t)sno[1] << 8 | (uint32_t)sno[2] << 16 |
                             (uint32_t)sno[3] << 24;
    mdb_self.link_speed = 400000;
    mdb_self.own_address = MDB_OWN_ADDRESS;
}

// Decodes 2*count hex characters, most significant first, into one value, then stores it in native
// order at width count; any count other than 1 or 2 is stored as 4 bytes. "1A2B" with count 2
// gives 0x1A2B.
int mdb_hex_decode(const char *text, int count, void *out) {
    uint32_t v = 0;
    for (int i = 0; i < 2 * count; i++) {
        int d = hex_value(text[i]);
        if (d < 0)
            return MDB_BAD_CHAR;
        v = v << 4 | (uint32_t)d;
    }
    if (count == 1) {
        uint8_t b = (uint8_t)v;
        memcpy(out, &b, 1);
    } else if (count == 2) {
        uint16_t h = (uint16_t)v;
        memcpy(out, &h, 2);
    } else {
        memcpy(out, &v, 4);
    }
    return MDB_DONE;
}

void mdb_hex_encode(const void *in, int count, char *text) {
    static const char digits[] = "0123456789ABCDEF";
    uint32_t v;
    if (count == 1) {
        uint8_t b;
        memcpy(&b, in, 1);
        v = b;
    } else if (count == 2) {
        uint16_t h;
        memcpy(&h, in, 2);
        v = h;
    } else {
        memcpy(&v, in, 4);
    }
    // Fills from the last position backwards, so the most significant nibble lands first; exactly
    // 2*count characters are written, with no terminator.
    for (int i = 2 * count - 1; i >= 0; i--, v >>= 4)
        text[i] = digits[v & 15];
}

uint32_t mdb_data_value(int at, int count) {
    uint32_t v = 0;
    uint8_t b = 0;
    for (int i = 0; i < count; i++) {
        // Data byte `at` starts at character MDB_DATA_AT + 2*at, after the ':', the address and
        // the function code.
        mdb_hex_decode(mdb_cur_frame.text + MDB_DATA_AT + 2 * (at + i), 1, &b);
        v = v << 8 | b;
    }
    return v;
}

void mdb_data_put(int at, int count, uint32_t value) {
    // Puts the lowest byte at the last position first, so 0x1234 with count 2 becomes "1234"
    // across data bytes at and at+1.
    for (int i = count - 1; i >= 0; i--, value >>= 8) {
        uint8_t b = (uint8_t)value;
        mdb_hex_encode(&b, 1, mdb_cur_frame.text + MDB_DATA_AT + 2 * (at + i));
    }
}

uint8_t mdb_lrc() {
    const mdb_frame &f = mdb_cur_frame;
    uint8_t sum = 0, b = 0;
    // Sums the bytes from the address at character 1 through the end of the data, two characters
    // per byte; the LRC characters lie outside this range.
    for (int at = 1; at < MDB_DATA_AT + f.data_length; at += 2) {
        mdb_hex_decode(f.text + at, 1, &b);
        sum = (uint8_t)(sum + b);
    }
    // The two's complement of the sum: a sum of 0x03 gives 0xFD, so address, function, data and
    // LRC together add up to 0 modulo 256.
    return (uint8_t)(255 - sum + 1);
}

int mdb_store_char(int position, char c) {
    mdb_frame &f = mdb_cur_frame;
    // When the carriage return arrives, data_length has counted the two LRC characters as data, so
    // they are copied out and subtracted again.
    if (c == '\r') {
        // the last two characters were the LRC; a frame too short to hold address, function
        // and LRC is refused here
        if (position < MDB_DATA_AT + 2)
            return MDB_BAD_CHAR;
        f.lrc[0] = f.text[position - 2];
        f.lrc[1] = f.text[position - 1];
        f.data_length = (uint16_t)(f.data_length - 2);
        return MDB_DONE;
    }
    // Position 0 is the ':', since the caller restarts at 0 on each ':'; the data count starts
    // afresh for the new frame.
    if (position == 0) {
        f.text[0] = c;
        f.data_length = 0;
        return MDB_DONE;
    }
    // Characters 1 to 4 are the address and the function code; they must be hex and are not
    // counted as data.
    if (position < MDB_DATA_AT) {
        if (!is_hex(c))
            return MDB_BAD_CHAR;
        f.text[position] = c;
        return MDB_DONE;
    }
    if (c != 0) {
        if (!is_hex(c))
            return MDB_BAD_CHAR;
        f.data_length++;
    }
    f.text[position] = c;
    return MDB_DONE;
}

int mdb_check_frame() {
    mdb_frame &f = mdb_cur_frame;
    // the data are whole bytes: an odd count of hex characters is no frame
    if (f.data_length % 2)
        return MDB_BAD_CHAR;
    uint8_t lrc = 0;
    // A non-hex LRC or a sum that does not match rejects the frame before any of its fields are
    // used.
    if (mdb_hex_decode(f.lrc, 1, &lrc) != MDB_DONE || lrc != mdb_lrc())
        return MDB_BAD_LRC;
    uint8_t address = 0, function = 0, sub = 0;
    mdb_hex_decode(f.text + 1, 1, &address);
    mdb_hex_decode(f.text + 3, 1, &function);
    if (f.data_length >= 2)
        mdb_hex_decode(f.text + MDB_DATA_AT, 1, &sub);
    // Addresses 248 and above are accepted with no reply due; mdbd_main then drops them, since
    // they match neither its own address nor 0.
    if (address >= 248) {
        f.reply_due = 0;
        return MDB_DONE;
    }
    // Broadcast: functions 6 and 16 run silently, sub-functions 1, 3, 4 and 5 of function 85 are
    // answered, sub-function 8 runs silently, and anything else is an illegal function with no
    // reply.
    if (address == 0) {
        if (function == 6 || function == 16) {
            f.reply_due = 0;
            return MDB_DONE;
        }
        if (function == 85 && (sub == 1 || sub == 3 || sub == 4 || sub == 5)) {
            f.reply_due = 1;
            return MDB_DONE;
        }
        if (function == 85 && sub == 8) {
            f.reply_due = 0;
            return MDB_DONE;
        }
        f.reply_due = 0;
        return MDB_ILLEGAL_FUNCTION;
    }
    // A unicast frame is marked for a reply, so a function other than 3, 6, 16 or 85 sub-function
    // 7 gets an exception back.
    f.reply_due = 1;
    if (function == 3 || function == 6 || function == 16 || (function == 85 && sub == 7))
        return MDB_DONE;
    return MDB_ILLEGAL_FUNCTION;
}

// Reads until a read ends with a line feed. Input that fills the buffer without one is
// dropped whole, up to and including its line feed: MDB_TOO_LONG. 0 at the end of the input
// (the relay closed its pipe), -1 when a read fails.
static int read_line(int *count) {
    int fill = 0;
    bool too_long = false;
    for (;;) {
        int n = read(0, mdb_io + fill, MDB_IO_BUFFER - fill);
        if (n <= 0)
            return n;
        fill += n;
        // A line is complete only when a read ends on a line feed; a line feed in the middle of a
        // read does not end it.
        if (mdb_io[fill - 1] == '\n') {
            *count = fill;
            return too_long ? MDB_TOO_LONG : 1;
        }
        // A full buffer is discarded and reading goes on, so the oversized line is consumed up to
        // its line feed before MDB_TOO_LONG is returned.
        if (fill == MDB_IO_BUFFER) {
            too_long = true;
            fill = 0;
        }
    }
}

int mdb_read_frame(uint8_t *mode) {
    for (;;) {
        int count = 0;
        int r = read_line(&count);
        if (r == 0) {
            *mode = MDB_MODE_STOP;  // nobody can send more
            return MDB_NO_REPLY;
        }
        if (r < 0)
            return MDB_NO_REPLY;
        if (r == MDB_TOO_LONG)
            return MDB_TOO_LONG;
        // The parse state is fresh for each line, so a frame split across two lines is never
        // joined.
        enum { idle, in_frame, after_cr } state = idle;
        int position = 0;
        for (int i = 0; i < count; i++) {
            char c = mdb_io[i];
            if (position >= MDB_FRAME_TEXT)
                return MDB_TOO_LONG;
            // A CAN anywhere in the line sets MDB_MODE_STOP and returns -1, which makes mdbd_main
            // print its notice and exit.
            if (c == MDB_CAN) {
                *mode = MDB_MODE_STOP;
                return -1;
            }
            // A ':' restarts the frame, so anything received before the last ':' is discarded.
            if (c == ':') {
                position = 0;
                state = in_frame;
            }
            if (state == in_frame) {
                if (mdb_store_char(position, c) != MDB_DONE)
                    return MDB_BAD_CHAR;
                // The carriage return does not advance position, so the 0 written at the line feed
                // ends the text right after the LRC characters.
                if (c == '\r')
                    state = after_cr;
                else
                    position++;
            } else if (state == after_cr && c == '\n') {
                // In the after_cr state other characters are ignored; only a line feed completes
                // the frame, and a ':' starts a new one.
                mdb_cur_frame.text[position] = 0;
                return mdb_check_frame();
            }
        }
        // no complete frame in what was read: read again
    }
}

void mdb_exception_reply(int status) {
    mdb_frame &f = mdb_cur_frame;
    uint8_t function = 0;
    mdb_hex_decode(f.text + 3, 1, &function);
    // Sets bit 7 of the function code: function 03 becomes 83.
    function |= 0x80;
    mdb_hex_encode(&function, 1, f.text + 3);
    uint8_t code = (uint8_t)status;
    mdb_hex_encode(&code, 1, f.text + MDB_DATA_AT);
    // The data shrink to the single exception-code byte, for example 02 for an illegal address.
    f.data_length = 2;
    mdb_append_lrc();
}

void mdb_append_lrc() {
    uint8_t lrc = mdb_lrc();
    mdb_hex_encode(&lrc, 1, mdb_cur_frame.lrc);
}

int mdb_write_frame() {
    const mdb_frame &f = mdb_cur_frame;
    // The ':' at text[0] is the request's own; the two LRC characters and CR LF follow address,
    // function and data.
    int n = MDB_DATA_AT + f.data_length;
    memcpy(mdb_io, f.text, n);
    mdb_io[n++] = f.lrc[0];
    mdb_io[n++] = f.lrc[1];
    mdb_io[n++] = '\r';
    mdb_io[n++] = '\n';
    // Loops because write may take fewer bytes than asked; a failed or zero-length write gives
    // MDB_NO_REPLY.
    for (int done = 0; done < n;) {
        int w = write(1, mdb_io + done, n - done);
        if (w <= 0)
            return MDB_NO_REPLY;
        done += w;
    }
    return MDB_DONE;
}

}  // namespace korvex
