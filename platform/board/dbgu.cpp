// dbgu.cpp - the debug unit (0xFFFFF200): a two-pin UART with a PDC channel, DRXD on PA9 and
// DTXD on PA10 (peripheral A), its interrupt a share of the system interrupt (source 1). The
// serial engine (serial_line.cpp) runs the line; nothing is connected to it on this board
// besides what a test connects.
//
// Frames are 8 data bits, parity even, odd, space, mark or none, 1 stop bit; the baud rate is
// the master clock / (16 x CD). Normal mode and local loopback are modelled; automatic echo
// and remote loopback are not (bus_bad_access).
//
// Registers: CR 0x00, MR 0x04, IER 0x08, IDR 0x0C, IMR 0x10, SR 0x14, RHR 0x18, THR 0x1C,
// BRGR 0x20, CIDR 0x40, EXID 0x44, FNR 0x48; PDC 0x100-0x124 as on a USART.
#include "bus.h"
#include "serial_unit.h"

constexpr uint32_t DBGU_CIDR = 0x019703A0;  // the controller's chip identifier
constexpr uint32_t DBGU_IR_BITS = 0xC0001AFB;
constexpr uint32_t DBGU_MR_BITS = 0x0000CE00;  // PAR and CHMODE
// Reserved on the debug unit, where a USART has its character length: a driver shared with
// the USARTs writes 8 bits there (0xC0), which the unit ignores; nothing else is accepted.
constexpr uint32_t DBGU_MR_IGNORED = 0x000000C0;

static uint32_t s_dbgu_mr;

static serial_unit *dbgu_unit() { return serial_unit_of(serial_port::dbgu); }

static bool dbgu_set_mode(serial_unit *u, uint32_t mr) {
    static const char parities[8] = {'E', 'O', 'S', 'M', 'N', 'N', 'N', 'N'};
    uint32_t chmode = (mr >> 14) & 3;
    if ((mr & ~(DBGU_MR_BITS | DBGU_MR_IGNORED)) || chmode == 1 || chmode == 3)
        return false;
    u->format.parity = parities[(mr >> 9) & 7];
    u->loopback = chmode == 2;
    return true;
}

static uint32_t dbgu_read(uint32_t off, int width) {
    serial_unit *u = dbgu_unit();
    serial_update(u);
    uint32_t v = 0;
    bool ok = width == 4;
    if (ok) {
        switch (off) {
        case 0x04: v = s_dbgu_mr; break;
        case 0x10: v = u->imr; break;
        case 0x14: v = serial_status(u); break;
        case 0x18: v = serial_read_rhr(u); break;
        case 0x20: v = u->cd; break;
        case 0x40: v = DBGU_CIDR; break;
        case 0x44: v = 0; break;
        case 0x48: v = 0; break;
        default: ok = serial_pdc_read(u, off, &v);
        }
    }
    if (!ok)
        bus_bad_access("dbgu", "no such readable register", off, width);
    serial_signal(u);
    return v;
}

static bool dbgu_write_reg(serial_unit *u, uint32_t off, uint32_t v) {
    switch (off) {
    case 0x00:
        if (v & ~CR_COMMON)
            return false;
        serial_control(u, v);
        return true;
    case 0x04:
        if (!dbgu_set_mode(u, v))
            return false;
        s_dbgu_mr = v & DBGU_MR_BITS;
        serial_settings_changed(u);
        return true;
    case 0x08: u->imr |= v & DBGU_IR_BITS; return true;
    case 0x0C: u->imr &= ~v; return true;
    case 0x1C: serial_write_thr(u, (uint8_t)v); return true;
    case 0x20:
        u->cd = v & 0xFFFF;
        serial_settings_changed(u);
        return true;
    case 0x48: return v == 0;  // the force-NTRST bit is not modelled
    }
    return serial_pdc_write(u, off, v);
}

static void dbgu_write(uint32_t off, uint32_t v, int width) {
    serial_unit *u = dbgu_unit();
    serial_update(u);
    if (width != 4 || !dbgu_write_reg(u, off, v))
        bus_bad_access("dbgu", "register or mode not modelled", off, width);
    serial_answered(u);
}

static const bus_model s_dbgu_model = {"dbgu", 0xFFFFF200, 0x200, dbgu_read, dbgu_write,
                                          true};

int dbgu_attach() {
    serial_unit *u = dbgu_unit();
    serial_unit_init(u);
    u->name = "dbgu";
    u->port = serial_port::dbgu;
    u->pid = -1;
    u->pins_port = PIO_A;
    u->rxd = 9;
    u->txd = 10;
    s_dbgu_mr = 0;
    return bus_attach(&s_dbgu_model);
}
