// console.cpp - USART0's far end: korvex-sim's console pseudo-terminal, as a USB serial
// adapter would be on the instrument.
//
// A helper host thread owns the descriptor (the master side, board_config.console_fd). What a
// terminal program types, it reads into the input buffer and rings the host I/O doorbell; on
// the CPU thread the doorbell's handler moves the bytes onto USART0's line, where they arrive
// one frame time apart at the rate the firmware set (and are lost while the receiver is off or
// has no rate, as on the part). What USART0 sends goes into the output buffer, which the helper
// writes to the descriptor. The first byte after a quiet spell wakes the helper; while output
// flows, the helper itself looks again every CONSOLE_LATENCY_MS and writes what came meanwhile,
// as a USB serial adapter gathers the bytes it receives into packets on its latency timer, so
// that the CPU thread pays for one wake-up per stretch of output, not one per byte (waking
// another host thread costs the emulated CPU more than a byte's frame at a high rate). The rate
// and frame format the firmware sets are applied to the pseudo-terminal as far as Linux allows
// (a pseudo-terminal keeps 8 data bits, no parity; a rate without a standard code is set only
// where the host supports arbitrary rates).
//
// Flow: the helper takes what the PC side writes at once, into an input buffer of
// CONSOLE_IN_MAX bytes, and the line paces it from there. A PC program may flush its side of
// the pseudo-terminal right after its last write (lrzsz's rx does as it ends), and Linux then
// discards whatever the pseudo-terminal still holds for korvex-sim: what the helper has taken
// is safe, so it never leaves bytes waiting in the kernel while the line is behind. (A byte the
// kernel has not handed over yet, a few microseconds after the write on a quiet host, is out
// of any reader's reach.) Only a writer more than CONSOLE_IN_MAX ahead of the line waits, as
// behind a real adapter pacing at the line rate. The output buffer holds CONSOLE_OUT_MAX bytes;
// beyond that, bytes nobody reads on the PC side are dropped (reported once), since a serial
// line has no flow control here and the CPU must never wait for the host. The descriptor is
// switched to non-blocking for this; korvex-sim holds the master without reading or writing it.
//
// The cable: korvex-sim's "cable pull" makes the image let go of its descriptor (console_unplug:
// the line has no far end, so what the instrument sends is lost and nothing arrives), and
// "cable plug" hands it the master of a new pseudo-terminal (console_plug), to which the line
// settings the firmware last made are applied, as a replugged adapter is set up again.
//
// Locking: s_con.m guards both buffers, the stop flag and helper_asleep; everything else is the
// CPU thread's while a helper runs, the helper's descriptors excepted.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include "board_internal.h"
#include "host_io.h"
#include "serial.h"

constexpr size_t CONSOLE_IN_MAX = 1024 * 1024;
constexpr size_t CONSOLE_OUT_MAX = 64 * 1024;
constexpr size_t CONSOLE_CHUNK = 512;
constexpr int CONSOLE_RETRY_MS = 20;  // pause while no terminal holds the other side
// While output flows, how long it gathers between two writes: an adapter's latency timer.
constexpr int CONSOLE_LATENCY_MS = 2;

struct console_fifo {
    uint8_t *buf;
    size_t cap, head, count;
};

static uint8_t s_in_buf[CONSOLE_IN_MAX], s_out_buf[CONSOLE_OUT_MAX];

static struct {
    std::mutex m;
    console_fifo in{s_in_buf, CONSOLE_IN_MAX, 0, 0}, out{s_out_buf, CONSOLE_OUT_MAX, 0, 0};
    bool stop = false;
    bool dropping = false;  // output is being dropped (reported once per stretch)
    bool helper_asleep = false;  // the helper waits with nothing to write: a new byte wakes it
    int fd = -1;
    int wake[2] = {-1, -1};  // CPU thread -> helper: output waiting, input room, stop
    pthread_t helper{};
    bool running = false;
    bool feeding = false;  // CPU thread: console_feed is moving bytes (no re-entry)
} s_con;

static size_t fifo_put(console_fifo &f, const uint8_t *p, size_t n) {
    n = std::min(n, f.cap - f.count);
    for (size_t i = 0; i < n; i++)
        f.buf[(f.head + f.count + i) % f.cap] = p[i];
    f.count += n;
    return n;
}

static size_t fifo_get(console_fifo &f, uint8_t *p, size_t n) {
    n = std::min(n, f.count);
    for (size_t i = 0; i < n; i++)
        p[i] = f.buf[(f.head + i) % f.cap];
    f.head = (f.head + n) % f.cap;
    f.count -= n;
    return n;
}

static void console_wake() {
    char c = 0;
    if (write(s_con.wake[1], &c, 1) < 0 && errno != EAGAIN)
        perror("console: wake");
}

// ---------------------------------------------------------------- helper thread
// What a transfer with the descriptor found: done (or nothing to do now), no terminal on the
// other side (pause before the next try), or the descriptor gone for good.
enum class console_io { done, absent, gone };

static console_io console_failed(ssize_t n) {
    if (n == 0)
        return console_io::gone;  // end of file: not a terminal, and nobody writes any more
    if (errno == EAGAIN || errno == EINTR)
        return console_io::done;
    return errno == EIO ? console_io::absent : console_io::gone;
}

static console_io console_take_input() {
    uint8_t b[CONSOLE_CHUNK];
    size_t room;
    {
        std::lock_guard<std::mutex> lk(s_con.m);
        room = std::min(sizeof b, s_con.in.cap - s_con.in.count);
    }
    ssize_t n = read(s_con.fd, b, room);
    if (n <= 0)
        return console_failed(n);
    {
        std::lock_guard<std::mutex> lk(s_con.m);
        fifo_put(s_con.in, b, (size_t)n);
    }
    host_io_ring();
    return console_io::done;
}

static console_io console_flush_output() {
    uint8_t b[CONSOLE_CHUNK];
    size_t n;
    {
        std::lock_guard<std::mutex> lk(s_con.m);
        console_fifo peek = s_con.out;
        n = fifo_get(peek, b, sizeof b);
    }
    ssize_t w = write(s_con.fd, b, n);
    if (w <= 0)
        return w == 0 ? console_io::done : console_failed(w);
    std::lock_guard<std::mutex> lk(s_con.m);
    fifo_get(s_con.out, b, (size_t)w);
    return console_io::done;
}

static void console_drain_wake() {
    char b[64];
    while (read(s_con.wake[0], b, sizeof b) > 0) {
    }
}

// One turn of the helper: waits (for wait_ms, -1: until something happens) for input, for the
// descriptor to take output when want_out, and for the wake-up pipe; then moves what it can.
// Returns what the descriptor did, and in wrote whether output went out.
static console_io console_turn(bool want_out, int wait_ms, bool *wrote) {
    short want = want_out ? POLLOUT : 0;
    {
        std::lock_guard<std::mutex> lk(s_con.m);
        if (s_con.in.count < s_con.in.cap)
            want |= POLLIN;
    }
    pollfd p[2] = {{s_con.fd, want, 0}, {s_con.wake[0], POLLIN, 0}};
    *wrote = false;
    if (poll(p, 2, wait_ms) < 0 && errno != EINTR)
        return console_io::gone;
    if (p[1].revents)
        console_drain_wake();
    short got = p[0].revents;
    console_io r = console_io::done;
    if (got & POLLNVAL)
        r = console_io::gone;
    else if (got & POLLIN)
        r = console_take_input();
    else if (got & (POLLHUP | POLLERR))
        r = console_io::absent;
    if (r == console_io::done && (got & POLLOUT)) {
        r = console_flush_output();
        *wrote = true;
    }
    if (r == console_io::absent)
        poll(&p[1], 1, CONSOLE_RETRY_MS);  // nobody on the other side: do not spin
    return r;
}

// After output went out, the helper gathers for a frame before it writes again; it sleeps
// until woken once a look finds nothing to write.
static void *console_helper(void *) {
    bool gathering = false;
    for (;;) {
        bool want_out;
        {
            std::lock_guard<std::mutex> lk(s_con.m);
            if (s_con.stop)
                break;
            want_out = !gathering && s_con.out.count > 0;
            s_con.helper_asleep = !gathering && !want_out;
        }
        bool wrote;
        if (console_turn(want_out, gathering ? CONSOLE_LATENCY_MS : -1, &wrote) == console_io::gone)
            break;
        gathering = wrote;
    }
    cpu_io_source(-1);
    return nullptr;
}

// ---------------------------------------------------------------- CPU thread
// Moves typed bytes onto the line while it has room: the doorbell's handler, and the line's
// idle notice when a long paste waits.
static void console_feed(void *) {
    if (s_con.feeding)
        return;
    s_con.feeding = true;
    for (;;) {
        uint8_t b[CONSOLE_CHUNK];
        size_t n;
        bool was_full;
        {
            std::lock_guard<std::mutex> lk(s_con.m);
            was_full = s_con.in.count == s_con.in.cap;
            size_t room = (size_t)serial_room(serial_port::us0);
            n = fifo_get(s_con.in, b, std::min(sizeof b, room));
        }
        if (!n)
            break;
        if (was_full)
            console_wake();
        serial_send(serial_port::us0, b, (int)n, cpu_now_ns());
    }
    s_con.feeding = false;
}

static void console_line_idle(void *) { console_feed(nullptr); }

static void console_receive(void *, uint8_t byte, uint64_t) {
    bool wake;
    {
        std::lock_guard<std::mutex> lk(s_con.m);
        if (!fifo_put(s_con.out, &byte, 1)) {
            if (!s_con.dropping)
                fprintf(stderr, "console: nobody reads the console line; output is dropped\n");
            s_con.dropping = true;
            return;
        }
        s_con.dropping = false;
        wake = s_con.helper_asleep;
        s_con.helper_asleep = false;
    }
    if (wake)
        console_wake();
}

// The standard rate code for a rate within the line tolerance, or B0 when there is none.
static speed_t console_speed_code(double rate) {
    static const struct {
        uint32_t rate;
        speed_t code;
    } codes[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},
        {150, B150},       {200, B200},       {300, B300},       {600, B600},
        {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000},
    };
    for (auto &c : codes)
        if (rate > 0 && (rate > c.rate ? rate - c.rate : c.rate - rate) <=
                            SERIAL_RATE_TOLERANCE * c.rate)
            return c.code;
    return B0;
}

// The firmware set the line: apply it to the pseudo-terminal (to its slave side: Linux
// applies a master's settings there). A rate of 0 (baud clock off) leaves the speed.
static void console_settings(void *) {
    termios t;
    if (tcgetattr(s_con.fd, &t) != 0)
        return;  // not a terminal: nothing to apply
    serial_format f = serial_get_format(serial_port::us0);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8, CS8};
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= sizes[std::min(std::max(f.data_bits, 5), 9) - 5];
    if (f.parity != 'N')
        t.c_cflag |= PARENB | (f.parity == 'O' || f.parity == 'M' ? PARODD : 0) |
                     (f.parity == 'M' || f.parity == 'S' ? CMSPAR : 0);
    if (f.stop_halves > 2)
        t.c_cflag |= CSTOPB;
    speed_t code = console_speed_code(f.rate);
    if (code != B0)
        cfsetspeed(&t, code);
    if (tcsetattr(s_con.fd, TCSANOW, &t) != 0)
        perror("console: line settings");
}

static const serial_peer s_console_peer = {nullptr, 0, console_receive, console_line_idle,
                                           console_settings};

static void console_stop() {
    if (!s_con.running)
        return;
    {
        std::lock_guard<std::mutex> lk(s_con.m);
        s_con.stop = true;
    }
    console_wake();
    pthread_join(s_con.helper, nullptr);
    close(s_con.wake[0]);
    close(s_con.wake[1]);
    s_con.running = false;
}

int console_attach(int fd) {
    console_stop();
    serial_connect(serial_port::us0, nullptr);
    if (fd < 0)
        return 0;
    s_con.in.head = s_con.in.count = s_con.out.head = s_con.out.count = 0;
    s_con.stop = s_con.dropping = s_con.feeding = s_con.helper_asleep = false;
    s_con.fd = fd;
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) {
        perror("console: cannot use the console descriptor");
        return -1;
    }
    if (host_io_register(console_feed, nullptr) < 0) {
        fprintf(stderr, "console: the host I/O handler table is full\n");
        return -1;
    }
    if (pipe2(s_con.wake, O_NONBLOCK | O_CLOEXEC) < 0) {
        perror("console: wake pipe");
        return -1;
    }
    serial_connect(serial_port::us0, &s_console_peer);
    cpu_io_source(+1);
    if (pthread_create(&s_con.helper, nullptr, console_helper, nullptr) != 0) {
        cpu_io_source(-1);
        serial_connect(serial_port::us0, nullptr);
        close(s_con.wake[0]);
        close(s_con.wake[1]);
        fprintf(stderr, "console: cannot start the helper thread\n");
        return -1;
    }
    s_con.running = true;
    return 0;
}

void console_unplug() {
    console_stop();
    serial_connect(serial_port::us0, nullptr);
    if (s_con.fd >= 0)
        close(s_con.fd);
    s_con.fd = -1;
}

int console_plug(int fd) {
    console_unplug();
    if (console_attach(fd) < 0) {
        console_unplug();
        return -1;
    }
    console_settings(nullptr);
    return 0;
}
