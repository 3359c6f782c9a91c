// r8c.cpp - the board supervisor (R8C) on USART2: its register file, the register-window
// protocol, its pacing output, its interrupt output and its reset line (coproc.h).
//
// States: held in reset (PC1 low), starting (PC1 released, R8C_START_NS to go), running. Only
// a running R8C takes bytes: each one toggles PC6, the instrument's cue to send the next, and
// feeds the request parser (idle, then command, index, count, and for 'z' the data). A read
// answer goes out R8C_ANSWER_NS after the request's last byte. At the board's power-on PC1
// floats high (pull-up), so the R8C is running before any driver touches it.
//
// A request's gap counts from the time the R8C takes a byte and toggles PC6, the cue the
// instrument answers with the next one, and a request under way holds the time
// (model_timer_hold) until its last byte or until its next byte is overdue: in real time a host
// that stalls the simulator, before a byte is taken or between two, cannot open a gap the
// instrument, pacing at the line's rate, never made.
//
// Events: register 2 latches each event raised. One that the mask (register 56) enables raises
// IRQ0 as it comes; one the mask holds back waits unseen until a write of the mask enables it,
// and IRQ0 rises then, as a pending interrupt source does when it is unmasked (an alarm
// condition that lasts is still there when the instrument enables its alarm). A read covering
// register 2 shows the enabled events only, and acknowledges what it showed.
#include <algorithm>
#include <cmath>
#include "board.h"
#include "coproc.h"
#include "outside.h"
#include "serial.h"

constexpr int R8C_RESET_PORT = PIO_C, R8C_RESET_LINE = 1;
constexpr int R8C_PACE_PORT = PIO_C, R8C_PACE_LINE = 6;
constexpr int R8C_IRQ_PORT = PIO_C, R8C_IRQ_LINE = 2;
constexpr uint8_t R8C_READ = 'y', R8C_WRITE = 'z';
constexpr int R8C_REG_VERSION = 0, R8C_REG_CLAMP = 3, R8C_REG_REMOTE = 4, R8C_REG_TEMP = 9,
              R8C_REG_BATT = 11, R8C_REG_MAX_VNPE = 23;
constexpr double R8C_TEMP_COUNTS = 6.2;       // per degree
constexpr double R8C_BATT_COUNTS = 128.2153;  // per volt
constexpr double BATTERY_EMPTY_V = 7.5, BATTERY_FULL_V = 12.5;

// The settings (registers 53-78) a start gives.
static const struct {
    int reg;
    uint16_t value;
    int width;
} s_r8c_defaults[] = {
    {56, 0xC0, 1}, {57, 158, 2}, {59, 100, 1}, {63, 403, 2}, {65, 1026, 2},
};

enum class r8c_parse { idle, index, count, data };

static struct {
    uint8_t regs[R8C_REGS];
    r8c_state state;
    bool starting;
    bool pace_level;
    // request being received
    r8c_parse parse;
    uint8_t cmd, index, count, got;
    uint64_t last_at;
    model_timer start_timer;
    model_timer gap_timer;  // the request's next byte is overdue
} s_r8c;

static void r8c_pulse_irq() {
    pio_drive(R8C_IRQ_PORT, R8C_IRQ_LINE, pio_pull::high);
    pio_drive(R8C_IRQ_PORT, R8C_IRQ_LINE, pio_pull::low);
}

static void r8c_put16(int reg, uint16_t v) {
    s_r8c.regs[reg] = (uint8_t)v;
    s_r8c.regs[reg + 1] = (uint8_t)(v >> 8);
}

static void r8c_run() {
    s_r8c.state.running = true;
    s_r8c.parse = r8c_parse::idle;
    std::fill(s_r8c.regs + 53, s_r8c.regs + R8C_REGS, 0);
    for (auto &d : s_r8c_defaults) {
        if (d.width == 2)
            r8c_put16(d.reg, d.value);
        else
            s_r8c.regs[d.reg] = (uint8_t)d.value;
    }
    r8c_world_apply();
    s_r8c.regs[R8C_REG_INTERRUPT] = 0;
    s_r8c.regs[R8C_REG_FLG_START] |= 1;
}

static void r8c_started() {
    s_r8c.starting = false;
    s_r8c.state.starts++;
    r8c_run();
}

static void r8c_reset_line(void *, int, int, bool level) {
    if (!level) {
        s_r8c.state.running = s_r8c.starting = false;
        model_timer_stop(&s_r8c.start_timer);
        return;
    }
    s_r8c.starting = true;
    model_timer_at(&s_r8c.start_timer, cpu_now_ns() + R8C_START_NS);
}

static uint8_t r8c_enabled_events() {
    return s_r8c.regs[R8C_REG_INTERRUPT] & s_r8c.regs[R8C_REG_ENABLE_INTERRUPT];
}

// The answer to {'y', index, count}; a read that covers the interrupt register shows the enabled
// events and acknowledges them, the others stay latched.
static void r8c_answer_read(uint64_t at_ns) {
    int n = std::min((int)s_r8c.count, std::max(0, R8C_REGS - s_r8c.index));
    uint8_t reply[2 + 255];
    reply[0] = R8C_READ;
    reply[1] = (uint8_t)n;
    std::copy(s_r8c.regs + s_r8c.index, s_r8c.regs + s_r8c.index + n, reply + 2);
    if (s_r8c.index <= R8C_REG_INTERRUPT && R8C_REG_INTERRUPT < s_r8c.index + n) {
        uint8_t shown = r8c_enabled_events();
        reply[2 + R8C_REG_INTERRUPT - s_r8c.index] = shown;
        s_r8c.regs[R8C_REG_INTERRUPT] &= (uint8_t)~shown;
    }
    serial_send(serial_port::us2, reply, n + 2, at_ns + R8C_ANSWER_NS);
}

// A register written through the window; a mask that enables a latched event raises IRQ0.
static void r8c_write_reg(int index, uint8_t value) {
    if (index >= R8C_REGS)
        return;
    uint8_t before = r8c_enabled_events();
    s_r8c.regs[index] = value;
    if (r8c_enabled_events() & ~before)
        r8c_pulse_irq();
}

static void r8c_parse_byte(uint8_t b, uint64_t at_ns) {
    if (s_r8c.parse != r8c_parse::idle && at_ns > s_r8c.last_at + R8C_GAP_NS)
        s_r8c.parse = r8c_parse::idle;  // the rest of that request never came
    // The gap runs from the pacing cue the instrument answers, given as the byte is taken: on a
    // host that fell behind, later than the byte's own time.
    s_r8c.last_at = std::max(at_ns, cpu_now_ns());
    switch (s_r8c.parse) {
    case r8c_parse::idle:
        if (b == R8C_READ || b == R8C_WRITE) {
            s_r8c.cmd = b;
            s_r8c.parse = r8c_parse::index;
        }
        return;
    case r8c_parse::index:
        s_r8c.index = b;
        s_r8c.parse = r8c_parse::count;
        return;
    case r8c_parse::count:
        s_r8c.count = b;
        s_r8c.got = 0;
        if (s_r8c.cmd == R8C_READ)
            r8c_answer_read(at_ns);
        s_r8c.parse = s_r8c.cmd == R8C_WRITE && b ? r8c_parse::data : r8c_parse::idle;
        return;
    case r8c_parse::data:
        r8c_write_reg(s_r8c.index + s_r8c.got, b);
        if (++s_r8c.got == s_r8c.count)
            s_r8c.parse = r8c_parse::idle;
        return;
    }
}

// The hold follows the parser: on while a request is under way, until its gap has passed.
static void r8c_hold_request() {
    bool under_way = s_r8c.parse != r8c_parse::idle;
    model_timer_hold(&s_r8c.gap_timer, under_way);
    if (under_way)
        model_timer_at(&s_r8c.gap_timer, s_r8c.last_at + R8C_GAP_NS);
    else
        model_timer_stop(&s_r8c.gap_timer);
}

static void r8c_gap_passed() { model_timer_hold(&s_r8c.gap_timer, false); }

static void r8c_receive(void *, uint8_t byte, uint64_t at_ns) {
    if (!s_r8c.state.running)
        return;
    s_r8c.pace_level = !s_r8c.pace_level;
    pio_drive(R8C_PACE_PORT, R8C_PACE_LINE, s_r8c.pace_level ? pio_pull::high : pio_pull::low);
    r8c_parse_byte(byte, at_ns);
    r8c_hold_request();
}

static const serial_peer s_r8c_line = {nullptr, R8C_LINK_RATE, r8c_receive, nullptr, nullptr};

uint8_t r8c_get_reg(int index) { return index >= 0 && index < R8C_REGS ? s_r8c.regs[index] : 0; }

void r8c_set_reg(int index, uint8_t value) {
    if (index >= 0 && index < R8C_REGS)
        s_r8c.regs[index] = value;
}

void r8c_raise_event(uint8_t bits) {
    if (!s_r8c.state.running)
        return;
    s_r8c.regs[R8C_REG_INTERRUPT] |= bits;
    if (bits & s_r8c.regs[R8C_REG_ENABLE_INTERRUPT])
        r8c_pulse_irq();
}

r8c_state r8c_get_state() { return s_r8c.state; }

void r8c_world_apply() {
    r8c_put16(R8C_REG_VERSION, (uint16_t)scenario_value("r8c.version"));
    s_r8c.regs[R8C_REG_CLAMP] = (uint8_t)scenario_value("r8c.clamp");
    s_r8c.regs[R8C_REG_REMOTE] = (uint8_t)scenario_value("r8c.remote");
    r8c_put16(R8C_REG_TEMP, (uint16_t)(int16_t)std::lround(scenario_value("r8c.temp") *
                                                           R8C_TEMP_COUNTS));
    double v = scenario_value("battery.volts");
    if (v <= 0)
        v = BATTERY_EMPTY_V + (BATTERY_FULL_V - BATTERY_EMPTY_V) * battery_get() / 100.0;
    r8c_put16(R8C_REG_BATT, (uint16_t)std::lround(v * R8C_BATT_COUNTS));
    r8c_put16(R8C_REG_MAX_VNPE, (uint16_t)scenario_value("r8c.max_vnpe"));
}

int r8c_attach() {
    // The timers' alarms may be linked from an earlier init.
    model_timer keep_start = s_r8c.start_timer, keep_gap = s_r8c.gap_timer;
    s_r8c = {};
    s_r8c.start_timer = keep_start;
    s_r8c.gap_timer = keep_gap;
    model_timer_init(&s_r8c.start_timer, r8c_started);
    model_timer_init(&s_r8c.gap_timer, r8c_gap_passed);
    pio_drive(R8C_IRQ_PORT, R8C_IRQ_LINE, pio_pull::low);
    s_r8c.pace_level = true;  // the pacing output idles high
    pio_drive(R8C_PACE_PORT, R8C_PACE_LINE, pio_pull::high);
    serial_connect(serial_port::us2, &s_r8c_line);
    if (pio_watch(R8C_RESET_PORT, R8C_RESET_LINE, r8c_reset_line, nullptr) < 0)
        return -1;
    if (pio_level(R8C_RESET_PORT, R8C_RESET_LINE))
        r8c_run();  // started with the board
    return 0;
}
