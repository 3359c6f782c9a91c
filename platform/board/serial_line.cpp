// serial_line.cpp - the serial engine of the USART and debug-unit models: transmitter,
// receiver, the line from the peer, receiver time-out, PDC and interrupt output.
//
// Transmitter: a write to THR fills the holding register; the byte moves into the shift
// register at once when that is idle, and leaves one frame time later (plus the time-guard
// bits), when the peer is handed it and a byte waiting in THR follows back to back. On the
// part TXRDY dips for about a bit time while the byte moves on; the board's timers cannot
// resolve that, so the dip shows only on the interrupt output, as a fall and a rise within the
// THR write: the edge an edge-triggered source needs for its next interrupt. TXRDY is "THR
// empty", TXEMPTY "THR and shift register empty"; both read 0 while the transmitter is
// disabled, and a byte already written still goes out after a disable, as on the part.
//
// Receiver: bytes from the peer wait on the line, each with the time its stop bit ends. At that
// time the receiver, when enabled and its pin given to it, hands the byte to the PDC channel
// (memory at RPR, count RCR, then the next buffer) or, without one, to RHR: RXRDY, and OVRE
// when RXRDY was still set. A byte sent at another rate or format arrives as a framing error.
//
// Time-out (USART only): STTTO waits for a byte, every byte received reloads the counter, and
// when TO bit periods pass without one TIMEOUT rises and stays until the next STTTO; RETTO
// starts counting at once. The PDC flags ENDRX, ENDTX, RXBUFF and TXBUFE follow the counters.
//
// The interrupt output is the status AND the mask, as a level; the AIC makes an edge of it
// when the source is set so. The -m32 build makes PDC addresses real pointers.
//
// Event times: every register access runs the events due, and the unit's timer (cpu_timer)
// runs the next one that shows outside at its own time, so a byte takes its frame time
// whatever the 1 ms tick and a peer that answers each byte (a co-processor's pacing) runs at
// the line's rate. Bytes the PDC channel takes one after another show only in memory and in
// its counter, so the timer skips them: it runs at the byte that ends the buffer, the run of
// bytes sent back to back, or the line, and the bytes before it arrive then, each at its own
// time (a driver that reads a register meanwhile sees them arrive as they would); virtual time,
// where an idle CPU costs nothing, keeps a timer event per byte. A service
// routine may run well after the event that asked for it (on a CPU with interrupts off, or in
// real time on a host that falls behind), where the part's runs within microseconds. When a
// receive event raises the interrupt, later receive events (bytes arriving, the time-out)
// therefore wait, keeping their times, until the interrupt output falls (the routine gave the
// PDC its next buffer, cleared the time-out) or SERIAL_ANSWER_NS have passed since the CPU
// could first see it (in real time, an event run late after a stall of the host raises it only
// then); a driver that answers at once then loses nothing at a buffer's end, as on the part.
// Transmit events never wait.
#include <algorithm>
#include <cmath>
#include "serial_unit.h"

static serial_unit s_units[SERIAL_PORTS];
// The lines in flight, apart from the records: a record is reset by value, on the stack.
static serial_byte s_lines[SERIAL_PORTS][SERIAL_LINE_MAX];

serial_unit *serial_unit_of(serial_port p) { return &s_units[(int)p]; }

double serial_rate(const serial_unit *u) {
    uint32_t clock = pmc_master_clock_hz() / u->clock_div;
    if (!u->cd || !clock)
        return 0;
    return (double)clock * 8.0 / ((double)u->sampling * (double)(u->cd * 8 + u->fp));
}

// The time `halves` half bit periods take at `rate`, or SERIAL_NEVER without a rate.
static uint64_t serial_span(double rate, double halves) {
    if (rate <= 0)
        return SERIAL_NEVER;
    return (uint64_t)std::ceil(halves * 5e8 / rate);
}

static uint64_t serial_after(uint64_t t, uint64_t span) {
    return span == SERIAL_NEVER || t > SERIAL_NEVER - span ? SERIAL_NEVER : t + span;
}

static double serial_frame_halves(const serial_format &f) {
    return 2 + 2 * f.data_bits + (f.parity == 'N' ? 0 : 2) + f.stop_halves;
}

static bool serial_is_8n1(const serial_format &f) {
    return f.data_bits == 8 && f.parity == 'N' && f.stop_halves == 2;
}

static bool serial_rates_agree(double a, double b) {
    return a > 0 && b > 0 && std::fabs(a - b) <= SERIAL_RATE_TOLERANCE * b;
}

static bool serial_pin_given(const serial_unit *u, int line) {
    return pio_get_function(u->pins_port, line) == pio_function::a;
}

// The unit's timer: its next event is due.
static void serial_timer(void *ctx) {
    serial_unit *u = (serial_unit *)ctx;
    serial_update(u);
    serial_signal(u);
}

void serial_unit_init(serial_unit *u) {
    cpu_timer keep = u->timer;  // it may still be linked from an earlier init
    const serial_peer *peer = u->peer;
    *u = {};
    u->timer = keep;
    u->peer = peer;
    u->line = s_lines[u - s_units];
    u->clock_div = 1;
    u->sampling = 16;
    u->format = {0, 8, 'N', 2};
    u->timeout = serial_timeout::off;
    u->rx_raised = SERIAL_NEVER;
    cpu_timer_init(&u->timer, serial_timer, u);
}

uint32_t serial_status(const serial_unit *u) {
    uint32_t s = u->status;
    if (u->tx_on && !u->thr_full)
        s |= u->shifting ? SR_TXRDY : SR_TXRDY | SR_TXEMPTY;
    if (!u->rcr)
        s |= u->rncr ? SR_ENDRX : SR_ENDRX | SR_RXBUFF;
    if (!u->tcr)
        s |= u->tncr ? SR_ENDTX : SR_ENDTX | SR_TXBUFE;
    return s;
}

// ---------------------------------------------------------------- PDC
// When a counter has run out, the next buffer (if any) takes its place.
static void serial_pdc_roll(serial_unit *u) {
    if (!u->rcr && u->rncr) {
        u->rpr = u->rnpr;
        u->rcr = u->rncr;
        u->rncr = 0;
    }
    if (!u->tcr && u->tncr) {
        u->tpr = u->tnpr;
        u->tcr = u->tncr;
        u->tncr = 0;
    }
}

static bool serial_pdc_rx_active(const serial_unit *u) { return u->pdc_rx && u->rcr; }

static void serial_pdc_put(serial_unit *u, uint8_t v) {
    *(volatile uint8_t *)(uintptr_t)u->rpr = v;
    u->rpr++;
    u->rcr--;
    serial_pdc_roll(u);
}

// A channel that becomes active takes a byte already waiting in RHR, as the part does.
static void serial_pdc_take_waiting(serial_unit *u) {
    if (serial_pdc_rx_active(u) && (u->status & SR_RXRDY)) {
        u->status &= ~SR_RXRDY;
        serial_pdc_put(u, u->rhr);
    }
}

// ---------------------------------------------------------------- transmitter
static void serial_tx_start(serial_unit *u, uint64_t t);

// Memory to THR while the PDC channel has bytes and THR is empty; a byte reaching THR while
// the shift register is idle moves on at once.
static void serial_tx_fill(serial_unit *u, uint64_t t) {
    if (u->thr_full || !u->tx_on || !u->pdc_tx || !u->tcr)
        return;
    u->thr = *(volatile uint8_t *)(uintptr_t)u->tpr;
    u->tpr++;
    u->tcr--;
    serial_pdc_roll(u);
    u->thr_full = true;
    if (!u->shifting)
        serial_tx_start(u, t);
}

// THR to the shift register at t; the byte ends one frame (and the time guard) later.
static void serial_tx_start(serial_unit *u, uint64_t t) {
    u->shift = u->thr;
    u->thr_full = false;
    u->shifting = true;
    double halves = serial_frame_halves(u->format) + 2.0 * u->guard_bits;
    u->shift_end = serial_after(t, serial_span(serial_rate(u), halves));
    serial_tx_fill(u, t);
}

static void serial_rx_take(serial_unit *u, uint8_t v, uint64_t t);

// A byte has left the shift register at t: to the own receiver in loopback, else to the peer
// when the TXD pin is the unit's and the two ends agree on rate and format.
static void serial_tx_deliver(serial_unit *u, uint8_t v, uint64_t t) {
    if (u->loopback) {
        if (u->rx_on)
            serial_rx_take(u, v, t);
        return;
    }
    const serial_peer *p = u->peer;
    if (!p || !p->receive || !serial_pin_given(u, u->txd))
        return;
    if (p->rate && (!serial_rates_agree(serial_rate(u), p->rate) || !serial_is_8n1(u->format)))
        return;
    p->receive(p->ctx, v, t);
}

// The byte in the shift register has gone; one waiting in THR follows back to back.
static void serial_tx_done(serial_unit *u) {
    uint64_t t = u->shift_end;
    u->shifting = false;
    serial_tx_deliver(u, u->shift, t);
    if (u->thr_full)
        serial_tx_start(u, t);
    else
        serial_tx_fill(u, t);
}

void serial_write_thr(serial_unit *u, uint8_t value) {
    if (!u->tx_on)
        return;  // THR takes nothing while the transmitter is disabled
    u->thr = value;  // a byte still waiting in THR is overwritten, as on the part
    u->thr_full = true;
    if (u->shifting)
        return;
    serial_signal(u);  // TXRDY's dip while the byte moves on: the output falls, then rises
    serial_tx_start(u, cpu_now_ns());
}

// ---------------------------------------------------------------- receiver
static void serial_rx_take(serial_unit *u, uint8_t v, uint64_t t) {
    if (serial_pdc_rx_active(u)) {
        serial_pdc_put(u, v);
    } else {
        if (u->status & SR_RXRDY)
            u->status |= SR_OVRE;
        u->rhr = v;
        u->status |= SR_RXRDY;
    }
    if (u->timeout != serial_timeout::off) {
        u->timeout = serial_timeout::counting;
        u->timeout_at = serial_after(t, serial_span(serial_rate(u), 2.0 * u->timeout_bits));
    }
}

static serial_byte &serial_line_byte(serial_unit *u, int i) {
    return u->line[(u->line_head + i) % SERIAL_LINE_MAX];
}

// The run of bytes sent back to back from the head on (line_run), once the one before is over.
static void serial_run_measure(serial_unit *u) {
    int run = u->line_count ? 1 : 0;
    while (run < u->line_count && serial_line_byte(u, run).joined)
        run++;
    u->line_run = run;
}

static void serial_rx_arrive(serial_unit *u) {
    serial_byte b = u->line[u->line_head];
    u->line_head = (u->line_head + 1) % SERIAL_LINE_MAX;
    u->line_count--;
    if (--u->line_run <= 0)
        serial_run_measure(u);
    if (u->rx_on && !u->loopback && serial_pin_given(u, u->rxd)) {
        bool framed = serial_rates_agree(serial_rate(u), b.rate) &&
                      (!b.fixed || serial_is_8n1(u->format));
        if (framed)
            serial_rx_take(u, b.value, b.at);
        else
            u->status |= SR_FRAME;
    }
    if (!u->line_count && u->peer && u->peer->line_idle)
        u->peer->line_idle(u->peer->ctx);
}

uint8_t serial_read_rhr(serial_unit *u) {
    u->status &= ~SR_RXRDY;
    return u->rhr;
}

void serial_timeout_start(serial_unit *u, bool at_once) {
    if (!at_once)
        u->status &= ~SR_TIMEOUT;
    if (!u->timeout_bits) {
        u->timeout = serial_timeout::off;
        return;
    }
    u->timeout = at_once ? serial_timeout::counting : serial_timeout::waiting;
    if (at_once)
        u->timeout_at =
            serial_after(cpu_now_ns(), serial_span(serial_rate(u), 2.0 * u->timeout_bits));
}

// ---------------------------------------------------------------- events
static bool serial_rx_asks(const serial_unit *u) {
    return (serial_status(u) & u->imr & SR_RECEIVE_BITS) != 0;
}

// Whether receive events wait for the CPU to answer the interrupt one of them raised.
static bool serial_rx_waits(serial_unit *u, uint64_t now) {
    if (u->rx_raised != SERIAL_NEVER && !serial_rx_asks(u))
        u->rx_raised = SERIAL_NEVER;  // answered
    return u->rx_raised != SERIAL_NEVER && now < u->rx_raised + SERIAL_ANSWER_NS;
}

static uint64_t serial_next_rx_event(const serial_unit *u) {
    uint64_t t = u->line_count ? u->line[u->line_head].at : SERIAL_NEVER;
    if (u->timeout == serial_timeout::counting)
        t = std::min(t, u->timeout_at);
    return t;
}

// How many bytes from the head on the receiver takes without showing it outside: bytes the PDC
// channel takes, framed, sent back to back (so that the time-out cannot fall between two), up
// to the one that ends its buffer. At least 1: the head byte itself.
static int serial_quiet_bytes(serial_unit *u) {
    const serial_byte &b = u->line[u->line_head];
    double rate = serial_rate(u);
    if (!cpu_is_realtime() || !serial_pdc_rx_active(u) || !u->rx_on || u->loopback ||
        !serial_pin_given(u, u->rxd) || !serial_rates_agree(rate, b.rate) ||
        (b.fixed && !serial_is_8n1(u->format)))
        return 1;
    serial_format f = b.fixed ? serial_format{b.rate, 8, 'N', 2} : u->format;
    if (u->timeout_bits &&
        serial_span(rate, 2.0 * u->timeout_bits) <= serial_span(b.rate, serial_frame_halves(f)))
        return 1;
    return std::max(1, std::min(u->line_run, (int)u->rcr));
}

// The next receive event the timer must run: the time-out, or the last of the quiet bytes.
static uint64_t serial_next_rx_shown(serial_unit *u) {
    uint64_t t = serial_next_rx_event(u);
    if (!u->line_count || t != u->line[u->line_head].at)
        return t;
    return serial_line_byte(u, serial_quiet_bytes(u) - 1).at;
}

static uint64_t serial_next_event(serial_unit *u, uint64_t now) {
    uint64_t t = serial_next_rx_shown(u);
    if (t != SERIAL_NEVER && serial_rx_waits(u, now))
        t = std::max(t, u->rx_raised + SERIAL_ANSWER_NS);
    return u->shifting ? std::min(t, u->shift_end) : t;
}

// Runs one receive event at t: a byte's arrival before a time-out ending at the same instant,
// so that the byte reloads it.
static void serial_rx_event(serial_unit *u, uint64_t t) {
    bool asked = serial_rx_asks(u);
    if (u->line_count && u->line[u->line_head].at == t) {
        serial_rx_arrive(u);
    } else {
        u->status |= SR_TIMEOUT;
        u->timeout = serial_timeout::waiting;  // the next byte reloads the counter
    }
    if (!asked && serial_rx_asks(u))
        u->rx_raised = cpu_is_realtime() ? std::max(t, cpu_now_ns()) : t;  // seen from now on
}

// Runs every event due by now in time order (receive events while none waits for an answer).
void serial_update(serial_unit *u) {
    if (u->in_update)
        return;
    u->in_update = true;
    uint64_t now = cpu_now_ns();
    for (;;) {
        uint64_t rx = serial_rx_waits(u, now) ? SERIAL_NEVER : serial_next_rx_event(u);
        uint64_t tx = u->shifting ? u->shift_end : SERIAL_NEVER;
        if (std::min(rx, tx) > now)
            break;
        if (rx <= tx)
            serial_rx_event(u, rx);
        else
            serial_tx_done(u);
    }
    u->in_update = false;
}

void serial_signal(serial_unit *u) {
    if (u->in_update)
        return;  // the update signals once it has run every event due
    bool level = (serial_status(u) & u->imr) != 0;
    if (u->pid < 0)
        aic_set_sys_source(sys_unit::dbgu, level);
    else
        aic_set_source(u->pid, level);
    uint64_t next = serial_next_event(u, cpu_now_ns());
    if (next == SERIAL_NEVER)
        cpu_timer_stop(&u->timer);
    else
        cpu_timer_at(&u->timer, next);
}

void serial_answered(serial_unit *u) {
    bool waited = u->rx_raised != SERIAL_NEVER;
    serial_signal(u);
    if (waited && !serial_rx_asks(u)) {
        serial_update(u);
        serial_signal(u);
    }
}

// ---------------------------------------------------------------- registers both units share
void serial_control(serial_unit *u, uint32_t cr) {
    uint64_t now = cpu_now_ns();
    if (cr & CR_RSTRX) {
        u->rx_on = false;
        u->status &= ~(SR_RXRDY | SR_OVRE | SR_FRAME | SR_PARE);
    }
    if (cr & CR_RSTTX) {
        u->tx_on = u->thr_full = u->shifting = false;
    }
    if ((cr & CR_RXEN) && !(cr & CR_RXDIS))
        u->rx_on = true;
    if (cr & CR_RXDIS)
        u->rx_on = false;
    if ((cr & CR_TXEN) && !(cr & CR_TXDIS) && !u->tx_on) {
        u->tx_on = true;
        serial_tx_fill(u, now);
    }
    if (cr & CR_TXDIS)
        u->tx_on = false;
    if (cr & CR_RSTSTA)
        u->status &= ~(SR_OVRE | SR_FRAME | SR_PARE);
}

bool serial_pdc_read(serial_unit *u, uint32_t off, uint32_t *v) {
    switch (off) {
    case 0x100: *v = u->rpr; return true;
    case 0x104: *v = u->rcr; return true;
    case 0x108: *v = u->tpr; return true;
    case 0x10C: *v = u->tcr; return true;
    case 0x110: *v = u->rnpr; return true;
    case 0x114: *v = u->rncr; return true;
    case 0x118: *v = u->tnpr; return true;
    case 0x11C: *v = u->tncr; return true;
    case 0x124: *v = (u->pdc_rx ? 1u : 0) | (u->pdc_tx ? 1u << 8 : 0); return true;
    }
    return false;
}

bool serial_pdc_write(serial_unit *u, uint32_t off, uint32_t v) {
    switch (off) {
    case 0x100: u->rpr = v; break;
    case 0x104: u->rcr = v & 0xFFFF; break;
    case 0x108: u->tpr = v; break;
    case 0x10C: u->tcr = v & 0xFFFF; break;
    case 0x110: u->rnpr = v; break;
    case 0x114: u->rncr = v & 0xFFFF; break;
    case 0x118: u->tnpr = v; break;
    case 0x11C: u->tncr = v & 0xFFFF; break;
    case 0x120:
        u->pdc_rx = (u->pdc_rx || (v & 1)) && !(v & 2);
        u->pdc_tx = (u->pdc_tx || (v & 0x100)) && !(v & 0x200);
        break;
    default: return false;
    }
    serial_pdc_roll(u);
    serial_pdc_take_waiting(u);
    serial_tx_fill(u, cpu_now_ns());
    return true;
}

void serial_settings_changed(serial_unit *u) {
    uint64_t now = cpu_now_ns();
    u->format.rate = serial_rate(u);
    // bytes held by a stopped baud clock go once it runs
    if (u->shifting && u->shift_end == SERIAL_NEVER)
        u->shift_end = serial_after(now, serial_span(u->format.rate,
                                                     serial_frame_halves(u->format)));
    if (u->peer && u->peer->settings)
        u->peer->settings(u->peer->ctx);
}

// ---------------------------------------------------------------- the peer's side
void serial_connect(serial_port p, const serial_peer *peer) { serial_unit_of(p)->peer = peer; }

int serial_room(serial_port p) { return SERIAL_LINE_MAX - serial_unit_of(p)->line_count; }

int serial_send(serial_port p, const uint8_t *data, int n, uint64_t from_ns) {
    serial_unit *u = serial_unit_of(p);
    serial_update(u);
    n = std::max(0, std::min(n, serial_room(p)));
    bool fixed = u->peer && u->peer->rate;
    double rate = fixed ? u->peer->rate : serial_rate(u);
    serial_format f = fixed ? serial_format{rate, 8, 'N', 2} : u->format;
    uint64_t frame = serial_span(rate, serial_frame_halves(f));
    if (frame == SERIAL_NEVER)
        return n;  // no rate on the line: nothing can be framed
    uint64_t t = std::max(from_ns, u->line_count ? u->line_end : 0);
    const serial_byte *last = u->line_count ? &serial_line_byte(u, u->line_count - 1) : nullptr;
    bool joined = last && t == u->line_end && last->rate == (float)rate && last->fixed == fixed;
    bool extends_run = u->line_run == u->line_count;
    for (int i = 0; i < n; i++) {
        t = serial_after(t, frame);
        serial_line_byte(u, u->line_count) = {t, (float)rate, data[i], fixed, joined || i > 0};
        u->line_count++;
    }
    if (extends_run && (joined || u->line_run == 0))
        u->line_run = u->line_count;
    u->line_end = t;
    serial_signal(u);
    return n;
}

serial_format serial_get_format(serial_port p) {
    serial_unit *u = serial_unit_of(p);
    serial_format f = u->format;
    f.rate = serial_rate(u);
    return f;
}
