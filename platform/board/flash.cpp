// flash.cpp - the two NOR flash chips: 32 MiB each of 16-bit words in 128 KiB sectors, AMD
// command set, at 0x10000000 (flash0.bin) and 0x30000000 (flash1.bin).
//
// Each state file holds its chip's bytes inverted (storage.h), so a sparse new file is an
// erased chip. The file is mapped read-only as the processor's view (hal_flash_read); the
// model writes through the file descriptor, and the shared page cache shows the change in the
// mapping at once and keeps it if the process is killed.
//
// Command cycles are 16-bit writes; the chip looks at the low byte and, for the unlock cycles,
// at the low 11 bits of the word address (0x555, 0x2AA), as the real part does, so they work at
// any partition base. Sequences: reset F0; unlock AA@555 55@2AA, then 20@555 (enter unlock
// bypass), F0@555 (reset), A0@555 (program one word: the next write), 80@555 AA@555 55@2AA then
// 30@sector (sector erase) or 10@555 (chip erase); in unlock bypass: A0 then the data word,
// 90 then 00 to leave. F0 outside a busy operation ends any sequence begun (the bypass stays).
// Anything else is reported as a bad access: a driver that sends it is wrong.
//
// A program or erase runs until its time is up (storage.h); reads of the chip then return the
// status word instead of data: DQ7 the complement of the programmed bit 7 (0 for an erase), DQ6
// toggling on every read, DQ5 set once a program has failed, DQ3 set during an erase, DQ2
// toggling on every read during an erase. Programming can only clear bits: a word that needs a
// 0 turned into 1 keeps toggling with DQ5 set after FLASH_PROGRAM_LIMIT_NS, until a reset. The
// word or sector is written to the file when its operation ends (at the first access after
// that time, or by the model's timer), so an image killed earlier leaves it unchanged.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include "board_internal.h"
#include "bus.h"
#include "hal_flash.h"
#include "storage.h"

namespace {

// Where the processor's view of each chip is mapped: the chips' bus addresses, except in the
// sanitizer build, whose shadow lies over 0x20000000-0x3fffffff and which expects nothing of
// the program's in the shadow's own range: there both windows lie in its low memory, the
// second one right after the first.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t WINDOW_BASE[FLASH_CHIPS] = {0x10000000, 0x10000000 + FLASH_CHIP_SIZE};
#else
constexpr uint32_t WINDOW_BASE[FLASH_CHIPS] = {FLASH_CHIP_BASE[0], FLASH_CHIP_BASE[1]};
#endif

const char *const CHIP_FILE[FLASH_CHIPS] = {STATE_FLASH0, STATE_FLASH1};

enum class flash_step {
    read,            // read mode (in or out of unlock bypass)
    unlock1,         // AA@555 seen
    unlock2,         // 55@2AA seen
    program,         // A0@555 seen: the next write is the data
    erase_setup,     // 80@555 seen
    erase_unlock1,   // then AA@555
    erase_unlock2,   // then 55@2AA: 30 or 10 follows
    bypass_program,  // A0 in unlock bypass: the next write is the data
    bypass_exit,     // 90 in unlock bypass: 00 follows
};

enum class flash_op { none, program, sector_erase, chip_erase };

struct flash_chip {
    int fd;              // the state file, -1 before the attach
    const uint8_t *window;  // read-only mapping: stored (inverted) bytes
    flash_step step;
    bool bypass;
    // the embedded operation (none: read mode)
    flash_op op;
    uint32_t op_off;     // byte offset of the programmed word or of the first erased byte
    uint32_t op_len;     // bytes erased
    uint16_t op_data;    // the word being programmed
    bool op_failed;      // DQ5: the word could not take its value; busy until a reset
    uint64_t done_ns;    // the operation ends (a failing program: reports DQ5) at this time
    uint8_t toggle;      // DQ6 and DQ2 of the next status read
    model_timer timer;
};

flash_chip s_chip[FLASH_CHIPS] = {{-1, nullptr, flash_step::read, false, flash_op::none, 0, 0,
                                   0, false, 0, 0, {}},
                                  {-1, nullptr, flash_step::read, false, flash_op::none, 0, 0,
                                   0, false, 0, 0, {}}};

constexpr uint8_t DQ7 = 0x80, DQ6 = 0x40, DQ5 = 0x20, DQ3 = 0x08, DQ2 = 0x04;

uint16_t stored_word(const flash_chip &c, uint32_t off) {
    uint16_t w;
    memcpy(&w, c.window + off, 2);
    return (uint16_t)~w;
}

void store_word(flash_chip &c, uint32_t off, uint16_t value) {
    uint16_t inv = (uint16_t)~value;
    if (pwrite(c.fd, &inv, 2, (off_t)off) != 2)
        fprintf(stderr, "flash: cannot write %s: %s\n", CHIP_FILE[&c - s_chip], strerror(errno));
}

// Erased bytes are stored as zeros: a hole in the file, or zeros written where the file system
// cannot punch one.
void store_erased(flash_chip &c, uint32_t off, uint32_t len) {
    if (fallocate(c.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, (off_t)off, (off_t)len) == 0)
        return;
    static const uint8_t zeros[64 * 1024] = {};
    for (uint32_t at = off; at < off + len; at += sizeof zeros)
        if (pwrite(c.fd, zeros, sizeof zeros, (off_t)at) != (ssize_t)sizeof zeros) {
            fprintf(stderr, "flash: cannot erase in %s: %s\n", CHIP_FILE[&c - s_chip],
                    strerror(errno));
            return;
        }
}

// Ends the running operation when its time has come: the word or sector reaches the file.
void flash_settle(flash_chip &c) {
    if (c.op == flash_op::none || c.op_failed || cpu_now_ns() < c.done_ns)
        return;
    if (c.op == flash_op::program) {
        uint16_t old = stored_word(c, c.op_off);
        store_word(c, c.op_off, old & c.op_data);
        if ((old & c.op_data) != c.op_data) {
            c.op_failed = true;  // toggles on with DQ5 until a reset
            return;
        }
    } else {
        store_erased(c, c.op_off, c.op_len);
    }
    c.op = flash_op::none;
    c.step = flash_step::read;
}

void flash_timer0() { flash_settle(s_chip[0]); }
void flash_timer1() { flash_settle(s_chip[1]); }

void flash_begin(flash_chip &c, flash_op op, uint32_t off, uint32_t len, uint16_t data) {
    c.op = op;
    c.op_off = off;
    c.op_len = len;
    c.op_data = data;
    c.op_failed = false;
    c.toggle = 0;
    uint64_t busy = op == flash_op::chip_erase     ? FLASH_CHIP_ERASE_NS
                    : op == flash_op::sector_erase ? FLASH_SECTOR_ERASE_NS
                    : (stored_word(c, off) & data) == data ? FLASH_PROGRAM_NS
                                                           : FLASH_PROGRAM_LIMIT_NS;
    c.done_ns = cpu_now_ns() + busy;
    model_timer_at(&c.timer, c.done_ns);
}

uint8_t status_byte(flash_chip &c) {
    uint8_t s = c.toggle & DQ6;
    if (c.op == flash_op::program) {
        s |= (uint8_t)(~c.op_data & DQ7);
    } else {
        s |= DQ3 | (c.toggle & DQ2);
    }
    if (c.op_failed)
        s |= DQ5;
    c.toggle ^= DQ6 | DQ2;
    return s;
}

uint32_t flash_read(int chip, uint32_t off, int width) {
    flash_chip &c = s_chip[chip];
    if (off + (uint32_t)width > FLASH_CHIP_SIZE) {
        bus_bad_access("flash", "read past the chip's end", off, width);
        return 0;
    }
    flash_settle(c);
    if (c.op != flash_op::none) {
        uint32_t s = status_byte(c);
        return s | s << 8 | s << 16 | s << 24;
    }
    uint32_t v = 0;
    memcpy(&v, c.window + off, (size_t)width);
    return ~v & (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
}

bool at_word(uint32_t off, uint32_t word) { return (off / 2 & 0x7FF) == word; }

// One command-cycle write; false when it fits no sequence.
bool flash_command(flash_chip &c, uint32_t off, uint16_t value) {
    uint8_t cmd = (uint8_t)value;
    bool at555 = at_word(off, 0x555), at2aa = at_word(off, 0x2AA);
    switch (c.step) {
    case flash_step::program:
    case flash_step::bypass_program:
        flash_begin(c, flash_op::program, off, 2, value);
        return true;
    case flash_step::bypass_exit:
        if (cmd != 0x00)
            return false;
        c.bypass = false;
        c.step = flash_step::read;
        return true;
    default:
        break;
    }
    if (cmd == 0xF0) {  // reset: ends any sequence begun
        c.step = flash_step::read;
        return true;
    }
    switch (c.step) {
    case flash_step::read:
        if (c.bypass && (cmd == 0xA0 || cmd == 0x90)) {
            c.step = cmd == 0xA0 ? flash_step::bypass_program : flash_step::bypass_exit;
            return true;
        }
        if (c.bypass || cmd != 0xAA || !at555)
            return false;
        c.step = flash_step::unlock1;
        return true;
    case flash_step::unlock1:
    case flash_step::erase_unlock1:
        if (cmd != 0x55 || !at2aa)
            return false;
        c.step = c.step == flash_step::unlock1 ? flash_step::unlock2 : flash_step::erase_unlock2;
        return true;
    case flash_step::unlock2:
        if (!at555)
            return false;
        if (cmd == 0x20) {
            c.bypass = true;
            c.step = flash_step::read;
        } else if (cmd == 0xA0 || cmd == 0x80) {
            c.step = cmd == 0xA0 ? flash_step::program : flash_step::erase_setup;
        } else {
            return false;
        }
        return true;
    case flash_step::erase_setup:
        if (cmd != 0xAA || !at555)
            return false;
        c.step = flash_step::erase_unlock1;
        return true;
    case flash_step::erase_unlock2:
        if (cmd == 0x30) {
            uint32_t sector = off / FLASH_SECTOR_SIZE * FLASH_SECTOR_SIZE;
            flash_begin(c, flash_op::sector_erase, sector, FLASH_SECTOR_SIZE, 0xFFFF);
            return true;
        }
        if (cmd == 0x10 && at555) {
            flash_begin(c, flash_op::chip_erase, 0, FLASH_CHIP_SIZE, 0xFFFF);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void flash_write(int chip, uint32_t off, uint32_t value, int width) {
    flash_chip &c = s_chip[chip];
    if (width != 2 || (off & 1)) {
        bus_bad_access("flash", "command cycles are aligned 16-bit writes", off, width);
        return;
    }
    flash_settle(c);
    if (c.op != flash_op::none) {
        if (c.op_failed && (value & 0xFF) == 0xF0) {  // the reset that ends a failed program
            c.op = flash_op::none;
            c.step = flash_step::read;
            return;
        }
        bus_bad_access("flash", "write while the chip is busy", off, width);
        return;
    }
    if (!flash_command(c, off, (uint16_t)value)) {
        c.step = flash_step::read;
        bus_bad_access("flash", "write that fits no command sequence", off, width);
    }
}

uint32_t flash0_read(uint32_t off, int width) { return flash_read(0, off, width); }
uint32_t flash1_read(uint32_t off, int width) { return flash_read(1, off, width); }
void flash0_write(uint32_t off, uint32_t v, int width) { flash_write(0, off, v, width); }
void flash1_write(uint32_t off, uint32_t v, int width) { flash_write(1, off, v, width); }

const bus_model s_models[FLASH_CHIPS] = {
    {"flash0", FLASH_CHIP_BASE[0], FLASH_CHIP_SIZE, flash0_read, flash0_write},
    {"flash1", FLASH_CHIP_BASE[1], FLASH_CHIP_SIZE, flash1_read, flash1_write},
};

void flash_detach(flash_chip &c) {
    if (c.window)
        munmap(const_cast<uint8_t *>(c.window), FLASH_CHIP_SIZE);
    if (c.fd >= 0)
        close(c.fd);
    c.window = nullptr;
    c.fd = -1;
}

int flash_open(int chip) {
    flash_chip &c = s_chip[chip];
    flash_detach(c);
    c.fd = state_open(CHIP_FILE[chip], FLASH_CHIP_SIZE, 0, nullptr);
    if (c.fd < 0)
        return -1;
    void *at = (void *)(uintptr_t)WINDOW_BASE[chip];
    void *p = mmap(at, FLASH_CHIP_SIZE, PROT_READ, MAP_SHARED | MAP_FIXED_NOREPLACE, c.fd, 0);
    if (p == MAP_FAILED || p != at) {
        fprintf(stderr, "flash: cannot map %s at 0x%08x: %s\n", CHIP_FILE[chip],
                (unsigned)WINDOW_BASE[chip], p == MAP_FAILED ? strerror(errno) : "taken");
        if (p != MAP_FAILED)
            munmap(p, FLASH_CHIP_SIZE);
        return -1;
    }
    c.window = (const uint8_t *)p;
    c.step = flash_step::read;
    c.bypass = false;
    c.op = flash_op::none;
    model_timer_init(&c.timer, chip == 0 ? flash_timer0 : flash_timer1);
    return bus_attach(&s_models[chip]);
}

}  // namespace

int flash_attach() {
    for (int chip = 0; chip < FLASH_CHIPS; chip++)
        if (flash_open(chip) < 0)
            return -1;
    return 0;
}

void hal_flash_read(void *dst, uint32_t addr, uint32_t count) {
    for (int chip = 0; chip < FLASH_CHIPS; chip++) {
        uint32_t off = addr - FLASH_CHIP_BASE[chip];
        if (off >= FLASH_CHIP_SIZE || count > FLASH_CHIP_SIZE - off || !s_chip[chip].window)
            continue;
        const uint8_t *src = s_chip[chip].window + off;
        uint8_t *out = (uint8_t *)dst;
        for (uint32_t i = 0; i < count; i++)
            out[i] = (uint8_t)~src[i];
        return;
    }
    bus_bad_access("flash", "memory read outside the chips", addr, (int)count);
}

bool flash_is_idle(int chip) {
    flash_chip &c = s_chip[chip];
    flash_settle(c);
    return c.op == flash_op::none && c.step == flash_step::read && !c.bypass;
}

void flash_peek(int chip, uint32_t offset, void *buf, size_t count) {
    hal_flash_read(buf, FLASH_CHIP_BASE[chip] + offset, (uint32_t)count);
}
