// serial_test_util.cpp - see serial_test_util.h.
#include "serial_test_util.h"
#include <cmath>

uint32_t serial_base(serial_port p) {
    // Indexed by serial_port in its order us0, us1, us2, dbgu; the wiring table below keeps the
    // same order.
    static const uint32_t bases[SERIAL_PORTS] = {US0, US1, US2, DBGU};
    return bases[(int)p];
}

uint32_t divisor_for(uint32_t rate) {
    // Adding 8 * rate, half of 16 * rate, before dividing rounds MCK / 16 / rate to the nearest
    // divisor.
    return (uint32_t)((CLOCK_MCK_HZ + 8ull * rate) / (16ull * rate));
}

double rate_of_divisor(uint32_t cd) { return (double)CLOCK_MCK_HZ / (16.0 * cd); }

uint64_t frame_ns(uint32_t rate) {
    // Ten bit times at the rate the rounded divisor really gives, rounded up to a whole ns.
    return (uint64_t)std::ceil(10 * 1e9 / rate_of_divisor(divisor_for(rate)));
}

void serial_open(serial_port p, uint32_t rate, uint32_t mr) {
    static const struct {
        uint32_t pio;
        uint32_t pins;
        int pid;
    } wiring[SERIAL_PORTS] = {
        {PIOC, 3u << 8, PID_US0}, {PIOC, 3u << 12, PID_US1},
        {PIOC, 3u << 14, PID_US2}, {PIOA, 3u << 9, PID_SYS},
    };
    uint32_t base = serial_base(p);
    auto &w = wiring[(int)p];
    hw_write32(PMC_PCER, 1u << w.pid);
    // Selects peripheral A for the pins, then takes them from the PIO for the unit.
    hw_write32(w.pio + 0x70, w.pins);  // ASR
    hw_write32(w.pio + PIO_PDR, w.pins);
    // Resets and disables receiver and transmitter (0xAC), then resets the status bits (0x100)
    // before enabling both (0x50), so no old error or byte survives the open.
    hw_write32(base + US_CR, 0xAC);
    hw_write32(base + US_MR, mr);
    hw_write32(base + US_BRGR, divisor_for(rate));
    hw_write32(base + US_CR, 0x100);
    hw_write32(base + US_CR, 0x50);
}

bool serial_wait(serial_port p, uint32_t bit, uint64_t max_ns) {
    uint64_t end = cpu_now_ns() + max_ns;
    while (!(hw_read32(serial_base(p) + US_CSR) & bit))
        if (cpu_now_ns() > end)
            return false;
    return true;
}

void serial_put(serial_port p, const std::string &bytes) {
    for (char c : bytes) {
        serial_wait(p, CSR_TXRDY, 1000000000ull);
        hw_write32(serial_base(p) + US_THR, (uint8_t)c);
    }
}

std::string serial_get(serial_port p, size_t n, uint64_t max_gap_ns) {
    std::string s;
    // Stops at n bytes or at the first gap longer than max_gap_ns; with 0 only a byte already in
    // RHR is read.
    while (s.size() < n && serial_wait(p, CSR_RXRDY, max_gap_ns))
        s += (char)hw_read32(serial_base(p) + US_RHR);
    return s;
}

static void record(void *ctx, uint8_t byte, uint64_t at_ns) {
    auto *r = (recording_peer *)ctx;
    r->bytes += (char)byte;
    r->times.push_back(at_ns);
}

// The peer is given this object as context and record as its receive callback.
recording_peer::recording_peer(uint32_t rate) : peer{this, rate, record, nullptr, nullptr} {}
