// mdbfsd_main.cpp - mdbfsd: the console line as the PC link.
//
// mdbfsd puts the console into SLIP framing at 400000 bit/s and handles one packet at a time:
// file-access calls (first byte 1) itself, under sd_image_lock, everything else (Modbus ASCII
// frames) through two pipes to its child mdbd, whose answer goes back as one packet. Every
// packet reaches mdbd whole, however long: the relay writes it in as many pieces as the pipe
// takes.
//
// Sessions: open session raises session_active and sets the console's read time-out to 4 s;
// the first read that brings nothing (silence, or a failing line) clears session_active and
// the time-out, so that reads wait for ever again outside a session.
//
// The relay never waits for ever: mdbd answers nothing to frames it drops or runs silently, so
// mdbfsd waits for its answer a bounded time, and output that comes later is thrown away
// before the next frame goes out, so that each answer goes back for its own frame. mdbd that
// has ended (or never started) ends the relay, not mdbfsd: the broken pipe is ignored, file
// access goes on, and later Modbus packets get no answer.
#include "drivers/device.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "kernel/signal.h"
#include "mgr/mgr_blocks.h"
#include "pclink/mdbfsd/mdbfs.h"
#include "storage/records/rec_image.h"
#include "ulib/pthread.h"
#include "ulib/select.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"
#include "ulib/termios.h"

namespace korvex {

constexpr uint32_t MDBFSD_LINE_SPEED = 0x1004;   // 400000 bit/s
constexpr int MDBFSD_RELAY_WAIT_MS = 500;        // for mdbd's answer to one frame
constexpr int MDBFSD_PIPE_STEP_MS = 1;           // between writes into a full pipe
constexpr int MDBFSD_HANDOVER_WAIT_MS = 2000;    // for mgrd to take a new session over
constexpr int MDBFSD_HANDOVER_STEP_MS = 10;

int mdbfs_set_line_timeout(int tenths) {
    termios t;
    if (tcgetattr(0, &t) < 0)
        return -1;
    t.c_cc[TTY_VTIME] = (uint8_t)tenths;
    return tcsetattr(0, TCSANOW, &t);
}

namespace {

struct mdbfsd_relay {
    int to_mdbd;     // pipe A's writing end, -1 once mdbd has gone
    int from_mdbd;   // pipe B's reading end
    int pid;
};

uint8_t s_rx[MDBFS_PACKET_MAX];
uint8_t s_reply[MDBFS_PACKET_MAX];

// Whether from_mdbd has something (or its end) within ms milliseconds.
bool mdbfsd_relay_readable(const mdbfsd_relay &r, int ms) {
    fd_set set{};
    set.bits[r.from_mdbd / 32] = 1u << (r.from_mdbd % 32);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return select(r.from_mdbd + 1, &set, nullptr, nullptr, &tv) > 0 &&
           FD_ISSET(r.from_mdbd, &set);
}

void mdbfsd_relay_end(mdbfsd_relay *r) {
    close(r->to_mdbd);
    close(r->from_mdbd);
    r->to_mdbd = r->from_mdbd = -1;
    int status;
    if (r->pid > 0)
        waitpid(r->pid, &status, 0);
    r->pid = -1;
}

// Writes the whole packet into pipe A: a pipe holds at most 1023 bytes and a write stores only
// what fits, so the rest follows as mdbd reads. The bytes sent, fewer when mdbd takes nothing
// for MDBFSD_RELAY_WAIT_MS; -1 when mdbd has gone.
int mdbfsd_relay_send(mdbfsd_relay *r, const uint8_t *packet, int n) {
    int done = 0;
    for (int waited = 0; done < n && waited < MDBFSD_RELAY_WAIT_MS;) {
        int w = write(r->to_mdbd, packet + done, n - done);
        if (w < 0)
            return -1;
        if (w == 0) {  // the pipe is full: give mdbd the time to read
            usleep(MDBFSD_PIPE_STEP_MS * 1000);
            waited += MDBFSD_PIPE_STEP_MS;
            continue;
        }
        done += w;
        waited = 0;
    }
    return done;
}

// Relays one Modbus packet; -1 when the answer could not be sent on the line.
int mdbfsd_relay_packet(mdbfsd_relay *r, const uint8_t *packet, int n, int slip_out) {
    if (r->to_mdbd < 0)
        return 0;
    while (mdbfsd_relay_readable(*r, 0))  // a late answer to an earlier frame
        if (read(r->from_mdbd, s_reply, MDBFS_PACKET_MAX) <= 0) {
            mdbfsd_relay_end(r);
            return 0;
        }
    int sent = mdbfsd_relay_send(r, packet, n);
    if (sent < 0) {
        mdbfsd_relay_end(r);
        return 0;
    }
    if (sent < n)
        return 0;  // mdbd takes nothing more: no answer to this frame
    if (!mdbfsd_relay_readable(*r, MDBFSD_RELAY_WAIT_MS))
        return 0;  // no answer to this frame
    int got = read(r->from_mdbd, s_reply, MDBFS_PACKET_MAX);
    if (got <= 0) {
        mdbfsd_relay_end(r);
        return 0;
    }
    return write(slip_out, s_reply, got) < 0 ? -1 : 0;
}

// Starts mdbd with pipe A as its standard input and pipe B as its standard output.
mdbfsd_relay mdbfsd_start_mdbd() {
    int a[2] = {-1, -1}, b[2] = {-1, -1};
    pipe(a);
    pipe(b);
    int pid = vfork();
    if (pid == 0) {
        close(0);
        close(1);
        dup(a[0]);
        dup(b[1]);
        close(a[0]);
        close(b[1]);
        char *argv[] = {const_cast<char *>("mdb/mdbd"), nullptr};
        execv("mdb/mdbd", argv);
        exit(2);
    }
    // The child's ends: with them closed here, mdbd's end shows as a broken pipe and an end
    // of file instead of a relay that waits.
    close(a[0]);
    close(b[1]);
    return mdbfsd_relay{a[1], b[0], pid};
}

// The line stayed silent for the session's time-out, or failed: the session ends.
void mdbfsd_line_idle(int mem_fd, int got) {
    mdbfs_server_state.raise_pending = 0;  // a session never raised is over too
    uint8_t flags[2];
    if (lseek(mem_fd, MGR_ADDR_PCLINK_FLAGS, 0) < 0 || read(mem_fd, flags, 2) != 2 || !flags[0])
        return;
    // What the PC holds is let go first: the manager validates "/etc/.setup" (and may remove
    // it) as soon as it sees the session end.
    pthread_mutex_lock(&sd_image_lock);
    mdbfs_release_held();
    pthread_mutex_unlock(&sd_image_lock);
    uint8_t zero = 0;
    lseek(mem_fd, MGR_ADDR_PCLINK_FLAGS, 0);
    write(mem_fd, &zero, 1);
    if (got < 0)
        ioctl(0, (int)TTY_FLUSH, 0);
    mdbfs_set_line_timeout(0);
}

// Gives mgrd the time to take a new session over before a call that reaches the files.
void mdbfsd_wait_handover(const uint8_t *rx, int n) {
    if (n < 2 || !mdbfs_waits_for_handover(rx[1]))
        return;
    for (int ms = 0; !mdbfs_handover_done() && ms < MDBFSD_HANDOVER_WAIT_MS;
         ms += MDBFSD_HANDOVER_STEP_MS)
        usleep(MDBFSD_HANDOVER_STEP_MS * 1000);
}

// Console at SLIP speed, reads waiting for ever.
void mdbfsd_line_setup() {
    termios t;
    if (tcgetattr(0, &t) < 0)
        return;
    t.c_cc[TTY_VTIME] = 0;
    cfsetispeed(&t, MDBFSD_LINE_SPEED);
    cfsetospeed(&t, MDBFSD_LINE_SPEED);
    tcsetattr(0, TCSANOW, &t);
}

}  // namespace

int mdbfsd_main(int, char *[]) {
    int marker = open("/etc/.no_mdbfsd", (int)OPEN_READ);
    if (marker >= 0) {
        close(marker);
        return 0;  // the console stays the shell's
    }
    mdbfsd_line_setup();
    int slip_in = open("/dev/net/slip", (int)OPEN_READ);
    int slip_out = open("/dev/net/slip", (int)OPEN_WRITE);
    if (slip_in < 0 || slip_out < 0) {
        printf("error: cannot open device /dev/slip \r\n");
        fflush(stdout);
        return 0;
    }
    signal(SIG_PIPE, nullptr);  // an ended mdbd must not end the PC link
    ioctl(slip_in, (int)DEV_LINK, 0);
    ioctl(slip_out, (int)DEV_LINK, 1);
    mdbfsd_relay relay = mdbfsd_start_mdbd();
    int mem_fd = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK));
    for (;;) {
        int got = read(slip_in, s_rx, MDBFS_PACKET_MAX);
        if (got <= 0) {
            mdbfsd_line_idle(mem_fd, got);
            continue;
        }
        if (s_rx[0] != MDBFS_KIND) {
            if (mdbfsd_relay_packet(&relay, s_rx, got, slip_out) < 0)
                return -1;
            continue;
        }
        mdbfsd_wait_handover(s_rx, got);
        int n = mdbfs_packet(s_rx, got, s_reply);
        if (write(slip_out, s_reply, n) < 0)
            return -1;
    }
}

}  // namespace korvex
