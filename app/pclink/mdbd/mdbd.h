// mdbd.h - the Modbus ASCII slave of the PC link: the frame, the slave's identity, the status
// codes, and the register map its functions work on.
#pragma once
#include <cstdint>

namespace korvex {

// Results of every step. 1-4 go back to the master as exception codes 01-04; the others end
// in silence.
enum mdb_status : int {
    MDB_DONE = 0,
    MDB_ILLEGAL_FUNCTION = 1,
    MDB_ILLEGAL_ADDRESS = 2,
    MDB_ILLEGAL_VALUE = 3,
    MDB_DEVICE_FAILURE = 4,
    MDB_NO_REPLY = 10,    // not for this slave, identity mismatch, read or write failure
    MDB_TOO_LONG = 11,
    MDB_BAD_CHAR = 13,
    MDB_BAD_LRC = 14,
};

constexpr int MDB_FRAME_TEXT = 505;  // ':', address, function, data and the received LRC
constexpr int MDB_IO_BUFFER = 600;   // one read of the input, later the reply being written
constexpr int MDB_DATA_AT = 5;       // the data's first hex character in the frame text
constexpr uint8_t MDB_OWN_ADDRESS = 1;
constexpr uint8_t MDB_MODE_STOP = 2;  // a CAN was received

// The one frame: the request as received, then the reply built in its place.
struct mdb_frame {
    char text[MDB_FRAME_TEXT];
    char lrc[2];
    uint16_t data_length;  // hex characters of data after the function code
    uint8_t reply_due;
};

// The slave's identity and settings, read once at start.
struct mdb_slave {
    uint8_t fabrication_id;   // "/etc/.fabid", register 1
    uint32_t serial_number;   // "/etc/.sno", registers 3-4
    uint16_t reserved5;       // register 5
    uint32_t reserved6;       // registers 6-7
    uint32_t reserved8;       // registers 8-9
    uint32_t link_speed;      // registers 12-15, divided by 100
    uint8_t own_address;      // the address filter, register 16
    uint32_t session_code;    // set by a claim (function 85, sub-function 5)
    uint16_t reserved11;      // register 11
    uint16_t reserved_unused;
    uint8_t mode;             // MDB_MODE_STOP once a CAN came
};

extern mdb_frame mdb_cur_frame;
extern mdb_slave mdb_self;

// The frame (mdbd_frame.cpp).
void mdb_load_identity();
int mdb_read_frame(uint8_t *mode);
int mdb_store_char(int position, char c);
int mdb_check_frame();
uint8_t mdb_lrc();
int mdb_hex_decode(const char *text, int count, void *out);
void mdb_hex_encode(const void *in, int count, char *text);
void mdb_exception_reply(int status);
void mdb_append_lrc();
int mdb_write_frame();

// The byte at index `at` of the frame's data (two hex characters each): decoded, MSB first,
// `count` bytes into a value of that width (1, 2 or 4 bytes).
uint32_t mdb_data_value(int at, int count);
// Writes `value` as `count` bytes (MSB first) at data byte `at`.
void mdb_data_put(int at, int count, uint32_t value);

// The functions (mdbd_functions.cpp).
int mdb_execute();
int mdb_read_registers();
int mdb_write_register();
int mdb_write_registers();
int mdb_user_function();

// The register map (mdbd_registers.cpp). An accessor takes the 4-byte value buffer (the value
// in native order, a 16-bit register in the low half) and the register's address.
typedef int (*mdb_accessor)(uint8_t *value, uint16_t address);

struct mdb_reg_entry {
    uint16_t offset;
    mdb_accessor read;
    mdb_accessor write;
    uint8_t type;
    uint8_t size;       // 2 or 4 bytes
    uint8_t size_copy;
};

struct mdb_reg_block {
    const mdb_reg_entry *entries;
    uint16_t base;
    uint16_t entry_count;
    uint16_t register_count;
};

extern const mdb_reg_block mdb_register_map[];

const mdb_reg_block *mdb_find_block(uint32_t address, const mdb_reg_block *map);
const mdb_reg_entry *mdb_find_entry(uint32_t offset, const mdb_reg_block *block);
int mdb_call_accessor(mdb_accessor accessor, uint16_t address, uint8_t *value, uint8_t type);

}  // namespace korvex
