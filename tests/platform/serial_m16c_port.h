// serial_m16c_port.h - the measurement co-processor's line as the instrument's relay holds it:
// its reset with the boot and mode lines, USART1 at the co-processor's rate, what comes back
// gathered by DMA, and the updater's case-blind search of an answer.
#pragma once
#include <cctype>
#include <string>
#include "serial_test_util.h"

namespace m16c_test {

constexpr uint64_t MS = 1000000;
constexpr uint32_t SHELL_RATE = 9600, BOOT_RATE = 115200;
constexpr uint8_t SOH = 0x01, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18;

inline void pio_out(uint32_t pio, int line, bool level) {
    hw_write32(pio + PIO_PER, 1u << line);
    hw_write32(pio + PIO_OER, 1u << line);
    hw_write32(pio + (level ? PIO_SODR : PIO_CODR), 1u << line);
}

// USART1 as the relay holds it, what it receives landing in a buffer by DMA.
struct m16c_port {
    static inline uint8_t rx[60000];  // the PDC count is 16 bits
    size_t seen = 0;  // bytes of rx handed out by take()

    // Resets the co-processor, the boot line low (its bootloader) or high and the mode line as
    // given, and opens the line at rate.
    void reset(bool bootloader, bool mode, uint32_t rate) {
        pio_out(PIOB, 22, false);
        pio_out(PIOB, 6, !bootloader);
        pio_out(PIOA, 15, mode);
        cyg_thread_delay(5);
        pio_out(PIOB, 22, true);
        cyg_thread_delay(30);
        serial_open(serial_port::us1, rate);
        hw_write32(US1 + PDC_RPR, (uint32_t)(uintptr_t)rx);
        hw_write32(US1 + PDC_RCR, sizeof rx);
        hw_write32(US1 + PDC_PTCR, 1);
        seen = 0;
    }
    size_t count() const { return sizeof rx - hw_read32(US1 + PDC_RCR); }
    // What came since the last take, after waiting until nothing more came for quiet_ms.
    std::string take(int quiet_ms = 20) {
        for (size_t before = count();; before = count()) {
            cyg_thread_delay(quiet_ms);
            if (count() == before)
                break;
        }
        std::string s((char *)rx + seen, count() - seen);
        seen = count();
        return s;
    }
    void send(const std::string &bytes) { serial_put(serial_port::us1, bytes); }
    std::string talk(const std::string &bytes, int quiet_ms = 20) {
        send(bytes);
        return take(quiet_ms);
    }
};

inline bool has(const std::string &text, const char *what) {  // the updater's case-blind search
    std::string a = text, b = what;
    for (auto &c : a)
        c = (char)tolower((unsigned char)c);
    for (auto &c : b)
        c = (char)tolower((unsigned char)c);
    return a.find(b) != std::string::npos;
}

}  // namespace m16c_test
