// m16c_line.cpp - the measurement co-processor's side of USART1: its reset, boot and mode
// lines, its IRQ1 output, and the peer that runs inside it.
//
// States: held in reset (PB22 low), starting (PB22 released, M16C_START_NS to go), running.
// At the start the boot line PB6 chooses the firmware (high) or the resident bootloader (low),
// and the mode line the firmware's production mode (m16c_chip.cpp chooses what runs); the
// firmware then raises IRQ1 once (ready) and once after every byte it receives, which is how
// the instrument paces what it sends. While held or starting the co-processor takes no bytes.
// At the board's power-on the reset and boot lines float high (pull-ups) and the mode line low
// (a pull-down on the board), so it is running the measurement firmware before any driver
// touches it.
#include "board.h"
#include "coproc.h"
#include "m16c_store.h"
#include "serial.h"

constexpr int M16C_RESET_PORT = PIO_B, M16C_RESET_LINE = 22;
constexpr int M16C_BOOT_PORT = PIO_B, M16C_BOOT_LINE = 6;
constexpr int M16C_MODE_PORT = PIO_A, M16C_MODE_LINE = 15;
constexpr int M16C_IRQ_PORT = PIO_B, M16C_IRQ_LINE = 30;

static struct {
    const m16c_peer *peer;
    m16c_state state;
    bool starting;
    model_timer start_timer;
} s_m16c;

static void m16c_receive(void *, uint8_t byte, uint64_t at_ns);

// USART1's far end; its rate is what the running peer asked for.
static serial_peer s_m16c_line = {nullptr, M16C_LINK_RATE, m16c_receive, nullptr, nullptr};

static void m16c_pulse_irq() {
    pio_drive(M16C_IRQ_PORT, M16C_IRQ_LINE, pio_pull::high);
    pio_drive(M16C_IRQ_PORT, M16C_IRQ_LINE, pio_pull::low);
    pio_drive(M16C_MODE_PORT, M16C_MODE_LINE, pio_pull::low);  // the board's pull-down
}

// Starts what runs inside; whether anything does.
static bool m16c_run(bool bootloader) {
    m16c_state &st = s_m16c.state;
    st.bootloader = bootloader;
    st.mode = pio_level(M16C_MODE_PORT, M16C_MODE_LINE);
    uint32_t rate = s_m16c.peer->start(s_m16c.peer->ctx, st.bootloader, st.mode);
    st.running = rate != 0;
    if (st.running)
        s_m16c_line.rate = rate;
    return st.running;
}

static bool m16c_boot_line_low() { return !pio_level(M16C_BOOT_PORT, M16C_BOOT_LINE); }

static void m16c_started() {
    s_m16c.starting = false;
    s_m16c.state.starts++;
    if (m16c_run(m16c_boot_line_low()) && !s_m16c.state.bootloader)
        m16c_pulse_irq();
}

void m16c_start_firmware() {
    if (!s_m16c.state.running)
        return;
    s_m16c.peer->stop(s_m16c.peer->ctx);
    if (m16c_run(false))
        m16c_pulse_irq();
}

static void m16c_reset_line(void *, int, int, bool level) {
    if (!level) {
        bool was_running = s_m16c.state.running;
        s_m16c.state.running = s_m16c.starting = false;
        model_timer_stop(&s_m16c.start_timer);
        if (was_running)
            s_m16c.peer->stop(s_m16c.peer->ctx);
        return;
    }
    s_m16c.starting = true;
    model_timer_at(&s_m16c.start_timer, cpu_now_ns() + M16C_START_NS);
}

static void m16c_receive(void *, uint8_t byte, uint64_t at_ns) {
    if (!s_m16c.state.running)
        return;
    if (!s_m16c.state.bootloader)
        m16c_pulse_irq();
    s_m16c.peer->receive(s_m16c.peer->ctx, byte, at_ns);
}

void m16c_set_peer(const m16c_peer *peer) {
    if (s_m16c.state.running)
        s_m16c.peer->stop(s_m16c.peer->ctx);
    s_m16c.peer = peer ? peer : &m16c_chip_peer;
    bool out_of_reset = pio_level(M16C_RESET_PORT, M16C_RESET_LINE) && !s_m16c.starting;
    if (out_of_reset)
        m16c_run(s_m16c.state.bootloader);
    else
        s_m16c.state.running = false;
}

int m16c_send(const uint8_t *data, int n, uint64_t from_ns) {
    return serial_send(serial_port::us1, data, n, from_ns);
}

m16c_state m16c_get_state() {
    m16c_state st = s_m16c.state;
    st.inside = s_m16c.peer == &m16c_chip_peer && st.running ? m16c_chip_inside()
                                                              : m16c_inside::none;
    return st;
}

int m16c_attach() {
    model_timer keep = s_m16c.start_timer;  // its alarm may be linked from an earlier init
    s_m16c = {};
    s_m16c.start_timer = keep;
    s_m16c.peer = &m16c_chip_peer;
    model_timer_init(&s_m16c.start_timer, m16c_started);
    if (m16c_flash_attach() < 0 || m16c_files_attach() < 0)
        return -1;
    m16c_engine_attach();
    m16c_boot_attach();
    pio_drive(M16C_IRQ_PORT, M16C_IRQ_LINE, pio_pull::low);
    pio_drive(M16C_MODE_PORT, M16C_MODE_LINE, pio_pull::low);  // the board's pull-down
    serial_connect(serial_port::us1, &s_m16c_line);
    if (pio_watch(M16C_RESET_PORT, M16C_RESET_LINE, m16c_reset_line, nullptr) < 0)
        return -1;
    if (pio_level(M16C_RESET_PORT, M16C_RESET_LINE))
        m16c_run(m16c_boot_line_low());  // started with the board, before anyone listened
    return 0;
}
