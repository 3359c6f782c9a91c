// The USART model as a driver relies on it: byte timing at the set rate, the receiver with
// overrun, PDC reception with the next-buffer switch, the receiver time-out, interrupt-driven
// transmission, and what a disagreeing peer or an unassigned pin does to the line.
#include <cstring>
#include "serial_test_util.h"

using serial_usart = board_fixture;

constexpr uint32_t AIC_LEVEL = 0x03, AIC_EDGE = 0x23;  // SMR: priority 3, level / rising edge
constexpr uint64_t SERIAL_ANSWER_NS_TEST = 2000000;     // receive events wait this for an answer

static bool us0_pending() { return hw_read32(AIC_IPR) >> PID_US0 & 1; }

TEST_F(serial_usart, a_byte_takes_ten_bit_times_at_the_set_rate_and_a_second_follows_back_to_back) {
    for (uint32_t rate : {9600u, 115200u, 400000u}) {
        power_on();
        recording_peer peer;
        serial_connect(serial_port::us0, &peer.peer);
        run([&] {
            serial_open(serial_port::us0, rate);
            uint64_t f = frame_ns(rate);
            hw_write32(US0 + US_THR, 'A');
            uint64_t t0 = cpu_now_ns();
            EXPECT_TRUE(hw_read32(US0 + US_CSR) & CSR_TXRDY) << "A went on to the shifter";
            hw_write32(US0 + US_THR, 'B');
            EXPECT_FALSE(hw_read32(US0 + US_CSR) & CSR_TXRDY) << "B waits in THR";
            ASSERT_TRUE(serial_wait(serial_port::us0, CSR_TXRDY, 2 * f));
            EXPECT_NEAR((double)cpu_now_ns(), (double)(t0 + f), 1500) << rate;
            EXPECT_FALSE(hw_read32(US0 + US_CSR) & CSR_TXEMPTY);
            ASSERT_TRUE(serial_wait(serial_port::us0, CSR_TXEMPTY, 2 * f));
            EXPECT_NEAR((double)cpu_now_ns(), (double)(t0 + 2 * f), 1500) << rate;
            ASSERT_EQ(peer.bytes, "AB");
            EXPECT_NEAR((double)peer.times[0], (double)(t0 + f), 2) << rate;
            EXPECT_NEAR((double)(peer.times[1] - peer.times[0]), (double)f, 2) << rate;
        });
    }
}

TEST_F(serial_usart, received_bytes_come_a_frame_apart_and_an_unread_one_is_overrun) {
    run([] {
        serial_open(serial_port::us0, 115200);
        uint64_t f = frame_ns(115200);
        uint64_t t0 = cpu_now_ns();
        ASSERT_EQ(serial_send(serial_port::us0, (const uint8_t *)"xyz", 3, t0), 3);
        ASSERT_TRUE(serial_wait(serial_port::us0, CSR_RXRDY, 2 * f));
        EXPECT_NEAR((double)cpu_now_ns(), (double)(t0 + f), 1500);
        EXPECT_EQ(hw_read32(US0 + US_RHR), 'x');
        EXPECT_FALSE(hw_read32(US0 + US_CSR) & CSR_RXRDY) << "reading RHR clears RXRDY";
        while (cpu_now_ns() < t0 + 3 * f + 2000)
            hw_read32(US0 + US_IMR);  // y and z arrive unread
        uint32_t csr = hw_read32(US0 + US_CSR);
        EXPECT_TRUE(csr & CSR_OVRE);
        EXPECT_EQ(hw_read32(US0 + US_RHR), 'z') << "the newest byte overwrites RHR";
        hw_write32(US0 + US_CR, 0x100);  // RSTSTA
        EXPECT_FALSE(hw_read32(US0 + US_CSR) & CSR_OVRE);
        hw_write32(US0 + US_CR, 0x20);  // RXDIS: what comes now is lost
        serial_send(serial_port::us0, (const uint8_t *)"q", 1, cpu_now_ns());
        EXPECT_FALSE(serial_wait(serial_port::us0, CSR_RXRDY, 3 * f));
    });
}

// The driver's receive ring: the PDC fills one buffer, switches to the next, and when both are
// full the bytes fall into RHR. ENDRX is a level that holds while RCR is 0: a level source
// with ENDRX enabled stays pending until the driver gives the channel a buffer again. Bytes
// wait for that answer up to the answer time, then overrun as on the part.
TEST_F(serial_usart, pdc_fills_a_buffer_then_the_next_and_endrx_holds_while_the_count_is_zero) {
    static uint8_t a[4], b[4];
    run([] {
        serial_open(serial_port::us0, 115200);
        hw_write32(AIC_SMR + 4 * PID_US0, AIC_LEVEL);
        hw_write32(US0 + PDC_RPR, (uint32_t)(uintptr_t)a);
        hw_write32(US0 + PDC_RCR, 4);
        hw_write32(US0 + PDC_RNPR, (uint32_t)(uintptr_t)b);
        hw_write32(US0 + PDC_RNCR, 4);
        hw_write32(US0 + PDC_PTCR, 1);
        EXPECT_EQ(hw_read32(US0 + PDC_PTSR), 1u);
        hw_write32(US0 + US_IER, CSR_ENDRX);
        EXPECT_FALSE(us0_pending());
        uint64_t f = frame_ns(115200);
        serial_send(serial_port::us0, (const uint8_t *)"0123456789", 10, cpu_now_ns());
        ASSERT_TRUE(serial_wait(serial_port::us0, CSR_ENDRX, 9 * f));
        EXPECT_EQ(hw_read32(US0 + PDC_RPR), (uint32_t)(uintptr_t)b + 4);
        EXPECT_TRUE(hw_read32(US0 + US_CSR) & CSR_RXBUFF);
        EXPECT_TRUE(us0_pending());
        EXPECT_FALSE(serial_wait(serial_port::us0, CSR_RXRDY, 3 * f)) << "8 waits for the answer";
        ASSERT_TRUE(serial_wait(serial_port::us0, CSR_OVRE, SERIAL_ANSWER_NS_TEST + 3 * f));
        EXPECT_EQ(std::string((char *)a, 4), "0123");
        EXPECT_EQ(std::string((char *)b, 4), "4567");
        EXPECT_EQ(hw_read32(US0 + US_RHR), '9') << "8 and 9 landed in RHR";
        hw_write32(US0 + US_CR, 0x20);  // the receiver off, as when a ring is full
        EXPECT_TRUE(us0_pending()) << "ENDRX still asserted";
        hw_write32(US0 + PDC_RPR, (uint32_t)(uintptr_t)a);
        hw_write32(US0 + PDC_RCR, 4);
        EXPECT_FALSE(hw_read32(US0 + US_CSR) & CSR_ENDRX);
        EXPECT_FALSE(us0_pending());
    });
}

// A service routine that gives the PDC its next buffer at every ENDRX, as the terminal driver
// does, loses nothing at 400000 bit/s although it runs up to a timer tick after the event.
static void tx_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t);
static uint8_t s_rx[1000];
static uint32_t s_rx_next;
static cyg_sem_t s_rx_done;
static cyg_uint32 rx_isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_mask(v);
    cyg_interrupt_acknowledge(v);
    if (hw_read32(US0 + US_CSR) & CSR_ENDRX) {
        s_rx_next += 10;
        if (s_rx_next < sizeof s_rx) {
            hw_write32(US0 + PDC_RPR, (uint32_t)(uintptr_t)(s_rx + s_rx_next));
            hw_write32(US0 + PDC_RCR, 10);
        } else {
            hw_write32(US0 + US_IDR, CSR_ENDRX);
            cyg_semaphore_post(&s_rx_done);
        }
    }
    return CYG_ISR_HANDLED | CYG_ISR_CALL_DSR;
}

TEST_F(serial_usart, a_service_routine_answering_endrx_loses_no_byte_between_buffers) {
    static cyg_interrupt in;
    run([] {
        cyg_handle_t h;
        cyg_semaphore_init(&s_rx_done, 0);
        cyg_interrupt_create(PID_US0, 3, 0, rx_isr, tx_dsr, &h, &in);
        cyg_interrupt_attach(h);
        serial_open(serial_port::us0, 400000);
        hw_write32(AIC_SMR + 4 * PID_US0, AIC_EDGE);
        hw_write32(AIC_ICCR, 1u << PID_US0);
        hw_write32(AIC_IECR, 1u << PID_US0);
        hw_write32(US0 + PDC_RPR, (uint32_t)(uintptr_t)s_rx);
        hw_write32(US0 + PDC_RCR, 10);
        hw_write32(US0 + PDC_PTCR, 1);
        hw_write32(US0 + US_IER, CSR_ENDRX);
        static uint8_t sent[sizeof s_rx];
        for (size_t i = 0; i < sizeof sent; i++)
            sent[i] = (uint8_t)(i * 7 + i / 256);
        for (size_t at = 0; at < sizeof sent;)
            at += (size_t)serial_send(serial_port::us0, sent + at, (int)(sizeof sent - at),
                                      cpu_now_ns());
        cyg_semaphore_wait(&s_rx_done);
        EXPECT_EQ(memcmp(s_rx, sent, sizeof sent), 0);
        EXPECT_FALSE(hw_read32(US0 + US_CSR) & CSR_OVRE);
    });
    EXPECT_EQ(s_rx_next, sizeof s_rx) << "every buffer filled";
}

TEST_F(serial_usart, a_byte_waiting_in_rhr_goes_to_memory_when_the_channel_starts) {
    static uint8_t buf[4];
    run([] {
        serial_open(serial_port::us0, 115200);
        serial_send(serial_port::us0, (const uint8_t *)"s", 1, cpu_now_ns());
        ASSERT_TRUE(serial_wait(serial_port::us0, CSR_RXRDY, 2 * frame_ns(115200)));
        hw_write32(US0 + PDC_RPR, (uint32_t)(uintptr_t)buf);
        hw_write32(US0 + PDC_RCR, 4);
        hw_write32(US0 + PDC_PTCR, 1);
        EXPECT_EQ(buf[0], 's');
        EXPECT_EQ(hw_read32(US0 + PDC_RCR), 3u);
        EXPECT_FALSE(hw_read32(US0 + US_CSR) & CSR_RXRDY);
    });
}

// Receive reset as the driver does it: RTOR 800, STTTO. The time-out waits for a first byte,
// then rises 800 bit periods after the last one; STTTO clears it until bytes come again.
TEST_F(serial_usart, the_time_out_rises_800_bit_periods_after_the_last_byte) {
    run([] {
        serial_open(serial_port::us0, 115200);
        uint64_t f = frame_ns(115200), silence = 80 * f;
        hw_write32(US0 + US_RTOR, 800);
        hw_write32(US0 + US_CR, 1u << 11);  // STTTO
        EXPECT_FALSE(serial_wait(serial_port::us0, CSR_TIMEOUT, 3 * silence)) << "no byte yet";
        uint64_t t0 = cpu_now_ns();
        serial_send(serial_port::us0, (const uint8_t *)"hello", 5, t0);
        ASSERT_TRUE(serial_wait(serial_port::us0, CSR_TIMEOUT, 5 * f + 2 * silence));
        EXPECT_NEAR((double)cpu_now_ns(), (double)(t0 + 5 * f + silence), 1500);
        EXPECT_EQ(serial_get(serial_port::us0, 5, 0), "o") << "RHR holds the last byte";
        hw_write32(US0 + US_CR, 1u << 11);
        EXPECT_FALSE(hw_read32(US0 + US_CSR) & CSR_TIMEOUT);
        EXPECT_FALSE(serial_wait(serial_port::us0, CSR_TIMEOUT, 3 * silence));
        hw_write32(US0 + US_CR, 1u << 15);  // RETTO: counts from now, byte or not
        uint64_t t1 = cpu_now_ns();
        ASSERT_TRUE(serial_wait(serial_port::us0, CSR_TIMEOUT, 2 * silence));
        EXPECT_NEAR((double)cpu_now_ns(), (double)(t1 + silence), 1500);
    });
}

// A driver sending one byte per TXRDY interrupt with the AIC source on its rising edge, as the
// terminal driver configures it: every byte written raises the next interrupt.
static const char *s_text = "one byte per interrupt";
static size_t s_pos;
static int s_interrupts;
static cyg_sem_t s_sent;

static cyg_uint32 tx_isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_mask(v);
    cyg_interrupt_acknowledge(v);
    s_interrupts++;
    if (hw_read32(US0 + US_CSR) & CSR_TXRDY) {
        if (s_text[s_pos]) {
            hw_write32(US0 + US_THR, (uint8_t)s_text[s_pos++]);
        } else {
            hw_write32(US0 + US_IDR, CSR_TXRDY);
            cyg_semaphore_post(&s_sent);
        }
    }
    return CYG_ISR_HANDLED | CYG_ISR_CALL_DSR;
}

static void tx_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t) { cyg_interrupt_unmask(v); }

TEST_F(serial_usart, a_txrdy_interrupt_driven_writer_sends_everything_once_in_order) {
    static cyg_interrupt in;
    recording_peer peer;
    serial_connect(serial_port::us0, &peer.peer);
    run([] {
        cyg_handle_t h;
        cyg_semaphore_init(&s_sent, 0);
        serial_open(serial_port::us0, 115200);
        cyg_interrupt_create(PID_US0, 3, 0, tx_isr, tx_dsr, &h, &in);
        cyg_interrupt_attach(h);
        hw_write32(AIC_SMR + 4 * PID_US0, AIC_EDGE);
        hw_write32(AIC_ICCR, 1u << PID_US0);
        hw_write32(AIC_IECR, 1u << PID_US0);
        hw_write32(US0 + US_THR, (uint8_t)s_text[s_pos++]);
        hw_write32(US0 + US_IER, CSR_TXRDY);
        cyg_semaphore_wait(&s_sent);  // the last byte has been taken from THR
        EXPECT_TRUE(serial_wait(serial_port::us0, CSR_TXEMPTY, frame_ns(115200) + 1000));
    });
    EXPECT_EQ(peer.bytes, s_text);
    EXPECT_EQ(s_interrupts, (int)strlen(s_text));
    for (size_t i = 1; i < peer.times.size(); i++)
        ASSERT_GE(peer.times[i] - peer.times[i - 1], frame_ns(115200)) << i;
}

TEST_F(serial_usart, the_pdc_sends_a_buffer_and_its_successor) {
    static const char first[] = "abc", second[] = "de";
    recording_peer peer;
    serial_connect(serial_port::us0, &peer.peer);
    run([] {
        serial_open(serial_port::us0, 400000);
        hw_write32(US0 + PDC_TPR, (uint32_t)(uintptr_t)first);
        hw_write32(US0 + PDC_TCR, 3);
        hw_write32(US0 + PDC_TNPR, (uint32_t)(uintptr_t)second);
        hw_write32(US0 + PDC_TNCR, 2);
        hw_write32(US0 + PDC_PTCR, 1u << 8);
        EXPECT_TRUE(serial_wait(serial_port::us0, CSR_TXEMPTY, 7 * frame_ns(400000)));
        EXPECT_TRUE(hw_read32(US0 + US_CSR) & CSR_ENDTX);
    });
    EXPECT_EQ(peer.bytes, "abcde");
}

// Both ends must agree: a fixed-rate peer hears nothing from a unit at another rate or in
// another format, and its bytes arrive there as framing errors; bytes cross only on pins
// given to the unit.
TEST_F(serial_usart, a_disagreeing_rate_format_or_unassigned_pin_loses_the_bytes) {
    struct {
        const char *what;
        uint32_t rate, mr;
        uint32_t pin_pio;  // a pin taken back as PIO (0: none)
        bool crosses;
    } cases[] = {
        {"same rate, 8N1", 57600, MR_8N1, 0, true},
        {"rate 2 % off", 56400, MR_8N1, 0, true},
        {"rate 9600", 9600, MR_8N1, 0, false},
        {"even parity", 57600, 0x0C0, 0, false},
        {"7 data bits", 57600, 0x880, 0, false},
        {"TXD and RXD back to the PIO", 57600, MR_8N1, 3u << 8, false},
    };
    for (auto &c : cases) {
        power_on();
        recording_peer peer(57600);
        serial_connect(serial_port::us0, &peer.peer);
        std::string got;
        uint32_t csr = 0;
        run([&] {
            serial_open(serial_port::us0, c.rate, c.mr);
            if (c.pin_pio)
                hw_write32(PIOC + PIO_PER, c.pin_pio);
            serial_put(serial_port::us0, "ab");
            serial_send(serial_port::us0, (const uint8_t *)"cd", 2, cpu_now_ns());
            got = serial_get(serial_port::us0, 2, 2 * frame_ns(9600));
            serial_wait(serial_port::us0, CSR_TXEMPTY, 2 * frame_ns(9600));
            csr = hw_read32(US0 + US_CSR);
        });
        EXPECT_EQ(peer.bytes, c.crosses ? "ab" : "") << c.what;
        EXPECT_EQ(got, c.crosses ? "cd" : "") << c.what;
        bool framing = !c.crosses && !c.pin_pio;
        EXPECT_EQ((csr & CSR_FRAME) != 0, framing) << c.what;
    }
}

TEST_F(serial_usart, local_loopback_feeds_the_own_receiver) {
    recording_peer peer;
    serial_connect(serial_port::us2, &peer.peer);
    run([] {
        serial_open(serial_port::us2, 115200, MR_8N1 | 2u << 14);
        for (char c : std::string("loop")) {
            serial_put(serial_port::us2, std::string(1, c));
            EXPECT_EQ(serial_get(serial_port::us2, 1, 2 * frame_ns(115200)), std::string(1, c));
        }
    });
    EXPECT_EQ(peer.bytes, "") << "nothing goes out on the line";
}

TEST_F(serial_usart, the_debug_unit_runs_its_line_and_interrupts_on_the_system_source) {
    recording_peer peer;
    serial_connect(serial_port::dbgu, &peer.peer);
    run([] {
        serial_open(serial_port::dbgu, 115200, 0x800);
        hw_write32(AIC_SMR + 4 * PID_SYS, AIC_LEVEL);
        serial_put(serial_port::dbgu, "dbg");
        serial_send(serial_port::dbgu, (const uint8_t *)"k", 1, cpu_now_ns());
        hw_write32(DBGU + US_IER, CSR_RXRDY);
        EXPECT_FALSE(hw_read32(AIC_IPR) >> PID_SYS & 1);
        ASSERT_TRUE(serial_wait(serial_port::dbgu, CSR_RXRDY, 2 * frame_ns(115200)));
        EXPECT_TRUE(hw_read32(AIC_IPR) >> PID_SYS & 1);
        EXPECT_EQ(hw_read32(DBGU + US_RHR), 'k');
        EXPECT_FALSE(hw_read32(AIC_IPR) >> PID_SYS & 1);
        EXPECT_EQ(hw_read32(DBGU + 0x40), 0x019703A0u);
        serial_wait(serial_port::dbgu, CSR_TXEMPTY, 4 * frame_ns(115200));
    });
    EXPECT_EQ(peer.bytes, "dbg");
}

TEST_F(serial_usart, modes_the_model_does_not_have_fail_loudly) {
    EXPECT_DEATH(hw_write32(US1 + US_MR, MR_8N1 | 1u << 8), "usart1: register or mode");
    EXPECT_DEATH(hw_write32(US1 + US_CR, 1u << 9), "usart1: register or mode");
    EXPECT_DEATH(hw_read32(US1 + 0x40), "usart1: no such readable register");
}
