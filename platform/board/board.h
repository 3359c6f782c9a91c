// board.h - the simulated controller and board, as the image's main, the tests and the
// peripheral models see it (firmware code uses bus.h and hal.h only).
//
// Everything here runs on the CPU thread: in a kernel thread, a service or deferred routine,
// an alarm, the start-up hook, or the host thread before the CPU starts. Models keep their
// state in fixed static records, count time on the emulated CPU's clock (cpu_now_ns), never the
// wall clock, and signal interrupts through the AIC (aic_set_source), never to the CPU directly.
//
// Adding a model: one file with a static const bus_model {name, base, size, read, write}, an
// attach function called from board_init (board.cpp), registers 32 bits wide unless the part
// says otherwise, and bus_bad_access for anything the model does not implement, so that a
// driver touching it fails loudly instead of reading a made-up value. What a model keeps over
// power-ons lives in its state file mapped shared (state_map), stored into directly: the image
// may be ended by korvex-sim's signal at any moment, with no chance to save anything.
#pragma once
#include <cstddef>
#include <cstdint>
#include "board_link.h"
#include "rtos.h"

// ---------------------------------------------------------------- the board
struct board_config {
    const char *state_dir = nullptr;  // the state folder; created when missing
    bool realtime = false;    // real time: the backup domain also counts the time spent off
    int console_fd = -1;      // the console pseudo-terminal's master side, -1: none
    int control_fd = -1;      // forwarded control-socket commands, -1: none
    int panel_fd = -1;        // korvex-sim's shared panel picture (board_link.h), -1: none
    bool boot_key = false;    // the boot-mode key combination is held at power-on
};

// Attaches every model to the bus and opens the state files (repairing missing or short
// ones). Call with the CPU stopped, after cpu_reset in tests. Returns 0, or -1 when the state
// cannot be used (the reason is on stderr).
int board_init(const board_config *cfg);
const board_config *board_get_config();

// Ends this power-on of the board: stores what the backup domain keeps, clears the internal
// SRAM when the supply goes off (power_off, standby), then calls the exit hook. The default
// hook flushes stdio and ends the process with the reason as exit code; a test's hook may
// return, and then so does board_exit.
void board_exit(board_exit_reason reason);
typedef void board_exit_hook_fn(board_exit_reason reason);
// The board's reset circuit, pulled by a co-processor: the instrument restarts (this power-on
// ends with the reason "restart", the next one shows a user reset).
void board_external_reset();
void board_set_exit_hook(board_exit_hook_fn *hook);  // nullptr: the default

// Board wiring.
constexpr uint8_t BOARD_ID_STRAPS = 0x08;  // levels of PA17-PA24, the board identifier

// ---------------------------------------------------------------- clocks
constexpr uint32_t CLOCK_SLOW_HZ = 32768;
constexpr uint32_t CLOCK_MAIN_HZ = 16000000;
constexpr uint32_t CLOCK_PLLA_HZ = 86769230;  // main clock x 141 / 26
// The master clock an MCKR value selects: source by CSS (PLLB is not running: 0), shifted
// right by PRES; and that of the PMC's current setting.
uint32_t pmc_clock_of_mckr(uint32_t mckr);
uint32_t pmc_master_clock_hz();

// Whole periods of a `hz` clock from time 0 to `ns` (floor), and the first time (ns) at which
// the clock's count reaches `count` (ceil). Exact over the whole 64-bit range of ns in use.
uint64_t clock_count_at(uint64_t ns, uint32_t hz);
uint64_t clock_time_of(uint64_t count, uint32_t hz);

// A model's one-shot timer on the CPU clock: `fn` runs in alarm context (scheduler locked). In
// virtual time it is resolved to the 1 ms tick (it runs at the first tick at or after the time
// set, as every run's ticks are the same), and an armed timer is an event the idle CPU jumps
// to, so arm one only when something will happen then. In real time it runs at the time set,
// as the part's event happens, the idle CPU waking for it.
struct model_timer {
    cyg_alarm alarm;
    cyg_handle_t handle;
    cpu_timer exact;  // real time
    void (*fn)();
};
void model_timer_init(model_timer *t, void (*fn)());  // in the model's attach
void model_timer_at(model_timer *t, uint64_t ns);      // replaces an earlier setting
void model_timer_stop(model_timer *t);
// Whether the model runs an operation a driver waits for with a deadline, from its start until
// the driver has taken its end: in real time a long stop of the host does not make the time
// jump past it meanwhile (cpu_timer::holds).
void model_timer_hold(model_timer *t, bool on);

// ---------------------------------------------------------------- interrupt controller
// Peripheral identifiers: the AIC source numbers and the PMC clock bits.
constexpr int PID_SYS = 1, PID_PIOA = 2, PID_PIOB = 3, PID_PIOC = 4, PID_US0 = 6, PID_US1 = 7,
              PID_US2 = 8, PID_MCI = 9, PID_TC0 = 17, PID_TC1 = 18, PID_TC2 = 19,
              PID_LCDC = 21, PID_IRQ0 = 29, PID_IRQ1 = 30, PID_IRQ2 = 31;

// A model's interrupt output (active high) or, for the external sources (0, 29-31), the pin
// level. The AIC turns it into a level or an edge for the CPU by the source's mode (AIC_SMR).
void aic_set_source(int source, bool level);

// The units that share the system interrupt (source 1); the line is the OR of their outputs.
// Each unit also has a vector of its own behind source 1 (the CPU's sub-vectors), which the
// AIC reports it on: the firmware attaches the debug unit's routine to 38, for instance.
enum class sys_unit { pmc, rstc, rtt, wdt, pit, dbgu };
constexpr int SYS_UNITS = 6;
constexpr cyg_vector_t VEC_SYS_PIT = 32, VEC_SYS_RTT = 33, VEC_SYS_PMC = 34, VEC_SYS_WDT = 36,
                       VEC_SYS_RSTC = 37, VEC_SYS_DBGU = 38;
void aic_set_sys_source(sys_unit unit, bool level);

// ---------------------------------------------------------------- PIO lines
constexpr int PIO_A = 0, PIO_B = 1, PIO_C = 2;

// What a model does to a line from outside the controller.
enum class pio_pull { released, low, high };

// The level on a pin, resolved in this order: the controller's push-pull output (PIO line,
// output enabled, multi-drive off) drives ODSR; an open-drain output (multi-drive on) pulls
// low when ODSR is 0; then a model driving low wins over one driving high; then the pull-up
// (enabled at reset) gives high; a floating pin reads low.
bool pio_level(int port, int line);
// Drives or releases a line from a model (a co-processor's output, the EEPROM's data line,
// a board strap). Watchers and change interrupts see the resulting level change.
void pio_drive(int port, int line, pio_pull how);
// Whether the controller drives the line as an output (PIO function, output enabled).
bool pio_is_output(int port, int line);
// Who the line is given to: the PIO itself, or peripheral A or B of its port (PSR, ABSR).
enum class pio_function { pio, a, b };  // a, b: peripheral A or B
pio_function pio_get_function(int port, int line);

// Calls `fn` whenever the level on the pin changes, whatever the cause. The watcher may drive
// lines itself; the change that causes is delivered at once (nested). Returns 0, or -1 when
// the watcher table is full.
typedef void pio_watch_fn(void *ctx, int port, int line, bool level);
constexpr int PIO_WATCH_MAX = 32;
int pio_watch(int port, int line, pio_watch_fn *fn, void *ctx);

// ---------------------------------------------------------------- the state folder
// Files of the state folder (names in board_link.h) are opened at the size they must have.
// A missing file is created and a short one extended with `blank` bytes (0 leaves a sparse
// hole); the repair is reported on stderr. A longer file keeps its tail, unused, and is
// reported. `fix` (may be nullptr) tells the caller what was done.
enum class state_fix { none, created, extended };
int state_set_dir(const char *dir);  // 0, or -1 (reported) when it is no usable folder
const char *state_dir();
// A read-write descriptor of the file, or -1 (reported).
int state_open(const char *name, uint64_t size, uint8_t blank, state_fix *fix);
// The file mapped shared (changes reach the file even if the process is killed), at `at`
// when not nullptr (failing rather than replacing another mapping there), read-write or
// read-only. nullptr on failure (reported).
void *state_map(const char *name, size_t size, uint8_t blank, void *at, bool writable,
                state_fix *fix);
