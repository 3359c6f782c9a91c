// usart.cpp - USART0, USART1 and USART2 (0xFFFB0000, 0xFFFB4000, 0xFFFB8000) with their PDC
// channels, in asynchronous mode; the serial engine (serial_line.cpp) runs the line.
//
// The baud rate is the selected clock (the master clock, or the master clock / 8) divided by
// 16 x (CD + FP/8), or by 8 with oversampling (OVER); CD 0 stops the baud clock. Frames are 5-8
// data bits, parity even, odd, mark, space or none, 1, 1.5 or 2 stop bits. Normal and
// hardware-handshaking modes behave alike (the peers never hold the line back); local loopback
// is modelled. Synchronous, 9-bit, ISO7816, IrDA, RS485, echo and remote-loopback modes,
// breaks, the modem lines and the external clock are not: a driver asking for them fails
// loudly (bus_bad_access).
//
// Registers: CR 0x00, MR 0x04, IER 0x08, IDR 0x0C, IMR 0x10, CSR 0x14, RHR 0x18, THR 0x1C,
// BRGR 0x20, RTOR 0x24, TTGR 0x28; PDC RPR 0x100, RCR 0x104, TPR 0x108, TCR 0x10C, RNPR 0x110,
// RNCR 0x114, TNPR 0x118, TNCR 0x11C, PTCR 0x120, PTSR 0x124.
#include "bus.h"
#include "serial_unit.h"

constexpr int USART_UNITS = 3;
constexpr uint32_t CR_STTTO = 1u << 11, CR_RETTO = 1u << 15;
constexpr uint32_t CR_MODELLED = CR_COMMON | CR_STTTO | CR_RETTO;
constexpr uint32_t IR_BITS = 0x000F3FFF;  // the interrupt bits of IER, IDR and IMR
constexpr uint32_t USCLKS_DIV = 8;        // the divider of USCLKS = 1

static const struct {
    const char *name;
    serial_port port;
    int pid, rxd, txd;
} s_usart_wiring[USART_UNITS] = {
    {"usart0", serial_port::us0, PID_US0, 9, 8},
    {"usart1", serial_port::us1, PID_US1, 13, 12},
    {"usart2", serial_port::us2, PID_US2, 15, 14},
};

static uint32_t s_mr[USART_UNITS];

// Applies a mode word; false when it asks for something not modelled.
static bool usart_set_mode(serial_unit *u, uint32_t mr) {
    static const char parities[8] = {'E', 'O', 'S', 'M', 'N', 'N', 0, 0};
    uint32_t mode = mr & 0xF, clocks = (mr >> 4) & 3, par = (mr >> 9) & 7;
    uint32_t stop = (mr >> 12) & 3, chmode = (mr >> 14) & 3;
    bool unmodelled = (mode != 0 && mode != 2) || clocks >= 2 || (mr & (1u << 8)) ||
                      !parities[par] || stop == 3 || chmode == 1 || chmode == 3 ||
                      (mr & (3u << 16));  // MSBF, MODE9
    if (unmodelled)
        return false;
    u->clock_div = clocks ? USCLKS_DIV : 1;
    u->sampling = (mr & (1u << 19)) ? 8 : 16;
    u->format.data_bits = 5 + (int)((mr >> 6) & 3);
    u->format.parity = parities[par];
    u->format.stop_halves = 2 + (int)stop;
    u->loopback = chmode == 2;
    return true;
}

static uint32_t usart_read(int i, uint32_t off, int width) {
    serial_unit *u = serial_unit_of(s_usart_wiring[i].port);
    serial_update(u);
    uint32_t v = 0;
    bool ok = width == 4;
    if (ok) {
        switch (off) {
        case 0x04: v = s_mr[i]; break;
        case 0x10: v = u->imr; break;
        case 0x14: v = serial_status(u); break;
        case 0x18: v = serial_read_rhr(u); break;
        case 0x20: v = u->cd | u->fp << 16; break;
        case 0x24: v = u->timeout_bits; break;
        case 0x28: v = u->guard_bits; break;
        default: ok = serial_pdc_read(u, off, &v);
        }
    }
    if (!ok)
        bus_bad_access(s_usart_wiring[i].name, "no such readable register", off, width);
    serial_signal(u);
    return v;
}

static bool usart_write_reg(int i, serial_unit *u, uint32_t off, uint32_t v) {
    switch (off) {
    case 0x00:
        if (v & ~CR_MODELLED)
            return false;
        serial_control(u, v);
        if (v & (CR_STTTO | CR_RETTO))
            serial_timeout_start(u, (v & CR_RETTO) != 0);
        return true;
    case 0x04:
        if (!usart_set_mode(u, v))
            return false;
        s_mr[i] = v;
        serial_settings_changed(u);
        return true;
    case 0x08: u->imr |= v & IR_BITS; return true;
    case 0x0C: u->imr &= ~v; return true;
    case 0x1C: serial_write_thr(u, (uint8_t)v); return true;
    case 0x20:
        u->cd = v & 0xFFFF;
        u->fp = (v >> 16) & 7;
        serial_settings_changed(u);
        return true;
    case 0x24:
        u->timeout_bits = v & 0xFFFF;
        if (!u->timeout_bits)
            u->timeout = serial_timeout::off;
        return true;
    case 0x28: u->guard_bits = v & 0xFF; return true;
    }
    return serial_pdc_write(u, off, v);
}

static void usart_write(int i, uint32_t off, uint32_t v, int width) {
    serial_unit *u = serial_unit_of(s_usart_wiring[i].port);
    serial_update(u);
    if (width != 4 || !usart_write_reg(i, u, off, v))
        bus_bad_access(s_usart_wiring[i].name, "register or mode not modelled", off, width);
    serial_answered(u);
}

template <int I> uint32_t usart_read_unit(uint32_t off, int width) {
    return usart_read(I, off, width);
}
template <int I> void usart_write_unit(uint32_t off, uint32_t v, int width) {
    usart_write(I, off, v, width);
}

static const bus_model s_usart_models[USART_UNITS] = {
    {"usart0", 0xFFFB0000, 0x4000, usart_read_unit<0>, usart_write_unit<0>,
     true},
    {"usart1", 0xFFFB4000, 0x4000, usart_read_unit<1>, usart_write_unit<1>,
     true},
    {"usart2", 0xFFFB8000, 0x4000, usart_read_unit<2>, usart_write_unit<2>,
     true},
};

int usart_attach() {
    for (int i = 0; i < USART_UNITS; i++) {
        serial_unit *u = serial_unit_of(s_usart_wiring[i].port);
        serial_unit_init(u);
        u->name = s_usart_wiring[i].name;
        u->port = s_usart_wiring[i].port;
        u->pid = s_usart_wiring[i].pid;
        u->pins_port = PIO_C;
        u->rxd = s_usart_wiring[i].rxd;
        u->txd = s_usart_wiring[i].txd;
        s_mr[i] = 0;
        if (bus_attach(&s_usart_models[i]) < 0)
            return -1;
    }
    return 0;
}
