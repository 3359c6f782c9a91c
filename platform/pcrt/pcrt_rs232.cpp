// pcrt_rs232.cpp - the RS-232 library on a Linux serial device (termios).
//
// A COM port number maps to a device path through the port table (pcrt_ports.cpp). The line is
// raw: no echo, no line editing, no XON/XOFF, no hardware handshake, 8N1 at the given speed.
// Every read and write is bounded by the port's time-out, taken as a deadline for the whole
// call: a silent or stuck peer always ends the call. Reads that stop at a terminator take one
// byte at a time, so that nothing beyond the terminator leaves the kernel's queue and the
// flushes stay exact.
//
// Each port has its own lock, held for the whole of a call, so that closing a port from one
// thread never pulls the descriptor from under a read of the other.
#include "pcrt.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
struct com_port {
    std::mutex lock;
    int fd = -1;
    double timeout = 10.0;   // nominal seconds (scaled when used)
};
com_port com_table[PCRT_COM_MAX + 1];
thread_local int rs232_err = 0;

com_port *com_get(int port)
{
    if (port < 1 || port > PCRT_COM_MAX)
        return nullptr;
    return &com_table[port];
}

speed_t com_speed(long baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    default: return B0;
    }
}

int com_configure(int fd, long baud, int parity, int bits, int stop)
{
    termios t;
    if (tcgetattr(fd, &t) < 0)
        return -1;
    cfmakeraw(&t);
    speed_t sp = com_speed(baud);
    if (sp == B0)
        return -1;
    cfsetispeed(&t, sp);
    cfsetospeed(&t, sp);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag |= bits == 7 ? CS7 : bits == 6 ? CS6 : bits == 5 ? CS5 : CS8;
    if (parity == 1)
        t.c_cflag |= PARENB | PARODD;
    else if (parity == 2)
        t.c_cflag |= PARENB;
    if (stop == 2)
        t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t);
}

// Waits until fd is ready for `events` or the deadline passes: 1 ready, 0 time-out, -1 error.
int com_wait(int fd, short events, double deadline)
{
    for (;;) {
        double left = deadline - pcrt_now();
        if (left <= 0)
            return 0;
        pollfd p{fd, events, 0};
        int ms = (int)(left * 1000.0) + 1;
        int r = poll(&p, 1, ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            continue;   // re-check the deadline
        if (p.revents & events)
            return 1;
        return -1;      // hang-up or error without data
    }
}

double com_deadline(const com_port &c)
{
    return pcrt_now() + c.timeout * pcrt_time_scale();
}

// The common read: up to count bytes, stopping after the terminator when term >= 0.
int com_read(int port, char *buf, int count, int term)
{
    com_port *c = com_get(port);
    if (!c) {
        rs232_err = kRS_BadPortNumber;
        return rs232_err;
    }
    std::lock_guard<std::mutex> g(c->lock);
    if (c->fd < 0) {
        rs232_err = kRS_PortNotOpen;
        return rs232_err;
    }
    double deadline = com_deadline(*c);
    int n = 0;
    rs232_err = 0;
    while (n < count) {
        int w = com_wait(c->fd, POLLIN, deadline);
        if (w == 0) {
            rs232_err = kRS_IOTimeOut;
            pcrt_account_timeout(c->timeout);
            if (pcrt_virtual_clock_on())
                pcrt_virtual_advance(c->timeout);
            break;
        }
        if (w < 0) {
            rs232_err = kRS_UnknownSysError;
            break;
        }
        char ch;
        ssize_t r = term >= 0 ? read(c->fd, &ch, 1) : read(c->fd, buf + n, count - n);
        if (r < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (r <= 0) {
            rs232_err = kRS_UnknownSysError;
            break;
        }
        pcrt_account_bytes(0, r);
        if (term < 0) {
            n += (int)r;
            continue;
        }
        if ((unsigned char)ch == (unsigned char)term)
            break;
        buf[n++] = ch;
    }
    return n;
}
}  // namespace

int _GetRs232Err()
{
    return rs232_err;
}

int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int, int)
{
    com_port *c = com_get(port);
    if (!c)
        return rs232_err = kRS_BadPortNumber;
    const char *path = deviceName && *deviceName ? deviceName : pcrt_port_path(port);
    if (!path)
        return rs232_err = kRS_CannotOpenPort;
    std::lock_guard<std::mutex> g(c->lock);
    if (c->fd >= 0) {
        close(c->fd);
        c->fd = -1;
    }
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return rs232_err = kRS_CannotOpenPort;
    if (com_configure(fd, baudRate, parity, dataBits, stopBits) < 0) {
        close(fd);
        return rs232_err = kRS_InvalidParameter;
    }
    tcflush(fd, TCIOFLUSH);
    c->fd = fd;
    c->timeout = 10.0;
    return rs232_err = 0;
}

int CloseCom(int port)
{
    com_port *c = com_get(port);
    if (!c)
        return rs232_err = kRS_BadPortNumber;
    std::lock_guard<std::mutex> g(c->lock);
    if (c->fd < 0)
        return rs232_err = kRS_PortNotOpen;
    close(c->fd);
    c->fd = -1;
    return rs232_err = 0;
}

int ComWrt(int port, const char *buffer, int count)
{
    com_port *c = com_get(port);
    if (!c)
        return rs232_err = kRS_BadPortNumber;
    std::lock_guard<std::mutex> g(c->lock);
    if (c->fd < 0)
        return rs232_err = kRS_PortNotOpen;
    double deadline = com_deadline(*c);
    int n = 0;
    rs232_err = 0;
    if (pcrt_virtual_clock_on() && count > 0)
        pcrt_virtual_mark(count, (unsigned char)buffer[0]);
    while (n < count) {
        ssize_t r = write(c->fd, buffer + n, count - n);
        if (r > 0) {
            n += (int)r;
            pcrt_account_bytes(r, 0);
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR) {
            rs232_err = kRS_UnknownSysError;
            break;
        }
        int w = com_wait(c->fd, POLLOUT, deadline);
        if (w <= 0) {
            rs232_err = w == 0 ? kRS_IOTimeOut : kRS_UnknownSysError;
            break;
        }
    }
    return n;
}

int ComWrtByte(int port, int byte)
{
    char b = (char)byte;
    int n = ComWrt(port, &b, 1);
    return n == 1 ? 1 : rs232_err;
}

int ComRd(int port, char *buffer, int count)
{
    return com_read(port, buffer, count, -1);
}

int ComRdTerm(int port, char *buffer, int count, int terminationByte)
{
    return com_read(port, buffer, count, terminationByte & 0xFF);
}

int ComRdByte(int port)
{
    char b;
    int n = com_read(port, &b, 1, -1);
    if (n == 1)
        return (unsigned char)b;
    return rs232_err < 0 ? rs232_err : kRS_IOTimeOut;
}

int SetComTime(int port, double timeoutSeconds)
{
    com_port *c = com_get(port);
    if (!c)
        return rs232_err = kRS_BadPortNumber;
    std::lock_guard<std::mutex> g(c->lock);
    if (c->fd < 0)
        return rs232_err = kRS_PortNotOpen;
    c->timeout = timeoutSeconds;
    return rs232_err = 0;
}

// The line is always without software and hardware handshake; other modes are refused.
int SetXMode(int port, int mode)
{
    com_port *c = com_get(port);
    if (!c || c->fd < 0)
        return rs232_err = kRS_PortNotOpen;
    return rs232_err = mode == 0 ? 0 : kRS_InvalidParameter;
}

int SetCTSMode(int port, int mode)
{
    return SetXMode(port, mode);
}

namespace {
int com_flush(int port, int which)
{
    com_port *c = com_get(port);
    if (!c)
        return rs232_err = kRS_BadPortNumber;
    std::lock_guard<std::mutex> g(c->lock);
    if (c->fd < 0)
        return rs232_err = kRS_PortNotOpen;
    int waiting = 0;   // received bytes that the flush drops: they crossed the line too
    if (which == TCIFLUSH && ioctl(c->fd, FIONREAD, &waiting) == 0 && waiting > 0)
        pcrt_account_bytes(0, waiting);
    return rs232_err = tcflush(c->fd, which) < 0 ? kRS_UnknownSysError : 0;
}
}  // namespace

int FlushInQ(int port)
{
    return com_flush(port, TCIFLUSH);
}

int FlushOutQ(int port)
{
    return com_flush(port, TCOFLUSH);
}
