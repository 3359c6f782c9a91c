// board_internal.h - what the models of this folder share with board.cpp and each other.
#pragma once
#include <cstddef>
#include <cstdint>
#include "board.h"
#include "storage.h"

// ---- attach functions, called by board_init in this order; each returns 0 or -1
int backup_open(bool realtime);  // rtt.bin: the backup power domain
int sram_attach();               // sram.bin: the internal SRAM page of the boot mailbox
int pmc_attach();
int aic_attach();
int pio_attach();
int tc_attach();
int rtt_attach();
int gpbr_attach();
int wdt_attach();
int rstc_attach();
int shdwc_attach();
int matrix_attach();
int usart_attach();              // USART0-2 (serial_line.cpp runs their lines)
int dbgu_attach();
// After the power-on's pending requests are cleared: the host I/O doorbell, then the console
// pseudo-terminal on USART0 (fd -1: none), whose helper may ring at once.
int host_io_attach();
int console_attach(int fd);
// The cable (control.cpp's "cable pull" and "cable plug", CPU thread): the descriptor closed
// and the line left without a far end; or a new descriptor taken over and set as the firmware
// last set the line. console_plug returns 0, or -1 (the line then stays unplugged).
void console_unplug();
int console_plug(int fd);
// The instrument's face and hands (outside.h): the LCD controller, the keypad and switch, the
// buzzer on PB14, the battery monitor; then the control channel (fd -1: none), after the
// host I/O doorbell.
int lcdc_attach();
int lcdc_film_attach();
int keypad_attach();
int buzzer_attach();
int battery_attach();
int control_attach(int fd);
// The frame the panel shows, as the controller's DMA reads it: PANEL_WIDTH x PANEL_HEIGHT
// palette indexes into frame and the LCDC_PALETTE_SIZE 15-bit colours into palette. 1 while
// the panel is lit, 0 while it is dark (nothing copied), -1 with the reason in err when the
// controller's setting cannot be shown (as lcdc_render).
constexpr int LCDC_PALETTE_SIZE = 256;
int lcdc_scan(uint8_t *frame, uint16_t *palette, char *err, size_t errmax);
// korvex-sim's shared panel picture (fd -1: none), mapped for the "frame" command.
int panel_share_attach(int fd);

// ---- the backup power domain (rtt.bin): kept while the battery lasts, across restarts and
// power-off. Mapped shared, so every store reaches the file at once.
struct backup_record {
    uint32_t magic;       // BACKUP_MAGIC; anything else: a fresh domain (general reset)
    uint32_t version;     // BACKUP_VERSION
    uint32_t rtt_mr;      // real-time timer mode
    uint32_t rtt_ar;      // alarm value
    uint32_t rtt_vr;      // counter at the anchor
    uint32_t rtt_phase;   // slow-clock periods counted towards the next increment at the anchor
    uint64_t anchor_wall_ns;  // host real time of the anchor (CLOCK_REALTIME); 0: unknown
    uint32_t gpbr[4];     // general-purpose backup registers
    uint32_t reset_type;  // RSTC_SR.RSTTYP the next power-on shows
    uint32_t shdw_mr;     // shutdown controller mode
    uint32_t reserved[4];
};
static_assert(sizeof(backup_record) == STATE_RTT_SIZE, "rtt.bin layout");
static_assert(offsetof(backup_record, anchor_wall_ns) == 24, "rtt.bin layout");
static_assert(offsetof(backup_record, gpbr) == 32, "rtt.bin layout");
static_assert(offsetof(backup_record, reset_type) == 48, "rtt.bin layout");
constexpr uint32_t BACKUP_MAGIC = 0x504b4252;  // "RBKP"
constexpr uint32_t BACKUP_VERSION = 1;

backup_record *backup_get();
// Time the board was off before this power-on, in slow-clock periods (0 in virtual time).
uint64_t backup_off_periods();
uint64_t backup_wall_ns();  // host real time (CLOCK_REALTIME) in ns

// Reset types of RSTC_SR.RSTTYP.
constexpr uint32_t RSTTYP_GENERAL = 0, RSTTYP_WAKEUP = 1, RSTTYP_WATCHDOG = 2,
                   RSTTYP_SOFTWARE = 3, RSTTYP_USER = 4;
uint32_t rstc_reset_type();  // why this power-on started

// ---- hooks between models
void board_exit_with(board_exit_reason reason, uint32_t next_reset_type);
void rtt_save();                 // brings the backup record's counter up to now
void rstc_nrst(bool level);      // the NRST pin, wired to PC11
void sram_power_loss();          // the core supply goes off: SRAM contents are lost
// A storage model starts a write (storage.h): counts it, and when it is the armed one ends
// the image as a power cut and returns true, so that the write is dropped (a test's exit hook
// may return). power_cut_reset: nothing armed, counts zero (each power-on).
bool power_cut_write(cut_part part);
void power_cut_reset();
// Timer/counter channel i in waveform mode: its clock (Hz), its period in counts (RC + 1 with
// the RC trigger, else 0x10000) and RA; whether it is counting in waveform mode now.
bool tc_waveform(int i, uint32_t *hz, uint32_t *period, uint32_t *ra);
