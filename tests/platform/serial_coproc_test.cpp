// The co-processors on their lines: the M16C's reset, boot and mode lines, its IRQ1 edges and
// identification answer; the R8C's register window, pacing line, interrupt and reset.
#include <cstring>
#include <unistd.h>
#include "coproc.h"
#include "serial_test_util.h"

using serial_coproc = board_fixture;

// Rising edges on a line, with their times.
struct edge_counter {
    // Times in CPU nanoseconds of each rising edge. changes counts every change in either
    // direction.
    std::vector<uint64_t> rises;
    int changes = 0;
    void watch(int port, int line) {
        ASSERT_EQ(pio_watch(port, line, on_change, this), 0);
    }
    // The callback receives port, line and the new level. Only the level is used here.
    static void on_change(void *ctx, int, int, bool level) {
        auto *e = (edge_counter *)ctx;
        e->changes++;
        if (level)
            e->rises.push_back(cpu_now_ns());
    }
};

constexpr uint64_t MS = 1000000;

// Puts the line under PIO control, makes it an output, then sets or clears it.
static void pio_out(uint32_t pio, int line, bool level) {
    hw_write32(pio + PIO_PER, 1u << line);
    hw_write32(pio + PIO_OER, 1u << line);
    hw_write32(pio + (level ? PIO_SODR : PIO_CODR), 1u << line);
}

// Waits up to 100 ms for the transmitter to empty, so the bytes have fully left the line before
// the next step.
static void send_and_drain(serial_port p, const std::string &bytes) {
    serial_put(p, bytes);
    serial_wait(p, CSR_TXEMPTY, 100 * MS);
}

// ---------------------------------------------------------------- M16C
TEST_F(serial_coproc, the_m16c_gives_its_ready_edge_a_start_time_after_reset_release) {
    // PB6 high selects the firmware and low the resident bootloader, and PA15 is copied to the
    // mode. Only the firmware gives an IRQ1 edge, which is why edges is 0 for the bootloader.
    struct {
        const char *what;
        bool boot_line, mode_line;
        int edges;
    } cases[] = {
        {"firmware", true, false, 1},
        {"firmware, mode line high", true, true, 1},
        {"resident bootloader", false, true, 0},
    };
    for (auto &c : cases) {
        // Each case starts from a fresh board, so starts is expected to be 1.
        power_on();
        edge_counter irq1;
        irq1.watch(PIO_B, 30);
        uint64_t released = 0;
        run([&] {
            // PB22 low holds the M16C in reset while the boot and mode lines are set.
            pio_out(PIOB, 22, false);
            EXPECT_FALSE(m16c_get_state().running) << c.what;
            pio_out(PIOB, 6, c.boot_line);
            pio_out(PIOA, 15, c.mode_line);
            // Delays are in ticks of 1 ms, as the R8C_GAP_NS / MS delays further down show.
            cyg_thread_delay(10);
            // PB22 is already an output, so setting it releases reset. Its time is the reference
            // for the expected edge at released + M16C_START_NS, within 1 ms.
            hw_write32(PIOB + PIO_SODR, 1u << 22);
            released = cpu_now_ns();
            cyg_thread_delay(10);
            EXPECT_FALSE(m16c_get_state().running) << c.what << ": still starting";
            cyg_thread_delay(40);
        });
        m16c_state st = m16c_get_state();
        EXPECT_TRUE(st.running) << c.what;
        EXPECT_EQ(st.starts, 1) << c.what;
        EXPECT_EQ(st.bootloader, !c.boot_line) << c.what;
        EXPECT_EQ(st.mode, c.mode_line) << c.what;
        ASSERT_EQ((int)irq1.rises.size(), c.edges) << c.what;
        if (c.edges) {
            EXPECT_NEAR((double)irq1.rises[0], (double)(released + M16C_START_NS), 1.0 * MS)
                << c.what;
        }
    }
}

TEST_F(serial_coproc, the_m16c_firmware_gives_one_irq1_edge_per_byte_received_and_none_in_reset) {
    edge_counter irq1;
    irq1.watch(PIO_B, 30);
    size_t running_edges = 0;
    run([&] {
        serial_open(serial_port::us1, M16C_LINK_RATE);
        // Each of the five bytes gives one IRQ1 edge. After PB22 goes low, the three further bytes
        // add none, so the total stays 5.
        send_and_drain(serial_port::us1, "12345");
        running_edges = irq1.rises.size();
        pio_out(PIOB, 22, false);
        send_and_drain(serial_port::us1, "678");
    });
    EXPECT_EQ(running_edges, 5u);
    EXPECT_EQ(irq1.rises.size(), 5u);
}

// The link's frame {u16 length, u16 address, data, 0, CRC-16/MODBUS low byte} in SLIP.
static uint8_t modbus_crc_low(const std::string &b) {
    // CRC-16/MODBUS starts at 0xFFFF and shifts right with the reflected polynomial 0xA001. Only
    // its low byte travels in the frame.
    uint16_t crc = 0xFFFF;
    for (unsigned char c : b) {
        crc ^= c;
        for (int i = 0; i < 8; i++)
            crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return (uint8_t)crc;
}

// Length and address go little-endian. Example: address 0x0100 with data 0A 01 gives 02 00 00 01
// 0A 01 00 followed by the check byte.
static std::string link_frame(uint16_t addr, const std::string &data, bool good_crc = true) {
    std::string raw;
    raw += (char)data.size();
    raw += (char)(data.size() >> 8);
    raw += (char)addr;
    raw += (char)(addr >> 8);
    raw += data;
    // Flipping bit 0 makes the check byte wrong on purpose.
    uint8_t check = modbus_crc_low(raw) ^ (good_crc ? 0 : 1);  // over header and data
    raw += '\0';
    raw += (char)check;
    // C0 opens and closes the frame. Inside it, a C0 byte becomes DB DC and a DB byte becomes DB
    // DD.
    std::string slip = "\xC0";
    for (char c : raw) {
        if (c == '\xC0')
            slip += "\xDB\xDC";
        else if (c == '\xDB')
            slip += "\xDB\xDD";
        else
            slip += c;
    }
    return slip + "\xC0";
}

// The frames in what came back, decoded.
static std::vector<std::string> slip_frames(const std::string &line) {
    std::vector<std::string> frames;
    std::string f;
    bool esc = false;
    for (char c : line) {
        // Adjacent C0 bytes yield no empty frame, and bytes after the last C0 are dropped as an
        // unfinished frame. An escape followed by any other byte keeps that byte.
        if (c == '\xC0') {
            if (!f.empty())
                frames.push_back(f);
            f.clear();
        } else if (esc) {
            f += c == '\xDC' ? '\xC0' : c == '\xDD' ? '\xDB' : c;
            esc = false;
        } else if (c == '\xDB') {
            esc = true;
        } else {
            f += c;
        }
    }
    return frames;
}

TEST_F(serial_coproc, the_identification_request_is_answered_with_status_and_identification) {
    struct {
        const char *what;
        uint32_t rate;
        std::string frame;
        int answers;
    } cases[] = {
        {"identification request", M16C_LINK_RATE, link_frame(0x0100, "\x0A\x01"), 3},
        {"stop", M16C_LINK_RATE, link_frame(0x0100, std::string("\x07\x00", 2)), 1},
        {"bad check byte", M16C_LINK_RATE, link_frame(0x0100, "\x0A\x01", false), 0},
        {"another block", M16C_LINK_RATE, link_frame(0x0200, "\x0A\x01"), 0},
        {"line at 115200 bit/s", 115200, link_frame(0x0100, "\x0A\x01"), 0},
    };
    for (auto &c : cases) {
        power_on();
        std::string back;
        run([&] {
            serial_open(serial_port::us1, c.rate);
            serial_put(serial_port::us1, c.frame);
            back = serial_get(serial_port::us1, 1000, (M16C_ANSWER_MS + 3) * MS);
        });
        auto frames = slip_frames(back);
        ASSERT_EQ((int)frames.size(), c.answers) << c.what;
        for (auto &f : frames) {
            // The smallest frame is 6 bytes: length (2), address (2), a zero and the check byte.
            // So a frame with n data bytes is n + 6 long.
            ASSERT_GE(f.size(), 6u) << c.what;
            size_t n = (uint8_t)f[0] | (uint8_t)f[1] << 8;
            EXPECT_EQ(f.size(), n + 6) << c.what;
            EXPECT_EQ(f[f.size() - 2], '\0');
            EXPECT_EQ((uint8_t)f.back(), modbus_crc_low(f.substr(0, f.size() - 2))) << c.what;
        }
        if (c.answers == 3) {
            uint8_t ident[M16C_IDENT_SIZE];
            m16c_ident_block(ident);
            // The identification frame goes to address 0x1300 between two frames to 0x1100, whose
            // first data byte is 01 and then 00.
            EXPECT_EQ(frames[0].substr(2, 3), std::string("\x00\x11\x01", 3));
            EXPECT_EQ(frames[1].substr(2, 2), std::string("\x00\x13", 2));
            EXPECT_EQ(frames[1].substr(4, M16C_IDENT_SIZE),
                      std::string((char *)ident, M16C_IDENT_SIZE));
            EXPECT_EQ(frames[2].substr(2, 3), std::string("\x00\x11\x00", 3));
        }
    }
}

// ---------------------------------------------------------------- R8C
TEST_F(serial_coproc, an_r8c_read_request_is_answered_with_the_registers_cut_at_the_end) {
    struct {
        uint8_t index, count, n;
    } cases[] = {{70, 9, 9}, {70, 20, 9}, {0, 3, 3}, {78, 1, 1}, {79, 1, 0}, {10, 0, 0}};
    // Each register i holds 0x80 + i, so register 56 holds 0xB8.
    for (int i = 0; i < R8C_REGS; i++)
        r8c_set_reg(i, (uint8_t)(0x80 + i));
    std::vector<std::string> answers;
    run([&] {
        serial_open(serial_port::us2, R8C_LINK_RATE);
        for (auto &c : cases) {
            serial_put(serial_port::us2, std::string{'y', (char)c.index, (char)c.count});
            // A request is 'y', index, count. The answer is 'y', n, then n bytes, awaited for 2
            // ms.
            answers.push_back(serial_get(serial_port::us2, 2u + c.n, 2 * MS));
        }
    });
    for (size_t k = 0; k < answers.size(); k++) {
        auto &c = cases[k];
        std::string want{'y', (char)c.n};
        for (int i = 0; i < c.n; i++)
            want += (char)(0x80 + c.index + i);
        // Register 2 reads back masked by register 56. For {0, 3}, want[4] becomes 0x82 & 0xB8 =
        // 0x80.
        if (c.index <= 2 && 2 < c.index + c.n)
            want[2 + 2 - c.index] = (char)(0x82 & 0xB8);  // its events register 56 enables
        EXPECT_EQ(answers[k], want) << "{'y', " << (int)c.index << ", " << (int)c.count << "}";
    }
}

TEST_F(serial_coproc, an_r8c_write_from_register_53_on_reaches_its_file_without_answer) {
    std::string back;
    run([&] {
        serial_open(serial_port::us2, R8C_LINK_RATE);
        // Start 0x35 (53) with count 5 writes registers 53 to 57. A write request sends nothing
        // back within 5 ms.
        send_and_drain(serial_port::us2, std::string("z\x35\x05\x01\x02\x03\xC0\xFF", 8));
        back = serial_get(serial_port::us2, 1, 5 * MS);
    });
    EXPECT_EQ(back, "");
    const uint8_t want[] = {1, 2, 3, 0xC0, 0xFF};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(r8c_get_reg(53 + i), want[i]) << 53 + i;
    EXPECT_EQ(r8c_get_reg(58), 0) << "bound_voltage's high byte untouched";
}

TEST_F(serial_coproc, the_r8c_toggles_pc6_once_per_byte_and_drops_a_request_left_unfinished) {
    edge_counter pc6;
    pc6.watch(PIO_C, 6);
    std::string back;
    run([&] {
        serial_open(serial_port::us2, R8C_LINK_RATE);
        // A read request cut after its index byte. Waiting past R8C_GAP_NS drops it, so the late
        // 09 is taken as a stray byte and no answer comes.
        send_and_drain(serial_port::us2, "y\x46");
        cyg_thread_delay(R8C_GAP_NS / MS + 5);
        send_and_drain(serial_port::us2, "\x09");  // too late: taken as a stray byte
        back = serial_get(serial_port::us2, 1, 5 * MS);
    });
    // Three bytes received give three PC6 changes: one per byte, including the stray one.
    EXPECT_EQ(pc6.changes, 3);
    EXPECT_EQ(back, "");
}

// In real time a host that stalls the simulator past its catch-up bound makes the time jump to
// the wall clock; inside an R8C request that jump would open a gap the instrument never made.
// A stall before the R8C takes the request's first byte, or as it takes it, still leaves the
// request whole. Once the request has ended, or its gap has passed without its next byte, a
// stall makes the time follow the wall clock again (the R8C no longer holds it).
constexpr useconds_t HOST_STALL_US = 300000;
static bool s_stall_at_next_byte;
// Sleeps the host once, inside the PC6 change that the next received byte makes, then disarms
// itself.
static void stall_host_once(void *, int, int, bool) {
    if (s_stall_at_next_byte) {
        s_stall_at_next_byte = false;
        usleep(HOST_STALL_US);
    }
}
// The time a host stall lets pass for the CPU, seen by a thread that then waits a tick.
static uint64_t time_across_a_host_stall() {
    // A 300 ms host sleep followed by one tick. If simulated time follows the wall clock, the
    // difference is at least 100 ms.
    uint64_t t0 = cpu_now_ns();
    usleep(HOST_STALL_US);
    cyg_thread_delay(1);
    return cpu_now_ns() - t0;
}

TEST_F(serial_coproc, in_real_time_a_host_stall_inside_an_r8c_request_does_not_split_it) {
    ASSERT_EQ(pio_watch(PIO_C, 6, stall_host_once, nullptr), 0);
    enum class stall { before_the_first_byte, as_the_r8c_takes_it };
    const struct {
        stall at;
        uint8_t value;
    } cases[] = {{stall::before_the_first_byte, 0x5A}, {stall::as_the_r8c_takes_it, 0xA5}};
    for (auto &c : cases) {
        SCOPED_TRACE((int)c.at);
        uint64_t after_request = 0, after_unfinished = 0;
        run([&] {
            cpu_set_realtime(true);
            serial_open(serial_port::us2, R8C_LINK_RATE);
            // Arms the stall for the moment the R8C takes 'z'. In the other case, the sleep below
            // comes after 'z' is queued but before it is taken.
            s_stall_at_next_byte = c.at == stall::as_the_r8c_takes_it;
            serial_put(serial_port::us2, "z");
            if (c.at == stall::before_the_first_byte)
                usleep(HOST_STALL_US);
            serial_wait(serial_port::us2, CSR_TXEMPTY, 100 * MS);
            // The write request z 35 01 value goes out one drained byte at a time. Register 53
            // holding value shows it was taken whole.
            send_and_drain(serial_port::us2, "\x35");
            send_and_drain(serial_port::us2, "\x01");
            send_and_drain(serial_port::us2, std::string(1, (char)c.value));
            after_request = time_across_a_host_stall();
            // A lone 'z' opens a request that never ends. Waiting past its gap checks that time is
            // released again.
            send_and_drain(serial_port::us2, "z");  // never finished
            cyg_thread_delay(R8C_GAP_NS / MS + 5);
            after_unfinished = time_across_a_host_stall();
            cpu_set_realtime(false);
        });
        EXPECT_EQ(r8c_get_reg(53), c.value) << "the write request taken whole";
        EXPECT_GE(after_request, 100 * MS) << "the time held after the request";
        EXPECT_GE(after_unfinished, 100 * MS) << "the time held past the request's gap";
    }
}

TEST_F(serial_coproc, an_enabled_r8c_event_raises_irq0_and_a_read_covering_register_2_clears_it) {
    edge_counter irq0;
    irq0.watch(PIO_C, 2);
    std::string covering, other, enabled;
    bool pending = false;
    size_t rises_masked = 0, rises_enabled = 0;
    run([&] {
        serial_open(serial_port::us2, R8C_LINK_RATE);
        // The ICCR write clears any IRQ0 edge left pending before the events below are raised.
        hw_write32(AIC_SMR + 4 * PID_IRQ0, 0x63);
        hw_write32(AIC_ICCR, 1u << PID_IRQ0);
        r8c_raise_event(0x01);  // not enabled (register 56 is 0xC0 after a start)
        EXPECT_TRUE(irq0.rises.empty());
        // 0x40 is within the mask 0xC0, so IRQ0 rises and shows as pending in AIC_IPR.
        r8c_raise_event(0x40);
        pending = hw_read32(AIC_IPR) >> PID_IRQ0 & 1;
        // Registers 3 to 7 do not cover register 2, so this read leaves the interrupt as it is.
        serial_put(serial_port::us2, "y\x03\x05");
        other = serial_get(serial_port::us2, 7, 2 * MS);
        serial_put(serial_port::us2, std::string("y\x00\x03", 3));
        // Registers 0 to 2: byte 4 is register 2, showing 0x40 but not the masked 0x01. The read
        // clears 0x40.
        covering = serial_get(serial_port::us2, 5, 2 * MS);
        rises_masked = irq0.rises.size();
        // the mask enables the event that waited: IRQ0 rises, and the next read shows it
        send_and_drain(serial_port::us2, std::string("z\x38\x01\xC1", 4));
        rises_enabled = irq0.rises.size();
        serial_put(serial_port::us2, std::string("y\x02\x01", 3));
        enabled = serial_get(serial_port::us2, 3, 2 * MS);
    });
    EXPECT_EQ(rises_masked, 1u);
    EXPECT_TRUE(pending);
    ASSERT_EQ(covering.size(), 5u);
    EXPECT_EQ((uint8_t)covering[4], 0x40) << "the masked event is not shown";
    EXPECT_EQ(other.size(), 7u);
    EXPECT_EQ(rises_enabled, 2u) << "enabling a waiting event raises IRQ0";
    EXPECT_EQ(enabled, std::string("y\x01\x01", 3));
    EXPECT_EQ(r8c_get_reg(R8C_REG_INTERRUPT), 0) << "acknowledged by the read";
}

TEST_F(serial_coproc, a_reset_through_pc1_restarts_the_r8c_with_its_settings_and_start_flag) {
    std::string held, after;
    edge_counter pc6;
    pc6.watch(PIO_C, 6);
    int changes_held = 0;
    run([&] {
        serial_open(serial_port::us2, R8C_LINK_RATE);
        // Writes registers 52 to 56 as 0, 7, 7, 7, 7. This clears the start flag and changes the
        // settings that the restart is expected to restore.
        send_and_drain(serial_port::us2, std::string("z\x34\x05\x00\x07\x07\x07\x07", 8));
        EXPECT_EQ(r8c_get_reg(R8C_REG_FLG_START), 0);
        // PC1 low holds the R8C in reset. Bytes sent meanwhile get no answer and make no PC6
        // change.
        pio_out(PIOC, 1, false);
        EXPECT_FALSE(r8c_get_state().running);
        int before = pc6.changes;
        serial_put(serial_port::us2, "y\x00\x01");
        held = serial_get(serial_port::us2, 3, 5 * MS);
        changes_held = pc6.changes - before;
        // Releasing PC1 starts the R8C. Half of R8C_START_NS later it is still starting, and after
        // a further R8C_START_NS it answers again.
        hw_write32(PIOC + PIO_SODR, 1u << 1);
        cyg_thread_delay(R8C_START_NS / MS / 2);
        EXPECT_FALSE(r8c_get_state().running) << "still starting";
        cyg_thread_delay(R8C_START_NS / MS);
        serial_put(serial_port::us2, "y\x34\x05");
        after = serial_get(serial_port::us2, 7, 5 * MS);
    });
    EXPECT_EQ(held, "") << "held in reset it takes no bytes";
    EXPECT_EQ(changes_held, 0);
    EXPECT_EQ(r8c_get_state().starts, 1);
    // flg_start bit 0, the settings back: 53-55 0, enable_interrupt 0xC0, bound_voltage 158
    EXPECT_EQ(after, std::string("y\x05\x01\x00\x00\x00\xC0", 7));
}
