// dev_sd.cpp - the sd device: the link over mci, the bank, the window transfers, seek and the
// control requests.
//
// Before a successful link a descriptor has no card: transfers and the card's requests fail.
// The link probes the card through the lower (mci) entry and chooses the bank from the bank
// record, writing a fresh record (bank 0) when the card has none and rewriting a base that is
// neither bank. The bank base is one value for the device: SD_TOGGLE_BANK changes it for every
// descriptor, and it returns to the stored bank only at the next link.
//
// A transfer moves at most 61 440 bytes from the position, cut at the window's end (0 there,
// the position unchanged); a failed one returns -1 and leaves the position. Seeks: whence 0 and
// 1 wrap a target past the window's end into the window (a target below 0 is refused and keeps
// the position; the end itself is kept), whence 2 goes to the window's end. Everything runs
// under the device mutex.
#include <cstring>
#include "drivers/sd/dev_sd.h"
#include "kernel/sync.h"

namespace korvex {

static const char BANK_MARK[8] = {'b', 'a', 'n', 'k', 's', 'd', '0', '\0'};

static cyg_mutex_t s_mutex;
static uint32_t s_bank;  // card byte of the current bank

// The entry of a linked descriptor (its driver word names the card), else null.
static open_file *linked(int16_t e) {
    open_file *f = vfs_entry(e);
    return f && f->driver_word == (uintptr_t)&sd_card_record ? f : nullptr;
}

// Holds the device mutex for a scope.
struct sd_lock {
    bool held;
    sd_lock() : held(kernel_mutex_lock(&s_mutex) == 0) {}
    ~sd_lock() {
        if (held)
            kernel_mutex_unlock(&s_mutex);
    }
};

static int store_u32(intptr_t *args, uint32_t value) {
    if (!args || !args[0])
        return -1;
    *(uint32_t *)args[0] = value;
    return 0;
}

// The bank from the bank record: 0, or -1 when the record cannot be read or written.
static int choose_bank(int16_t host) {
    sd_bank_record rec;
    if (sd_block_read(host, SD_BANK_RECORD, rec.mark, sizeof rec.mark) != 0)
        return -1;
    if (memcmp(rec.mark, BANK_MARK, sizeof BANK_MARK) != 0) {
        s_bank = 0;
        memcpy(rec.mark, BANK_MARK, sizeof BANK_MARK);
        rec.base = 0;
        return sd_block_write(host, SD_BANK_RECORD, &rec, sizeof rec) == 0 ? 0 : -1;
    }
    if (sd_block_read(host, SD_BANK_RECORD + 8, &rec.base, sizeof rec.base) != 0)
        return -1;
    if (rec.base == 0 || rec.base == SD_BANK1) {
        s_bank = rec.base;
        return 0;
    }
    s_bank = 0;
    uint32_t zero = 0;
    return sd_block_write(host, SD_BANK_RECORD + 8, &zero, sizeof zero) == 0 ? 0 : -1;
}

static int sd_link(int16_t e) {
    open_file *f = vfs_entry(e);
    if (!f || f->driver_word == (uintptr_t)&sd_card_record || f->lower_read < 0)
        return -1;
    sd_lock lock;
    if (!lock.held)
        return -1;
    f->driver_word = (uintptr_t)&sd_card_record;
    if (sd_probe(f->lower_read) < 0 || choose_bank(f->lower_read) < 0) {
        f->driver_word = 0;
        return -1;
    }
    return 0;
}

// The load comes once, at the start-up, when no transfer can be in flight: a new power-on
// makes the device mutex anew and starts with no bank read.
static int sd_load(int) {
    kernel_mutex_init(&s_mutex, nullptr);
    s_bank = 0;
    return 0;
}

static int sd_open(int16_t e, uint32_t) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    f->position = 0;
    return 0;
}

static int sd_close(int16_t) { return 0; }

// The count of a window transfer of `count` at `position`.
static uint32_t window_count(uint32_t position, int32_t count) {
    if (count <= 0 || position >= SD_WINDOW)
        return 0;
    uint32_t n = count < SD_TRANSFER_MAX ? (uint32_t)count : (uint32_t)SD_TRANSFER_MAX;
    return n < SD_WINDOW - position ? n : SD_WINDOW - position;
}

static int32_t sd_transfer(int16_t e, void *buf, int32_t count, bool read) {
    open_file *f = linked(e);
    if (!f || !buf)
        return -1;
    sd_lock lock;
    if (!lock.held)
        return -1;
    uint32_t n = window_count(f->position, count);
    if (n == 0)
        return 0;
    uint32_t at = s_bank + f->position;
    int r = read ? sd_block_read(f->lower_read, at, buf, n)
                 : sd_block_write(f->lower_read, at, buf, n);
    if (r != 0)
        return -1;
    f->position += n;
    return (int32_t)n;
}

static int32_t sd_read(int16_t e, void *buf, int32_t count) {
    return sd_transfer(e, buf, count, true);
}

static int32_t sd_write(int16_t e, const void *data, int32_t count) {
    return sd_transfer(e, const_cast<void *>(data), count, false);  // a write only reads it
}

static int32_t sd_seek(int16_t e, int32_t offset, int whence) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    sd_lock lock;
    int64_t target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = (int64_t)f->position + offset; break;
    case 2: f->position = SD_WINDOW; return (int32_t)SD_WINDOW;
    default: return (int32_t)f->position;
    }
    if (target < 0)
        return -1;
    f->position = (uint32_t)(target > SD_WINDOW ? target % SD_WINDOW : target);
    return (int32_t)f->position;
}

static int set_flag(open_file *f, intptr_t *args) {
    const uint8_t *value = args ? (const uint8_t *)args[0] : nullptr;
    if (!value || *value > 1)
        return -1;
    uint8_t bytes[2] = {*value, 0};
    return sd_block_write(f->lower_read, SD_FLAG, bytes, sizeof bytes) == 0 ? 0 : -1;
}

static int get_flag(open_file *f, intptr_t *args) {
    uint8_t *out = args ? (uint8_t *)args[0] : nullptr;
    uint8_t bytes[2];
    if (!out || sd_block_read(f->lower_read, SD_FLAG, bytes, sizeof bytes) != 0)
        return -1;
    uint16_t flag = (uint16_t)(bytes[0] | bytes[1] << 8);
    if (flag > 1)
        return -1;
    *out = (uint8_t)flag;
    return 0;
}

// The requests that need the card and the device mutex.
static int card_request(open_file *f, uint32_t request, intptr_t *args) {
    sd_lock lock;
    if (!lock.held)
        return -1;
    switch (request) {
    case SD_STORE_BANK:
        return sd_block_write(f->lower_read, SD_BANK_RECORD + 8, &s_bank, sizeof s_bank) == 0
                   ? 0 : -1;
    case SD_SET_FLAG: return set_flag(f, args);
    case SD_GET_FLAG: return get_flag(f, args);
    default: return -1;
    }
}

static int sd_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    if (request == DEV_LINK)
        return sd_link(e);
    if (request == DEV_UNLINK) {
        if (open_file *f = vfs_entry(e))
            f->driver_word = 0;
        return 0;
    }
    open_file *f = linked(e);
    if (request == SD_TOGGLE_BANK) {
        sd_lock lock;
        s_bank = s_bank == 0 ? SD_BANK1 : 0;
        return 0;
    }
    if (!f)
        return -1;
    switch (request) {
    case SD_GET_SIZE: return store_u32(args, sd_card_record.capacity_bytes);
    case SD_GET_BLOCKS: return store_u32(args, sd_card_record.capacity_blocks);
    case SD_GET_TYPE: return store_u32(args, (uint32_t)sd_card_record.type);
    case SD_STORE_BANK:
    case SD_SET_FLAG:
    case SD_GET_FLAG: return card_request(f, request, args);
    default: return -1;
    }
}

constexpr device_desc dev_sd_desc = [] {
    device_desc d{};
    d.name = "sd\0";
    d.kind = NODE_BLOCK;
    d.load = sd_load;
    d.open = sd_open;
    d.close = sd_close;
    d.read = sd_read;
    d.write = sd_write;
    d.seek = sd_seek;
    d.ioctl = sd_ioctl;
    return d;
}();

}  // namespace korvex
