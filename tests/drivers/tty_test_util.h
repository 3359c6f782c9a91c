// tty_test_util.h - the board with its serial lines and co-processor models, the VFS, and the
// nodes of the serial devices (ttys0-2, ttydbgu, r8c, net/slip, null), for the tests of those
// drivers.
//
// tty_run(fn) runs fn as process 1 on a fresh CPU in virtual time after a start-up that
// attaches every board model on a temporary state folder (the M16C on USART1, the R8C on
// USART2, nothing on USART0 until a test connects a peer), boots the VFS and loads the serial
// devices as the kernel's start-up does (ttys1 and ttys2 start their co-processors then).
#pragma once
#include <string>
#include <vector>
#include "board.h"
#include "coproc.h"
#include "dev_test_util.h"
#include "serial.h"

namespace korvex {

struct tty_fixture : vfs_fixture {
    void SetUp() override;
    void TearDown() override;
    std::string dir;
};

// A body that never returns (it blocked with nothing left that could wake it) fails the test.
void tty_run(const tty_fixture &f, void (*fn)());

// A peer for a line (USART0 unless told) that records what the unit sends and sends what the
// test gives it, as fast as the line takes it (fed again whenever the line empties).
struct line_peer {
    serial_peer peer;
    serial_port port;
    std::string got;          // what the port sent
    std::string to_send;      // what is still to go
    bool echo = false;        // send back every byte received
    explicit line_peer(serial_port p = serial_port::us0);
    void connect();           // on its line (CPU thread)
    void send(const std::string &bytes);
};

// The USART's rate as its divisor register gives it.
double usart_rate(uint32_t base);

}  // namespace korvex
