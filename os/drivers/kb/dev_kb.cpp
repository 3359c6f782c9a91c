// dev_kb.cpp - kb0: the keypad logic on the external bus, IRQ2 and the debounce scan.
//
// The keypad logic latches the keys and the switch on a pulse of PB31; the byte at 0x70000000
// is then the pressed key, the byte at 0x70000002 the switch position. It raises IRQ2 (vector
// 31) when its state changes. The interrupt masks the vector and starts the scan alarm; the
// scan samples every 10 ticks until the reading has been stable for the debounce count, queues
// what changed and unmasks the vector again. So nothing runs while nothing changes, and a
// bouncing contact raises no further interrupts while it is being debounced.
//
// The ring's write side runs in the scan alarm and in KB_INJECT, its read side in the reading
// task; each index is a single word written by one side. The last reported state, the
// previous sample and the countdown belong to the interrupt, its deferred routine and the
// scan, which never overlap (the vector stays masked while scanning). A byte the hardware
// reports outside the tables (a key above 20, a position above 18) gives the byte 0.
#include "drivers/kb/dev_kb.h"
#include "bus.h"

namespace korvex {

const char kb_key_letters[21] = {0,   'a', 'b', 'e', 'c', 'f', 'd', 'g', 'h', 'i', 'j',
                                 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't'};
const char kb_switch_chars[19] = {0,   '0', '1', '2', '3', '4', '5', '6', '7', '8',
                                  '9', '/', '*', '-', '+', '.', '<', '>', '@'};

constexpr uint32_t KB_KEY = 0x70000000, KB_SWITCH = 0x70000002;
constexpr uint32_t PIOA = 0xFFFFF400, PIOB = 0xFFFFF600, PIOC = 0xFFFFF800;
constexpr uint32_t PIO_PER = 0x00, PIO_PDR = 0x04, PIO_OER = 0x10, PIO_ODR = 0x14,
                   PIO_SODR = 0x30, PIO_CODR = 0x34, PIO_BSR = 0x74;
constexpr uint32_t PMC_SCER = 0xFFFFFC00, PMC_PCER = 0xFFFFFC10, PMC_PCK2 = 0xFFFFFC48;
constexpr uint32_t EBI_CSA = 0xFFFFEE30;
constexpr uint32_t TC1_CV = 0xFFFA0050;
constexpr cyg_vector_t KB_VECTOR = 31;
constexpr cyg_priority_t KB_PRIORITY = 7;
constexpr uint32_t LATCH = 1u << 31;  // PB31
constexpr uint32_t IRQ2_LINE = 1u << 29;  // PB29

static struct {
    uint8_t ring[KB_RING];
    volatile uint32_t read_index, write_index;
    int16_t reading;       // the entry of the last open for reading; -1 none
    uint16_t reported;     // switch byte << 8 | key byte last reported
    uint16_t previous;     // the last sample
    uint8_t countdown;
    driver_alarm scan;
    dev_interrupt irq;
} s_kb;

static char kb_key_letter(uint8_t key) { return key <= 20 ? kb_key_letters[key] : 0; }
static char kb_switch_char(uint8_t pos) { return pos <= 18 ? kb_switch_chars[pos] : 0; }

static void kb_pulse() {
    hw_write32(PIOB + PIO_SODR, LATCH);
    hw_write32(PIOB + PIO_CODR, LATCH);
}

// Latches and reads both registers: switch byte << 8 | key byte.
static uint16_t kb_sample() {
    kb_pulse();
    uint8_t key = hw_read8(KB_KEY), pos = hw_read8(KB_SWITCH);
    hw_read16(KB_KEY);  // the board reads both as halfwords too; the values are not used
    hw_read16(KB_SWITCH);
    return (uint16_t)(pos << 8 | key);
}

// Queues one byte; the first byte into an empty ring stamps and wakes the reader.
static void kb_queue(uint8_t b) {
    uint32_t w = s_kb.write_index;
    s_kb.ring[w] = b;
    if (w == s_kb.read_index) {
        if (open_file *f = vfs_entry(s_kb.reading)) {
            f->stamp = (uint16_t)hw_read32(TC1_CV);
            dev_wake(f->reader);
        }
    }
    s_kb.write_index = (w + 1) % KB_RING;
}

static cyg_uint32 kb_isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_mask(v);
    kb_pulse();
    s_kb.countdown = KB_DEBOUNCE_KEY;
    cyg_interrupt_acknowledge(v);
    return DEV_ISR_DONE;
}

static void kb_dsr(cyg_vector_t, cyg_uint32, cyg_addrword_t) { dev_alarm_enable(&s_kb.scan); }

// A reading stable for the whole countdown: report what changed, then wait for IRQ2 again.
static void kb_report(uint16_t reading) {
    dev_alarm_disable(&s_kb.scan);
    uint8_t key = reading & 0xFF, pos = reading >> 8;
    uint8_t last_key = s_kb.reported & 0xFF, last_pos = s_kb.reported >> 8;
    if (pos != last_pos)
        kb_queue((uint8_t)kb_switch_char(pos));
    if (key != last_key)
        kb_queue(key ? (uint8_t)(kb_key_letter(key) | 0x80) : (uint8_t)kb_key_letter(last_key));
    s_kb.reported = reading;
    kb_pulse();
    cyg_interrupt_unmask(KB_VECTOR);
}

static void kb_scan(cyg_handle_t, cyg_addrword_t) {
    kb_sample();
    kb_pulse();
    uint16_t reading = kb_sample();
    if (reading != s_kb.previous) {
        if ((reading ^ s_kb.previous) & 0xFF00)
            s_kb.countdown = KB_DEBOUNCE_SWITCH;
        if ((reading ^ s_kb.previous) & 0x00FF)
            s_kb.countdown = KB_DEBOUNCE_KEY;
        s_kb.previous = reading;
        return;
    }
    if (--s_kb.countdown == 0)
        kb_report(reading);
}

static int kb_load(int) {
    s_kb.read_index = s_kb.write_index = 0;
    s_kb.reading = -1;
    hw_write32(PMC_PCER, 1u << 2);  // PIO A: PA9 is PCK2, the keypad logic's clock
    hw_write32(PIOA + PIO_PDR, 1u << 9);
    hw_write32(PIOA + PIO_BSR, 1u << 9);
    hw_write32(PMC_PCK2, 1);        // main clock, no prescaler
    hw_write32(PMC_SCER, 1u << 10);
    hw_write32(PMC_PCER, 1u << 4);  // PIO C: PC0 is the chip select NCS6
    hw_write32(PIOC + PIO_PDR, 1u << 0);
    hw_write32(PIOC + PIO_BSR, 1u << 0);
    hw_write32(EBI_CSA, hw_read32(EBI_CSA) & ~(1u << 3));
    hw_write32(PMC_PCER, 1u << 3);  // PIO B: the latch and IRQ2
    hw_write32(PIOB + PIO_PER, LATCH);
    hw_write32(PIOB + PIO_OER, LATCH);
    hw_write32(PIOB + PIO_ODR, IRQ2_LINE);
    hw_write32(PIOB + PIO_PDR, IRQ2_LINE);
    hw_write32(PIOB + PIO_BSR, IRQ2_LINE);
    kb_pulse();
    dev_interrupt_setup(&s_kb.irq, KB_VECTOR, KB_PRIORITY, 0, kb_isr, kb_dsr, true);
    cyg_interrupt_mask(KB_VECTOR);  // until an open for reading
    driver_alarm_setup setup{KB_SCAN_TICKS, kb_scan, 0};
    dev_alarm_create(&s_kb.scan, &setup);
    return 0;
}

static int kb_open(int16_t e, uint32_t flags) {
    if (flags & OPEN_READ) {
        hw_read8(KB_KEY);
        s_kb.reading = e;
        s_kb.read_index = s_kb.write_index;
        cyg_interrupt_unmask(KB_VECTOR);
        s_kb.reported = s_kb.previous = kb_sample();
    }
    open_file_table[e].position = 0;
    return 0;
}

static int kb_close(int16_t) { return 0; }

static int kb_read_ready(int16_t, open_file *) {
    return s_kb.read_index == s_kb.write_index ? -1 : 0;
}

static int kb_write_ready(int16_t, open_file *) { return -1; }

static int32_t kb_read(int16_t e, void *buf, int32_t count) {
    uint8_t *out = (uint8_t *)buf;
    int32_t n = 0;
    while (n < count && s_kb.read_index != s_kb.write_index) {
        out[n++] = s_kb.ring[s_kb.read_index];
        s_kb.read_index = (s_kb.read_index + 1) % KB_RING;
    }
    if (n == 0 && count > 0 && (open_file_table[e].flags & OPEN_NONBLOCK))
        out[0] = (uint8_t)kb_switch_char((uint8_t)(kb_sample() >> 8));
    return n;
}

static int32_t kb_write(int16_t, const void *, int32_t) { return 0; }
static int32_t kb_seek(int16_t, int32_t, int) { return -1; }

static int kb_ioctl(int16_t, uint32_t request, intptr_t *args) {
    intptr_t a0 = args ? args[0] : 0;
    if (request == KB_GET_SWITCH) {
        if (!a0)
            return -1;
        *(char *)a0 = kb_switch_char((uint8_t)(kb_sample() >> 8));
        return 0;
    }
    if (request == KB_INJECT) {
        if (!a0)
            return -1;
        uint16_t code = *(const uint16_t *)a0;
        if (code >= 256)
            kb_queue((uint8_t)kb_switch_char((uint8_t)(code >> 8)));
        else
            kb_queue(code ? (uint8_t)(kb_key_letter((uint8_t)code) | 0x80) : 0);
        return 0;
    }
    return 0;  // DEV_KEY_STATE and every other request: nothing, the argument untouched
}

constexpr device_desc dev_kb0_desc = [] {
    device_desc d{};
    d.name = "kb0\0";
    d.kind = NODE_CHAR;
    d.load = kb_load;
    d.open = kb_open;
    d.close = kb_close;
    d.read_ready = kb_read_ready;
    d.write_ready = kb_write_ready;
    d.read = kb_read;
    d.write = kb_write;
    d.seek = kb_seek;
    d.ioctl = kb_ioctl;
    return d;
}();

}  // namespace korvex
