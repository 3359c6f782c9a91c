// coproc.h - the board's two co-processors as models on their serial lines: the measurement
// co-processor (M16C) on USART1 and the board supervisor (R8C) on USART2. They react to the
// control lines the drivers drive and drive the lines the drivers watch; the test or the
// simulator reaches their insides through the calls below. Everything runs on the CPU thread.
#pragma once
#include <cstddef>
#include <cstdint>

// From board_init, after the PIO wiring: both co-processors on their lines, each running as
// after the board's power-on when its reset line is released. Returns 0, or -1 when the PIO
// watcher table is full.
int coproc_attach();

// ---------------------------------------------------------------- M16C (m16c_line.cpp)
// Lines: PB22 reset (low holds it), PB6 boot line (low at reset release: the resident
// bootloader starts instead of the firmware), PA15 mode line, PB30 its IRQ1 output. The
// firmware gives a rising edge on IRQ1 M16C_START_NS after the reset is released (ready) and
// one after every byte it receives (pacing); the bootloader gives none, and a co-processor
// whose flash holds no firmware gives none and takes nothing.
constexpr uint64_t M16C_START_NS = 20000000;  // reset release to the ready edge
constexpr uint32_t M16C_LINK_RATE = 512000;   // bit/s of the firmware's link

// What runs inside the co-processor: its firmware or bootloader, fed the line's bytes.
struct m16c_peer {
    void *ctx;
    // The co-processor leaves reset; `bootloader`: the boot line was low, `mode`: the mode
    // line's level. Returns the rate in bit/s its line runs at from now on (8N1); 0: nothing
    // runs (no ready edge, no bytes taken).
    uint32_t (*start)(void *ctx, bool bootloader, bool mode);
    void (*stop)(void *ctx);  // reset asserted: everything in progress is forgotten
    // A byte from the instrument; at_ns is the end of its stop bit (<= the CPU's now).
    void (*receive)(void *ctx, uint8_t byte, uint64_t at_ns);
};
// Replaces what runs inside (nullptr: the co-processor's own, m16c_chip_peer); it starts at
// once when the co-processor is out of reset.
void m16c_set_peer(const m16c_peer *peer);
// The running bootloader hands over to the firmware, as a start with the boot line high
// would: its ready edge follows.
void m16c_start_firmware();
// Sends bytes towards the instrument, the first no earlier than from_ns; returns how many the
// line took (serial_send).
int m16c_send(const uint8_t *data, int n, uint64_t from_ns);

// What runs inside the co-processor's own (m16c_chip.cpp).
enum class m16c_inside { none, engine, production, bootloader };
struct m16c_state {
    bool running;     // out of reset and started (something runs inside)
    bool bootloader;  // what started: the resident bootloader
    bool mode;        // the mode line at the start
    int starts;       // starts since the board's power-on (that one not counted)
    m16c_inside inside;  // none while another peer is set (m16c_set_peer)
};
m16c_state m16c_get_state();

// The co-processor's own insides, chosen at each start (m16c_chip.cpp): the resident
// bootloader with the boot line low; else, when its flash holds a firmware, the production
// mode (m16c_shell.cpp) after a production request or with the mode line high, otherwise the
// measurement engine.
extern const m16c_peer m16c_chip_peer;
m16c_inside m16c_chip_inside();

// The resident bootloader (m16c_boot.cpp): its menu at 115200 bit/s, erasing, the blank check,
// the XMODEM download of an S-record image into its flash, and leaving for the firmware, which
// restarts the instrument (board_external_reset). Its dialogue is told in m16c_boot.cpp.
extern const m16c_peer m16c_boot_peer;
void m16c_boot_attach();  // from m16c_attach: its timer on this board

// The production mode (m16c_shell.cpp): the firmware's shell at 9600 bit/s, prompt "mireth#1$ ",
// with ls, cd, mount, umount, mkfs, rm and cp over its volumes hdb and hdc; it starts with hdb
// mounted on /etc and /mnt free.
extern const m16c_peer m16c_shell_peer;

// The measurement engine (m16c_engine.cpp): the firmware as the instrument meets it on the
// shared-memory link, SLIP frames of {u16 length, u16 address, data, 0, CRC-16/MODBUS low
// byte}. A start written at the start/stop block 0x0100 ({type, 1}) is answered with the
// status block 0x1100 busy (1) within M16C_ANSWER_MS, then: the 43-byte identification block
// 0x1300 for type 10; the result block(s) of a measurement (types 1, 2, 3, 5, 6, 7) after its
// duration; for monitoring (type 4) the blocks of prm_acq's sub-function every 200 ms. Then
// the status idle (0); a stop ({type, 0}) ends the job and is answered idle. The values come
// from the scenario and the parameter blocks received (mgr/mgr_blocks.h). The production-mode
// request ({'x', 0}) is answered as a stop (one byte) and makes the next start run the
// production mode. The identification carries the version of the firmware in the flash.
constexpr uint64_t M16C_ANSWER_MS = 10;
constexpr int M16C_IDENT_SIZE = 43;
extern const m16c_peer m16c_engine_peer;
void m16c_engine_attach();  // from m16c_attach: the engine's timer on this board
// The identification block it answers with (soft[0]: the scenario's rcdb).
void m16c_ident_block(uint8_t out[M16C_IDENT_SIZE]);
// The scenario's m16c.busy changed: an idle engine says so at once.
void m16c_engine_busy_changed();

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
// The registers the world sets, from the scenario and the battery's charge: the version
// (0-1), the clamp kind (3) and the remote probe's button (4), the temperature (9-10, 6.2
// counts a degree) and the battery voltage (11-12, 128.2153 counts a volt: battery.volts, or
// 7.5 V at 0 % to 12.5 V at 100 % of the battery's charge). Also at every start of the R8C.
void r8c_world_apply();

// ---------------------------------------------------------------- the scenario (scenario.cpp)
// The installation measured: one value per key (a physical quantity or an injected fault).
// Reads every key's default, then the state folder's "scenario" file ("key value" lines,
// '#' comments); writes the file with the defaults when it is missing. Bad lines are reported
// on stderr and skipped. Returns how many were skipped, or -1 when the file cannot be read.
int scenario_load();
// After a load: everything that follows the values (the R8C's registers, the engine's status).
void scenario_changed_all();
// A key's value; a key the table lacks is a programming error (reported, abort).
double scenario_value(const char *key);
void scenario_put(const char *key, double value);  // by a model (link.corrupt spent)
// The L-PE loop's impedance |loop.r + j2πf loop.l| at the supply's frequency (50 Hz for DC).
double m16c_loop_z();
// The L-N line's impedance from line.r and line.l at the supply's frequency.
double m16c_line_z();
// The control socket's `set KEY VALUE`: 0, or -1 with the reason in err (nothing changed).
int scenario_set(const char *key, const char *text, char *err, size_t errmax);
// `get KEY`: the value as text; -1 for an unknown key.
int scenario_get(const char *key, char *out, size_t max);
