// mdbd_functions.cpp - the functions of the Modbus slave: 3 read holding registers, 6 write
// single register, 16 write multiple registers, and 85, the slave's own (discovery, identify,
// claim, block read, block write). Each rewrites the frame into its reply.
#include "pclink/mdbd/mdbd.h"
#include "storage/setup/setup_model.h"

namespace korvex {

namespace {

// A request asking for more registers per frame than this is refused as an illegal value.
constexpr int MDB_BLOCK_READ_MAX = 124;  // registers of one block-read frame, at most
// Data bytes before the values of a block-read reply: sub-function, byte count, the page (bytes 2
// to 4), the start address (5 and 6) and the register count (7 and 8).
constexpr int MDB_BLOCK_READ_FIXED = 9;  // sub-function ... register count, before the values

// The device code is 0x500 plus the fabrication id, so id 3 gives 0x503; identity puts it in the
// high 16 bits above model_number_family.
uint32_t device_code() { return 0x500u + mdb_self.fabrication_id; }
uint32_t identity() { return device_code() * 65536u + model_number_family; }

// Bytes of data the frame carries.
int data_bytes() { return mdb_cur_frame.data_length / 2; }

// No read accessor means an illegal function. Otherwise the value is rebuilt with buffer[3] as its
// most significant byte and buffer[0] as its least, and it is stored even when the accessor's
// status is a failure.
int read_entry(const mdb_reg_entry *e, uint16_t address, uint32_t *value) {
    if (!e->read)
        return MDB_ILLEGAL_FUNCTION;
    uint8_t buffer[4] = {};
    int status = mdb_call_accessor(e->read, address, buffer, e->type);
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | buffer[i];
    *value = v;
    return status;
}

// Spreads the value least significant byte first, the inverse of read_entry.
int write_entry(const mdb_reg_entry *e, uint16_t address, uint32_t value) {
    uint8_t buffer[4];
    for (int i = 0; i < 4; i++, value >>= 8)
        buffer[i] = (uint8_t)value;
    return mdb_call_accessor(e->write, address, buffer, e->type);
}

// Writes the values that start at data byte `at`, entry after entry from `e`, `byte_count`
// bytes in all (function 16 and the block write). A value that would run past the byte count
// is refused rather than read from beyond it.
int write_values(const mdb_reg_block *block, const mdb_reg_entry *e, uint32_t start, int at,
                 int byte_count) {
    const mdb_reg_entry *last = block->entries + block->entry_count - 1;
    int bytes = 0, status = MDB_DONE;
    while (byte_count - bytes > 0 && status == MDB_DONE) {
        // Illegal address once the next register lies past the block's last entry or the entries
        // run out.
        if (start + (uint32_t)bytes / 2 > (uint32_t)block->base + last->offset || e > last)
            return MDB_ILLEGAL_ADDRESS;
        // An entry needs its whole size: with byte_count 6 and two 4-byte entries, the second
        // (bytes 4 to 7) is refused.
        if (bytes + e->size > byte_count)
            return MDB_ILLEGAL_VALUE;
        // Read from data byte at+bytes; function 16's values start at byte 5, after start,
        // quantity and byte count.
        uint32_t value = mdb_data_value(at + bytes, e->size);
        if (!e->write)
            return MDB_ILLEGAL_ADDRESS;
        // Each value goes to its entry's own address, base + offset, in table order.
        status = write_entry(e, (uint16_t)(block->base + e->offset), value);
        bytes += e->size;
        e++;
    }
    return status;
}

// The block, and the entry of `start`, for `quantity` registers from `start`.
int find_range(uint32_t start, uint32_t quantity, const mdb_reg_block **block,
               const mdb_reg_entry **entry) {
    *block = mdb_find_block(start, mdb_register_map);
    // No block holds the start address.
    if (!*block)
        return MDB_ILLEGAL_ADDRESS;
    // The whole range must fit in the block: a start of 10 in a block at base 8 with 4 registers
    // allows a quantity of at most 2.
    if (start - (*block)->base + quantity > (*block)->register_count)
        return MDB_ILLEGAL_ADDRESS;
    *entry = mdb_find_entry(start - (*block)->base, *block);
    // A start with no entry for its offset is refused.
    return *entry ? MDB_DONE : MDB_ILLEGAL_ADDRESS;
}

bool identity_matches(int at) {
    // Both the identity in the 4 bytes at `at` and the serial in the 4 bytes after it must match
    // this slave.
    return mdb_data_value(at, 4) == identity() && mdb_data_value(at + 4, 4) == mdb_self.serial_number;
}

// (identity, serial) compared with a bound: identity first, the serial on equal identities.
int compare_with(uint32_t id, uint32_t serial) {
    // Orders the pairs lexicographically, so slaves sharing an identity are told apart by their
    // serials.
    if (identity() != id)
        return identity() < id ? -1 : 1;
    if (mdb_self.serial_number != serial)
        return mdb_self.serial_number < serial ? -1 : 1;
    return 0;
}

int discovery(int byte_count) {
    if (byte_count != 20)
        return MDB_ILLEGAL_VALUE;
    // Answers only if this slave's pair lies within the inclusive bounds in bytes 2 to 9 (lower)
    // and 10 to 17 (upper); outside them it stays silent.
    if (compare_with(mdb_data_value(2, 4), mdb_data_value(6, 4)) < 0 ||
        compare_with(mdb_data_value(10, 4), mdb_data_value(14, 4)) > 0)
        return MDB_NO_REPLY;
    // The session code is in bytes 18 to 21.
    if (mdb_data_value(18, 4) == mdb_self.session_code)
        return MDB_NO_REPLY;  // already claimed with this code
    // Byte count 8, then the identity and serial, replace the bounds; 20 characters cover
    // sub-function, count and those 8 bytes.
    mdb_data_put(1, 1, 8);
    mdb_data_put(2, 4, identity());
    mdb_data_put(6, 4, mdb_self.serial_number);
    mdb_cur_frame.data_length = 20;
    return MDB_DONE;
}

int identify(int byte_count) {
    if (byte_count != 9)
        return MDB_ILLEGAL_VALUE;
    if (!identity_matches(2))
        return MDB_NO_REPLY;
    // The address in data byte 10 replaces the frame's address, so the reply carries it.
    uint8_t address = (uint8_t)mdb_data_value(10, 1);
    mdb_hex_encode(&address, 1, mdb_cur_frame.text + 1);
    mdb_data_put(1, 1, 8);
    // 20 characters: sub-function, count 8, and the identity and serial still there from the
    // request.
    mdb_cur_frame.data_length = 20;
    return MDB_DONE;
}

int claim(int byte_count) {
    if (byte_count != 12)
        return MDB_ILLEGAL_VALUE;
    if (!identity_matches(2))
        return MDB_NO_REPLY;
    // Discovery and block write compare against this code.
    mdb_self.session_code = mdb_data_value(10, 4);
    // 28 characters keep all 14 data bytes of the request as the reply.
    mdb_cur_frame.data_length = 28;
    return MDB_DONE;
}

// Registers read into one block-read frame from `address` (at most `per`, never half of a
// 32-bit register); their count in *done.
int block_read_frame(uint32_t address, uint32_t left, uint32_t per, uint32_t *done) {
    const mdb_reg_block *block;
    const mdb_reg_entry *e;
    int status = find_range(address, left, &block, &e);
    *done = 0;
    if (status != MDB_DONE)
        return status;
    const mdb_reg_entry *last = block->entries + block->entry_count - 1;
    int bytes = 0;
    // Values are put from data byte 9 on; n is how many bytes this entry adds.
    while (*done < per && status == MDB_DONE) {
        if (address + *done + 1 > (uint32_t)block->base + block->register_count || e > last)
            return MDB_ILLEGAL_ADDRESS;
        uint32_t value = 0;
        status = read_entry(e, (uint16_t)(block->base + e->offset), &value);
        if (status != MDB_DONE)
            return status;
        // A request for a single register at a 4-byte entry puts only 2 bytes, the low half of its
        // value.
        int n = per < (uint32_t)e->size / 2 ? (int)per * 2 : e->size;
        // With 16-, 16- and 32-bit entries and per 3, two registers fit, one is left, and the
        // 32-bit entry starts the next frame with done 2.
        if (per - *done < (uint32_t)e->size / 2)
            break;  // a 32-bit register never straddles two frames
        mdb_data_put(MDB_BLOCK_READ_FIXED + bytes, n, value);
        bytes += n;
        *done += (uint32_t)n / 2;
        e++;
    }
    // Header: sub-function 7, byte count 7 plus the values, the start at byte 5 and the register
    // count at byte 7; the page bytes stay as received, already checked to be 0.
    mdb_data_put(0, 1, 7);
    mdb_data_put(1, 1, (uint32_t)(7 + bytes));
    mdb_data_put(5, 2, address);
    mdb_data_put(7, 2, *done);
    // Counts the sub-function and byte-count bytes plus the 7 + bytes that the byte count covers,
    // two characters each.
    mdb_cur_frame.data_length = (uint16_t)(2 * (7 + bytes) + 4);
    return MDB_DONE;
}

int block_read(int byte_count) {
    if (byte_count != 8)
        return MDB_ILLEGAL_VALUE;
    // Request bytes: page high at 2, page at 3 and 4, start at 5 and 6, the register count at 7
    // and 8, registers per frame at 9.
    uint32_t page_high = mdb_data_value(2, 1), page = mdb_data_value(3, 2);
    uint32_t address = mdb_data_value(5, 2), left = mdb_data_value(7, 2);
    uint32_t maximum = mdb_data_value(9, 1);
    // Only page 0 is served.
    if (maximum > MDB_BLOCK_READ_MAX || page_high != 0 || page != 0)
        return MDB_ILLEGAL_VALUE;
    uint32_t per = left < maximum ? left : maximum;
    // Every frame but the last is finished and written here; the last goes back to mdbd_main for
    // its LRC and write. With left 200 and maximum 100, the first 100 registers are written here
    // and the rest are returned.
    while (per != 0) {
        uint32_t done = 0;
        int status = block_read_frame(address, left, per, &done);
        if (status != MDB_DONE)
            return status;
        address += done;
        // A frame that took no registers could never finish the read, so it is refused.
        if (done == 0 || per - done > maximum)
            return MDB_ILLEGAL_VALUE;
        left -= done;
        if (left == 0)
            return MDB_DONE;
        per = left < maximum ? left : maximum;
        mdb_append_lrc();
        if (mdb_write_frame() != MDB_DONE)
            return MDB_DEVICE_FAILURE;
    }
    return MDB_DONE;  // nothing to read: the request goes back as it came
}

int block_write(int byte_count) {
    // Sub-function, count, session code (2 to 5), start (6 and 7), quantity (8 and 9) and the
    // value byte count (10) must all be present.
    if (data_bytes() < 2 + MDB_BLOCK_READ_FIXED)
        return MDB_ILLEGAL_VALUE;
    if (mdb_data_value(2, 4) != mdb_self.session_code)
        return MDB_NO_REPLY;
    uint32_t start = mdb_data_value(6, 2), quantity = mdb_data_value(8, 2);
    uint32_t value_bytes = mdb_data_value(10, 1);
    // Two value bytes per register, matching byte_count less its 9 fixed bytes: quantity 3 needs 6
    // value bytes and a byte_count of 15.
    if (value_bytes != 2 * quantity || 2 * quantity != (uint32_t)(byte_count - 9))
        return MDB_ILLEGAL_VALUE;
    if (data_bytes() < 2 + byte_count)
        return MDB_ILLEGAL_VALUE;  // the values claimed are not all in the frame
    const mdb_reg_block *block;
    const mdb_reg_entry *e;
    int status = find_range(start, quantity, &block, &e);
    if (status != MDB_DONE)
        return status;
    // Values start at data byte 11; the reply is the request as it came.
    return write_values(block, e, start, 11, (int)value_bytes);
}

}  // namespace

int mdb_read_registers() {
    // 8 hex characters: start and quantity, two bytes each.
    if (mdb_cur_frame.data_length != 8)
        return MDB_ILLEGAL_VALUE;
    uint32_t start = mdb_data_value(0, 2), quantity = mdb_data_value(2, 2);
    const mdb_reg_block *block;
    const mdb_reg_entry *e;
    int status = find_range(start, quantity, &block, &e);
    if (status != MDB_DONE)
        return status;
    const mdb_reg_entry *last = block->entries + block->entry_count - 1;
    uint32_t registers = 0;
    int bytes = 0;
    // The reply overwrites the request from data byte 1 on; start and quantity are already held in
    // locals.
    while (registers < quantity && status == MDB_DONE) {
        if (start + registers + 1 > (uint32_t)block->base + block->register_count || e > last)
            return MDB_ILLEGAL_ADDRESS;
        uint32_t value = 0;
        status = read_entry(e, (uint16_t)(block->base + e->offset), &value);
        int n = quantity < (uint32_t)e->size / 2 ? (int)quantity * 2 : e->size;
        mdb_data_put(1 + bytes, n, value);
        bytes += n;
        registers += (uint32_t)n / 2;
        e++;
    }
    // The byte count comes first, so three 16-bit registers give 6 bytes and 14 data characters.
    mdb_data_put(0, 1, (uint32_t)bytes);
    mdb_cur_frame.data_length = (uint16_t)(2 * bytes + 2);
    return status;
}

int mdb_write_register() {
    if (mdb_cur_frame.data_length != 8)
        return MDB_ILLEGAL_VALUE;
    // Function 6 writes one 16-bit value; the reply is the request left as it is.
    uint32_t address = mdb_data_value(0, 2), value = mdb_data_value(2, 2);
    const mdb_reg_block *block = mdb_find_block(address, mdb_register_map);
    if (!block)
        return MDB_ILLEGAL_ADDRESS;
    const mdb_reg_entry *e = mdb_find_entry(address - block->base, block);
    if (!e)
        return MDB_ILLEGAL_ADDRESS;
    // A register with no write accessor refuses function 6 as an illegal function.
    if (!e->write)
        return MDB_ILLEGAL_FUNCTION;
    return write_entry(e, (uint16_t)(block->base + e->offset), value);  // reply: the request
}

int mdb_write_registers() {
    // Start, quantity and byte count take five bytes.
    if (data_bytes() < 5)
        return MDB_ILLEGAL_VALUE;
    uint32_t start = mdb_data_value(0, 2), quantity = mdb_data_value(2, 2);
    int byte_count = (int)mdb_data_value(4, 1);
    // byte_count is the request's own claim, checked here against what arrived.
    if (data_bytes() < 5 + byte_count)
        return MDB_ILLEGAL_VALUE;  // the values claimed are not all in the frame
    const mdb_reg_block *block;
    const mdb_reg_entry *e;
    int status = find_range(start, quantity, &block, &e);
    if (status != MDB_DONE)
        return status;
    status = write_values(block, e, start, 5, byte_count);
    // The reply keeps only start and quantity, 8 characters.
    mdb_cur_frame.data_length = 8;
    return status;
}

int mdb_user_function() {
    if (data_bytes() < 2)
        return MDB_ILLEGAL_VALUE;
    // The sub-function is at data byte 0 and its byte count at byte 1.
    int sub = (int)mdb_data_value(0, 1), byte_count = (int)mdb_data_value(1, 1);
    // every field a sub-function reads must be in the frame
    if (sub != 8 && data_bytes() < 2 + byte_count)
        return MDB_ILLEGAL_VALUE;
    switch (sub) {
    case 1: return discovery(byte_count);
    // Sub-function 3 of the right length is accepted but never answered.
    case 3: return byte_count == 16 ? MDB_NO_REPLY : MDB_ILLEGAL_VALUE;
    case 4: return identify(byte_count);
    case 5: return claim(byte_count);
    case 7: return block_read(byte_count);
    case 8: return block_write(byte_count);
    default: return MDB_ILLEGAL_FUNCTION;
    }
}

int mdb_execute() {
    uint8_t function = 0;
    // The function code is at characters 3 and 4.
    mdb_hex_decode(mdb_cur_frame.text + 3, 1, &function);
    switch (function) {
    case 3: return mdb_read_registers();
    case 6: return mdb_write_register();
    case 16: return mdb_write_registers();
    case 85: return mdb_user_function();
    default: return MDB_ILLEGAL_FUNCTION;
    }
}

}  // namespace korvex
