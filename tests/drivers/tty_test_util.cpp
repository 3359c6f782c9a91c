// tty_test_util.cpp - the start-up of the serial driver tests.
#include "tty_test_util.h"
#include "bus.h"
#include "driver_boot_util.h"
#include "fs/vfs.h"
#include "fs/vfs_syscall.h"
#include "kernel_harness.h"
#include "test_temp_dir.h"

namespace korvex {

// These statics carry the fixture's folder and the body into the capture-less lambda given to
// kernel_harness_run.
static std::string s_dir;
static void (*s_fn)();
static bool s_returned;

static void tty_nodes() {
    // /dev/net must exist before the slip node under it is made.
    vfs_mkdir("/dev/net", 0);
    for (int n : {DEV_NULL, DEV_TTYS0, DEV_TTYS1, DEV_TTYS2, DEV_TTYDBGU, DEV_R8C, DEV_SLIP})
        driver_node(n);
}

void tty_run(const tty_fixture &f, void (*fn)()) {
    s_dir = f.dir;
    s_fn = fn;
    s_returned = false;
    kernel_harness_run([] {
        driver_boot(s_dir, tty_nodes);
        s_fn();
        // Set only once the body returns. If the harness stops while the body is still blocked, it
        // stays false and the test fails below.
        s_returned = true;
        cpu_stop();
    });
    if (!s_returned)
        ADD_FAILURE() << "the test body never returned: it waits for something that never comes";
}

void tty_fixture::SetUp() {
    dir = test_temp_dir_make("tty_test");
    ASSERT_FALSE(dir.empty());
}

void tty_fixture::TearDown() { test_temp_dir_remove(dir); }

// Sends what the line takes now and keeps the rest. The serial layer calls this again whenever the
// line empties.
static void line_feed(void *ctx) {
    auto *l = (line_peer *)ctx;
    if (l->to_send.empty())
        return;
    int n = serial_send(l->port, (const uint8_t *)l->to_send.data(),
                        (int)l->to_send.size(), cpu_now_ns());
    // serial_send returns how many bytes it accepted, and only those are dropped from to_send.
    l->to_send.erase(0, (size_t)n);
}

static void line_receive(void *ctx, uint8_t byte, uint64_t at_ns) {
    auto *l = (line_peer *)ctx;
    l->got += (char)byte;
    if (l->echo)
        serial_send(l->port, &byte, 1, at_ns);
}

// The peer's context is this object, so both callbacks can reach it.
line_peer::line_peer(serial_port p) : peer{this, 0, line_receive, line_feed, nullptr}, port(p) {}

void line_peer::connect() { serial_connect(port, &peer); }

void line_peer::send(const std::string &bytes) {
    to_send += bytes;
    line_feed(this);
}

double usart_rate(uint32_t base) {
    uint32_t cd = hw_read32(base + 0x20) & 0xFFFF;
    // Rate = PLLA clock / (16 * CD), with CD taken from the low 16 bits of BRGR. A zero divisor
    // gives 0 instead of a division by zero.
    return cd ? (double)CLOCK_PLLA_HZ / (16.0 * cd) : 0;
}

}  // namespace korvex
