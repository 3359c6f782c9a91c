// The console pseudo-terminal on USART0: what a program types on the terminal side arrives in
// the USART at the firmware's rate, what the USART sends appears there, and the firmware's
// speed reaches the terminal's settings.
#include <fcntl.h>
#include <poll.h>
#include <atomic>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include "serial_test_util.h"

class serial_console : public board_fixture {
protected:
    void SetUp() override {
        board_fixture::SetUp();
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        termios t;
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        cfmakeraw(&t);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
        attach(master);
    }
    void TearDown() override {
        attach(-1);  // the helper lets go of the descriptor
        close(slave);
        close(master);
        board_fixture::TearDown();
    }
    void attach(int fd) {
        cpu_reset();
        cpu_set_realtime(false);
        board_config cfg;
        cfg.state_dir = dir.c_str();
        cfg.console_fd = fd;
        ASSERT_EQ(board_init(&cfg), 0);
    }
    // What the terminal side reads within a few seconds of wall time, up to n bytes.
    std::string read_terminal(size_t n) {
        std::string s;
        char b[256];
        pollfd p = {slave, POLLIN, 0};
        while (s.size() < n && poll(&p, 1, 5000) == 1) {
            ssize_t k = read(slave, b, std::min(sizeof b, n - s.size()));
            if (k <= 0)
                break;
            s.append(b, (size_t)k);
        }
        return s;
    }
    speed_t terminal_speed() {
        termios t;
        tcgetattr(slave, &t);
        return cfgetospeed(&t);
    }
    int master = -1, slave = -1;
};

// A kernel thread waits for USART0's interrupt (the service routine masks it; the waiter
// unmasks it for the next one).
static cyg_sem_t s_us0_irq;
static cyg_interrupt s_us0_in;
static cyg_uint32 us0_isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_mask(v);
    cyg_interrupt_acknowledge(v);
    return CYG_ISR_HANDLED | CYG_ISR_CALL_DSR;
}
static void us0_dsr(cyg_vector_t, cyg_uint32, cyg_addrword_t) { cyg_semaphore_post(&s_us0_irq); }

// Opens USART0 with a PDC buffer of n bytes and its end interrupt enabled.
static void receive_into(uint8_t *buf, uint32_t n, uint32_t rate) {
    cyg_handle_t h;
    cyg_semaphore_init(&s_us0_irq, 0);
    cyg_interrupt_create(PID_US0, 3, 0, us0_isr, us0_dsr, &h, &s_us0_in);
    cyg_interrupt_attach(h);
    serial_open(serial_port::us0, rate);
    hw_write32(AIC_SMR + 4 * PID_US0, 0x03);
    hw_write32(US0 + PDC_RPR, (uint32_t)(uintptr_t)buf);
    hw_write32(US0 + PDC_RCR, n);
    hw_write32(US0 + PDC_PTCR, 1);
    hw_write32(US0 + US_IER, CSR_ENDRX);
    hw_write32(AIC_IECR, 1u << PID_US0);
}

// Writes all of bytes on the terminal side; blocks while the line is behind, as a terminal does.
static void type_all(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t k = write(fd, bytes.data() + done, bytes.size() - done);
        if (k <= 0)
            break;
        done += (size_t)k;
    }
}

TEST_F(serial_console, typed_bytes_arrive_in_the_usart_ten_bit_times_apart) {
    static uint8_t buf[100];
    static uint64_t waited_ns;
    std::string typed;
    for (int i = 0; i < 100; i++)
        typed += (char)('A' + i % 26);
    run([&] {
        receive_into(buf, sizeof buf, 9600);
        ASSERT_EQ(write(slave, typed.data(), typed.size()), (ssize_t)typed.size());
        uint64_t t0 = cpu_now_ns();
        cyg_semaphore_wait(&s_us0_irq);  // the idle CPU waits for the terminal
        waited_ns = cpu_now_ns() - t0;
    });
    EXPECT_EQ(std::string((char *)buf, sizeof buf), typed);
    uint64_t f = frame_ns(9600);
    EXPECT_GE(waited_ns, 100 * f);
    EXPECT_LE(waited_ns, 100 * f + 2000000) << "the end interrupt comes at the next tick";
}

TEST_F(serial_console, a_long_paste_arrives_whole_and_in_order) {
    static uint8_t buf[20000];
    std::string typed;
    for (int i = 0; i < (int)sizeof buf; i++)
        typed += (char)(i * 7 + i / 251);
    std::thread typist;
    run([&] {
        receive_into(buf, sizeof buf, 115200);
        typist = std::thread([&] { type_all(slave, typed); });
        cyg_semaphore_wait(&s_us0_irq);
    });
    typist.join();
    EXPECT_TRUE(std::string((char *)buf, sizeof buf) == typed);
    EXPECT_GE(cpu_now_ns(), sizeof buf * frame_ns(115200));
}

// A PC program may write far ahead of the line and flush its side of the pseudo-terminal
// right after (lrzsz's rx does as it ends): Linux then discards what the pseudo-terminal still
// holds, so korvex-sim must have taken every byte at once. In real time, the writer flushes
// once the line has moved a fifth of each burst; every burst is whole at the instrument.
TEST_F(serial_console, a_burst_its_writer_flushes_while_the_line_is_behind_arrives_whole) {
    constexpr uint32_t BURST = 20000, MOVED_BEFORE_FLUSH = BURST / 5, ROUNDS = 3;
    static uint8_t buf[BURST];
    std::string typed;
    for (uint32_t i = 0; i < BURST; i++)
        typed += (char)(i * 13 + i / 241);
    bool whole[ROUNDS] = {};
    std::string got[ROUNDS];
    run([&] {
        cpu_set_realtime(true);
        receive_into(buf, sizeof buf, 115200);
        for (uint32_t r = 0; r < ROUNDS; r++) {
            if (r > 0) {  // the same transfer again
                memset(buf, 0, sizeof buf);
                hw_write32(US0 + PDC_RPR, (uint32_t)(uintptr_t)buf);
                hw_write32(US0 + PDC_RCR, BURST);
                hw_write32(US0 + US_IER, CSR_ENDRX);
                cyg_interrupt_unmask(PID_US0);
            }
            std::atomic<bool> written{false};
            std::thread writer([&] {
                type_all(slave, typed);
                tcdrain(slave);
                written = true;
            });
            while (!written || hw_read32(US0 + PDC_RCR) > BURST - MOVED_BEFORE_FLUSH)
                cyg_thread_delay(1);
            writer.join();
            tcflush(slave, TCIOFLUSH);
            // the rest takes 1.4 s at the line's rate; 10 s bounds a burst cut short
            whole[r] = cyg_semaphore_timed_wait(&s_us0_irq, cyg_current_time() + 10000);
            got[r].assign((char *)buf, sizeof buf);
            if (!whole[r])
                break;
        }
        cpu_set_realtime(false);
    });
    for (uint32_t r = 0; r < ROUNDS; r++) {
        EXPECT_TRUE(whole[r]) << "burst " << r << ": its end never came";
        EXPECT_TRUE(got[r] == typed) << "burst " << r;
    }
}

TEST_F(serial_console, bytes_the_usart_sends_appear_on_the_terminal) {
    run([] {
        serial_open(serial_port::us0, 115200);
        serial_put(serial_port::us0, "korvex> ");
        serial_wait(serial_port::us0, CSR_TXEMPTY, 10000000);
    });
    EXPECT_EQ(read_terminal(8), "korvex> ");
}

TEST_F(serial_console, the_firmware_speed_becomes_the_terminal_speed_where_linux_has_it) {
    struct {
        uint32_t rate;
        speed_t want;
    } cases[] = {{57600, B57600}, {115200, B115200}, {9600, B9600},
                 {400000, B9600}};  // no code for 400000 bit/s: the speed stays
    run([&] {
        serial_open(serial_port::us0, 9600);
        for (auto &c : cases) {
            hw_write32(US0 + US_BRGR, divisor_for(c.rate));
            EXPECT_EQ(terminal_speed(), c.want) << c.rate;
        }
    });
}
