// mdbd_registers.cpp - the Modbus register map: the identity, version, link settings, clock
// and board identifier of the instrument as holding registers, looked up by address.
#include <cstring>
#include "drivers/board/dev_board.h"
#include "fs/vfs.h"
#include "pclink/mdbd/mdbd.h"
#include "storage/setup/setup_model.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

// The program's identifier; register 10 carries the version numbers it holds.
const char mdb_identifier[] = "Ma8162v00r00b17_2009-02-05_11h28m09s";

int put(uint8_t *value, uint32_t v) {
    memcpy(value, &v, 4);
    return MDB_DONE;
}

uint32_t taken(const uint8_t *value) {
    uint32_t v;
    memcpy(&v, value, 4);
    return v;
}

int read_three(uint8_t *value, uint16_t) { return put(value, 3); }
int read_zero(uint8_t *value, uint16_t) { return put(value, 0); }
int read_device_code(uint8_t *value, uint16_t) { return put(value, 0x500u + mdb_self.fabrication_id); }

// The board state mgrd keeps in "/etc/.rcdb_pres": 1 the type-B RCD board, anything else (0,
// the 255 of an unknown board, no file) the base instrument.
int read_model(uint8_t *value, uint16_t) {
    uint8_t b[4] = {};
    int fd = open("/etc/.rcdb_pres", OPEN_READ);
    int n = fd >= 0 ? read(fd, b, 4) : -1;
    if (fd >= 0)
        close(fd);
    uint32_t state = n == 4 ? (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 |
                                  (uint32_t)b[3] << 24
                            : 0;
    return put(value, state == 1 ? model_number_rcdb : model_number_base);
}

// The serial number's low 16 bits as five BCD digits.
int read_serial(uint8_t *value, uint16_t) {
    uint32_t n = mdb_self.serial_number & 0xFFFF, bcd = 0;
    for (int shift = 0; shift < 20; shift += 4, n /= 10)
        bcd |= (n % 10) << shift;
    return put(value, bcd);
}

int read_reserved16(uint8_t *value, uint16_t address) {
    return put(value, address == 5 ? mdb_self.reserved5 : mdb_self.reserved11);
}

int read_reserved32(uint8_t *value, uint16_t address) {
    return put(value, address == 6 ? mdb_self.reserved6 : mdb_self.reserved8);
}

int read_version(uint8_t *value, uint16_t) {
    int v = 0, r = 0, b = 0;
    sscanf(mdb_identifier, "Ma8162v%02dr%02db%02d", &v, &r, &b);
    return put(value, (uint32_t)(b + 256 * v + 4096 * r));
}

int read_link_speed(uint8_t *value, uint16_t) { return put(value, mdb_self.link_speed / 100); }
int refuse(uint8_t *, uint16_t) { return MDB_ILLEGAL_VALUE; }
int read_own_address(uint8_t *value, uint16_t) { return put(value, mdb_self.own_address); }

int read_clock(uint8_t *value, uint16_t) {
    time_t now = time(nullptr);
    return put(value, now == (time_t)-1 ? 0xFFFFFFFFu : (uint32_t)now);
}

int write_clock(uint8_t *value, uint16_t) {
    time_t t = (time_t)taken(value);
    stime(&t);
    return MDB_DONE;
}

int accept(uint8_t *, uint16_t) { return MDB_DONE; }

int read_board_id(uint8_t *value, uint16_t) {
    int fd = open("/dev/board", OPEN_READ);
    if (fd < 0)
        return MDB_DEVICE_FAILURE;
    uint32_t id = 0;
    ioctl(fd, (int)BOARD_GET_ID, &id);
    close(fd);
    return put(value, id & 0x1f);
}

int read_4000(uint8_t *value, uint16_t) { return put(value, 4000); }

#define MDB_REG16(offset, read, write) {offset, read, write, 1, 2, 2}
#define MDB_REG32(offset, type, read, write) {offset, read, write, type, 4, 4}

const mdb_reg_entry identity_block[] = {
    MDB_REG16(0, read_three, nullptr),
    MDB_REG16(1, read_device_code, nullptr),
    MDB_REG16(2, read_model, nullptr),
    MDB_REG32(3, 2, read_serial, nullptr),
    MDB_REG16(5, read_reserved16, nullptr),
    MDB_REG32(6, 2, read_reserved32, nullptr),
    MDB_REG32(8, 2, read_reserved32, nullptr),
    MDB_REG16(10, read_version, nullptr),
    MDB_REG16(11, read_reserved16, nullptr),
    MDB_REG32(12, 4, read_link_speed, nullptr),
    MDB_REG32(14, 4, read_link_speed, refuse),
    MDB_REG16(16, read_own_address, refuse),
    MDB_REG32(17, 4, read_clock, write_clock),
    MDB_REG16(19, read_zero, accept),
    MDB_REG16(20, read_zero, accept),
    MDB_REG16(21, read_board_id, nullptr),
    MDB_REG16(22, read_4000, nullptr),
};

const mdb_reg_entry spare_block[] = {
    {0, read_zero, nullptr, 3, 2, 2}, {1, read_zero, nullptr, 3, 2, 2},
    {2, read_zero, nullptr, 3, 2, 2}, {3, read_zero, nullptr, 3, 2, 2},
    {4, read_zero, nullptr, 3, 2, 2},
};

}  // namespace

const mdb_reg_block mdb_register_map[] = {
    {identity_block, 0x0000, sizeof identity_block / sizeof identity_block[0], 23},
    {spare_block, 0x0200, sizeof spare_block / sizeof spare_block[0], 5},
    {nullptr, 0, 0, 0},
};

const mdb_reg_block *mdb_find_block(uint32_t address, const mdb_reg_block *map) {
    for (const mdb_reg_block *b = map; b->entry_count; b++)
        if (b->base <= address && address < (uint32_t)b->base + b->register_count)
            return b;
    return nullptr;
}

// A binary search by offset; an offset that is the second address of a 32-bit register finds
// that register.
const mdb_reg_entry *mdb_find_entry(uint32_t offset, const mdb_reg_block *block) {
    const mdb_reg_entry *e = block->entries;
    int low = 0, high = block->entry_count - 1, probe = 0;
    while (low <= high) {
        probe = (low + high) / 2;
        if (e[probe].offset == offset)
            return &e[probe];
        if (e[probe].offset < offset)
            low = probe + 1;
        else
            high = probe - 1;
    }
    if (e[probe].offset == offset + 1 && probe > 0 && e[probe - 1].size == 4)
        return &e[probe - 1];
    if (e[probe].offset + 1u == offset && e[probe].size == 4)
        return &e[probe];
    return nullptr;
}

// The map's accessors all take (value, address): types 0-6. Any other type is not called and
// counts as done.
int mdb_call_accessor(mdb_accessor accessor, uint16_t address, uint8_t *value, uint8_t type) {
    if (type > 6)
        return MDB_DONE;
    return accessor(value, address);
}

}  // namespace korvex
