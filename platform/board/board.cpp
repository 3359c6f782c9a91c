// board.cpp - one power-on of the board: the models attached in order, the board's wiring
// between them, and the end of the power-on with its reason.
//
// Wiring of this board: PA17-PA24 are strapped to the board identifier; PC11 drives the
// processor's NRST pin; PC2 and PB30 carry the external interrupt inputs IRQ0 and IRQ1 (the
// co-processor models drive them). The lines later models need (the EEPROM's I2C lines PA7 and
// PA8, the co-processors' reset and mode lines, the buzzer PB14) are theirs to watch and drive.
#include <cstdio>
#include <unistd.h>
#include "board_internal.h"
#include "bus.h"
#include "coproc.h"
#include "storage.h"

static board_config s_cfg;
static board_exit_hook_fn *s_exit_hook;

const board_config *board_get_config() { return &s_cfg; }

void board_set_exit_hook(board_exit_hook_fn *hook) { s_exit_hook = hook; }

static void board_default_exit(board_exit_reason reason) {
    fflush(nullptr);
    _exit((int)reason);
}

void board_exit_with(board_exit_reason reason, uint32_t next_reset_type) {
    rtt_save();
    backup_get()->reset_type = next_reset_type;
    if (reason == board_exit_reason::power_off || reason == board_exit_reason::standby ||
        reason == board_exit_reason::power_cut)
        sram_power_loss();
    (s_exit_hook ? s_exit_hook : board_default_exit)(reason);
}

void board_exit(board_exit_reason reason) {
    uint32_t next = reason == board_exit_reason::restart    ? RSTTYP_SOFTWARE
                    : reason == board_exit_reason::watchdog ? RSTTYP_WATCHDOG
                                                            : RSTTYP_WAKEUP;
    board_exit_with(reason, next);
}

static void board_nrst_line(void *, int, int, bool level) { rstc_nrst(level); }

static void board_irq_line(void *source, int, int, bool level) {
    aic_set_source((int)(intptr_t)source, level);
}

static int board_wire() {
    for (int i = 0; i < 8; i++)
        pio_drive(PIO_A, 17 + i, (BOARD_ID_STRAPS >> i) & 1 ? pio_pull::high : pio_pull::low);
    static const struct {
        int port, line, source;
    } irq_lines[] = {{PIO_C, 2, PID_IRQ0}, {PIO_B, 30, PID_IRQ1}};
    for (auto &l : irq_lines) {
        if (pio_watch(l.port, l.line, board_irq_line, (void *)(intptr_t)l.source) < 0)
            return -1;
        aic_set_source(l.source, pio_level(l.port, l.line));
    }
    return pio_watch(PIO_C, 11, board_nrst_line, nullptr);
}

int board_init(const board_config *cfg) {
    s_cfg = *cfg;
    bus_detach_all();
    power_cut_reset();
    if (state_set_dir(cfg->state_dir) < 0 || backup_open(cfg->realtime) < 0)
        return -1;
    static const struct {
        const char *name;
        int (*attach)();
    } models[] = {
        {"sram", sram_attach}, {"pmc", pmc_attach},   {"aic", aic_attach},
        {"pio", pio_attach},   {"tc", tc_attach},     {"rtt", rtt_attach},
        {"gpbr", gpbr_attach}, {"wdt", wdt_attach},   {"rstc", rstc_attach},
        {"shdwc", shdwc_attach}, {"matrix", matrix_attach},
        {"usart", usart_attach}, {"dbgu", dbgu_attach},
        {"lcdc", lcdc_attach}, {"film", lcdc_film_attach},
        {"keypad", keypad_attach}, {"buzzer", buzzer_attach},
        {"battery", battery_attach}, {"flash", flash_attach}, {"eeprom", eeprom_attach},
        {"mci", mci_attach},
    };
    for (auto &m : models)
        if (m.attach() < 0) {
            fprintf(stderr, "board: cannot attach the %s model\n", m.name);
            return -1;
        }
    if (board_wire() < 0) {
        fprintf(stderr, "board: the wiring does not fit the watcher table\n");
        return -1;
    }
    if (coproc_attach() < 0) {
        fprintf(stderr, "board: cannot attach the co-processors\n");
        return -1;
    }
    for (int v = 0; v < CPU_VECTORS; v++)  // the power-on state has no request pending
        cyg_interrupt_acknowledge((cyg_vector_t)v);
    if (host_io_attach() < 0 || console_attach(cfg->console_fd) < 0) {
        fprintf(stderr, "board: cannot connect the console\n");
        return -1;
    }
    if (control_attach(cfg->control_fd) < 0) {
        fprintf(stderr, "board: cannot connect the control channel\n");
        return -1;
    }
    if (panel_share_attach(cfg->panel_fd) < 0)
        return -1;
    return 0;
}
