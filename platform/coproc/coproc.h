// coproc.h - the board's two co-processors as models on their serial lines: the measurement
// co-processor (M16C) on USART1 and the board supervisor (R8C) on USART2. They react to the
// control lines the drivers drive and drive the lines the drivers watch; the test or the
// simulator reaches their insides through the calls below. Everything runs on the CPU thread.
#pragma once
#include <cstdint>

// From board_init, after the PIO wiring: both co-processors on their lines, each running as
// after the board's power-on when its reset line is released. Returns 0, or -1 when the PIO
// watcher table is full.
int coproc_attach();

// ---------------------------------------------------------------- M16C (m16c_line.cpp)
// Lines: PB22 reset (low holds it), PB6 boot line (low at reset release: the resident
// bootloader starts instead of the firmware), PA15 mode line, PB30 its IRQ1 output. The
// firmware gives a rising edge on IRQ1 M16C_START_NS after the reset is released (ready) and
// one after every byte it receives (pacing); the bootloader gives none.
constexpr uint64_t M16C_START_NS = 20000000;  // reset release to the ready edge
constexpr uint32_t M16C_LINK_RATE = 512000;   // bit/s of the firmware's link

// What runs inside the co-processor: its firmware or bootloader, fed the line's bytes.
struct m16c_peer {
    void *ctx;
    // The co-processor leaves reset; `bootloader`: the boot line was low, `mode`: the mode
    // line's level. Returns the rate in bit/s its line runs at from now on (8N1).
    uint32_t (*start)(void *ctx, bool bootloader, bool mode);
    void (*stop)(void *ctx);  // reset asserted: everything in progress is forgotten
    // A byte from the instrument; at_ns is the end of its stop bit (<= the CPU's now).
    void (*receive)(void *ctx, uint8_t byte, uint64_t at_ns);
};
// Replaces what runs inside (nullptr: the identification peer, m16c_ident.cpp); it starts at
// once when the co-processor is out of reset.
void m16c_set_peer(const m16c_peer *peer);
// Sends bytes towards the instrument, the first no earlier than from_ns; returns how many the
// line took (serial_send).
int m16c_send(const uint8_t *data, int n, uint64_t from_ns);

struct m16c_state {
    bool running;     // out of reset and started
    bool bootloader;  // what started: the resident bootloader
    bool mode;        // the mode line at the start
    int starts;       // starts since the board's power-on (that one not counted)
};
m16c_state m16c_get_state();

// The identification peer: a firmware stand-in that answers the shared-memory link (SLIP
// frames of {u16 length, u16 address, data, 0, CRC-16/MODBUS low byte}) only as far as the
// identification: to {10, 1} written at the start/stop block 0x0100 it answers with the
// status block 0x1100 busy, the 43-byte identification block 0x1300, then the status idle;
// to a stop ({type, 0}) with the status idle. Other frames are taken and ignored.
constexpr uint16_t M16C_ADDR_PRM_MSRD = 0x0100, M16C_ADDR_RES_MSRD = 0x1100,
                   M16C_ADDR_IDM16C = 0x1300;
constexpr int M16C_IDENT_SIZE = 43;
extern const m16c_peer m16c_ident_peer;
// The identification block it answers with.
void m16c_ident_block(uint8_t out[M16C_IDENT_SIZE]);

// ---------------------------------------------------------------- R8C (r8c.cpp)
// Lines: PC1 reset (low holds it), PC6 its pacing output (toggled once per byte received),
// PC2 its IRQ0 output (a rising edge per event). Its link runs at 57600 bit/s, 8N1: 'y' index
// count is answered with 'y' n and the n registers from index on (n = count, cut at the end of
// the file); 'z' index count and count bytes writes them, unanswered. A request whose next
// byte does not come within R8C_GAP_NS is dropped. Register 2 is the interrupt register: an
// event ORs its bits in, a rising edge on IRQ0 follows when any of them is enabled in
// register 56, and a read reply that covers register 2 clears it. A start (reset released,
// then R8C_START_NS) sets bit 0 of register 52 and the settings (53-78) to their defaults;
// the measured registers (0-51) keep what the world gave them.
constexpr int R8C_REGS = 79;
constexpr uint32_t R8C_LINK_RATE = 57600;
constexpr uint64_t R8C_START_NS = 50000000;
constexpr uint64_t R8C_ANSWER_NS = 200000;  // from a request's last byte to its answer
constexpr uint64_t R8C_GAP_NS = 20000000;
constexpr int R8C_REG_INTERRUPT = 2, R8C_REG_FLG_START = 52, R8C_REG_ENABLE_INTERRUPT = 56;

uint8_t r8c_get_reg(int index);  // 0 outside 0-78
void r8c_set_reg(int index, uint8_t value);
// An event: bits ORed into register 2, IRQ0 when one of them is enabled. Nothing while the
// R8C is held in reset or starting.
void r8c_raise_event(uint8_t bits);
struct r8c_state {
    bool running;
    int starts;  // starts since the board's power-on (that one not counted)
};
r8c_state r8c_get_state();
