// mgr_test_util.cpp - the start-up of the co-processor road's tests (mgr_test_util.h).
#include "mgr_test_util.h"
#include <cstring>
#include "daemons/memd/memd.h"
#include "driver_boot_util.h"
#include "drivers/device.h"
#include "fs/vfs.h"
#include "kernel_harness.h"
#include "test_temp_dir.h"
#include "ulib/syscalls.h"

namespace korvex {

// The region file that mgr_run writes to "/usr/etc/.memd" unless a test sets its own in
// mgr_fixture::memd_config.
const char MGR_MEMD_CONFIG_APP[] =
    "@0x0100; #200; r\n@0x0200; #250; r\n@0x0300; #250; r\n@0x0400; #200; r\n"
    "@0x0500; #200; r\n@0x0600; #200; r\n@0x0700; #200; r\n@0x0800; #200; r\n"
    "@0x0900; #200; r\n@0x0c00; #200; r\n";

// Shared by the test bodies and the helpers below. mgr_open resets g_state and g_ctx and points
// g_ctx.state at g_state, so it must run before anything that steps the sequencing.
mgr_state g_state;
gui_ctx g_ctx;
std::vector<link_frame> g_link_log;
std::vector<uint32_t> g_ioctls;
std::vector<board_beep> g_beeps;

// ---------------------------------------------------------------- noted control requests
static const device_desc *s_rows[2];
// Whole copies of the board and ttys1 rows, so that only the ioctl entry differs from the real
// device.
static device_desc s_noting[2];
static const int NOTED_ROWS[2] = {DEV_BOARD, DEV_TTYS1};

// Notes every request, then passes it to the real row saved in s_rows[I]. Only row 0, the board,
// records BOARD_BEEP arguments, and only when args and args[0] are non-null.
template <int I> static int noting_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    g_ioctls.push_back(request);
    if (I == 0 && request == BOARD_BEEP && args && args[0])
        g_beeps.push_back(*(const board_beep *)args[0]);
    return s_rows[I]->ioctl(e, request, args);
}

// Runs before the kernel harness starts, so memd's first requests are noted too. Each install
// empties both logs.
static void noting_install() {
    g_ioctls.clear();
    g_beeps.clear();
    for (int i = 0; i < 2; i++) {
        s_rows[i] = device_table[NOTED_ROWS[i]];
        s_noting[i] = *s_rows[i];
        device_table[NOTED_ROWS[i]] = &s_noting[i];
    }
    // The template index must match the position in NOTED_ROWS, or a request would be passed to
    // the other device.
    s_noting[0].ioctl = noting_ioctl<0>;
    s_noting[1].ioctl = noting_ioctl<1>;
}

// Puts the saved rows back once the harness has returned, so later tests see the real devices.
static void noting_remove() {
    for (int i = 0; i < 2; i++)
        device_table[NOTED_ROWS[i]] = s_rows[i];
}

// The harness takes a lambda with no captures, so the fixture's values and the body reach it
// through these statics.
static std::string s_dir, s_config;
static bool s_slip_node;
static void (*s_fn)();
static bool s_returned;

static void mgr_nodes() {
    vfs_mkdir("/dev/net", 0);
    for (int n : {DEV_NULL, DEV_BOARD, DEV_TTYS1, DEV_TTYS2, DEV_R8C, DEV_MEM})
        driver_node(n);
    if (s_slip_node)
        driver_node(DEV_SLIP);
    vfs_mkdir("/usr", 0);
    vfs_mkdir("/usr/etc", 0);
}

static void mgr_write_config() {
    int fd = open(MEMD_CONFIG, (int)(OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, s_config.data(), (int)s_config.size()), (int)s_config.size());
    close(fd);
}

void mgr_run(const mgr_fixture &f, void (*fn)()) {
    s_dir = f.dir;
    s_config = f.memd_config;
    s_slip_node = f.slip_node;
    s_fn = fn;
    s_returned = false;
    g_link_log.clear();
    noting_install();
    kernel_harness_run([] {
        driver_boot(s_dir, mgr_nodes);
        mgr_write_config();
        s_fn();
        // Set only when fn returns. A body left waiting still ends with the harness, and the check
        // after it reports the failure.
        s_returned = true;
        cpu_stop();
    });
    noting_remove();
    if (!s_returned)
        ADD_FAILURE() << "the test body never returned: it waits for something that never comes";
}

void mgr_fixture::SetUp() {
    dir = test_temp_dir_make("mgr_test");
    ASSERT_FALSE(dir.empty());
}

void mgr_fixture::TearDown() { test_temp_dir_remove(dir); }

void mgr_wait(uint32_t ms) { cyg_thread_delay(ms); }

int mgr_start_memd() {
    int pid = kernel_harness_process([] {
        static char a0[] = "memd", a1[] = "-i", a2[] = "/dev/ttys1", a3[] = "-o", a4[] = "/dev/ttys1";
        static char *argv[] = {a0, a1, a2, a3, a4, nullptr};
        memd_main(5, argv);
    });
    // Gives memd 50 ms of virtual time before any test writes blocks through "/dev/mem".
    mgr_wait(50);  // memd opens its devices and declares its regions
    return pid;
}

void mgr_open() {
    g_state = mgr_state{};
    g_ctx = gui_ctx{};
    g_ctx.state = &g_state;
    // Non-blocking, so that a read of a block with nothing new returns at once instead of stalling
    // the pump.
    g_state.mem_fd = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK));
    ASSERT_GE(g_state.mem_fd, 0);
    mgr_register_blocks(g_state.mem_fd);
}

template <typename T> static int take(uint16_t addr, T *into) {
    // A positive read counts as one arrival. Zero or an error counts as nothing.
    return mgr_block_read(g_state.mem_fd, addr, into, sizeof *into) > 0 ? 1 : 0;
}

int mgr_take_blocks() {
    mgr_state &s = g_state;
    int n = take(MGR_ADDR_RES_MSRD, &s.res_msrd);
    uint8_t *r = s.result;
    // The running type picks which result block is read into the shared result area. Acquisition
    // with power and traces on takes three blocks, so n can reach 4 together with the status
    // block.
    switch ((msr_type)s.prm_msrd.msr_type) {
    case msr_type::acquisition:
        switch ((acq_function)s.prm_acq.iv_function) {
        case acq_function::clamp_current: n += take(MGR_ADDR_RES_AMP, (res_amp *)r); break;
        case acq_function::power:
            if (s.prm_acq.iv_trace_out) {
                n += take(MGR_ADDR_RES_CURVL, &s.res_curvl);
                n += take(MGR_ADDR_RES_CURVN, &s.res_curvn);
            }
            n += take(MGR_ADDR_RES_WATT, (res_watt *)r);
            break;
        case acq_function::voltage_harmonics:
        case acq_function::current_harmonics: n += take(MGR_ADDR_RES_FFT, (res_fft *)r); break;
        default: n += take(MGR_ADDR_RES_VOLT, &s.res_volt); break;
        }
        break;
    case msr_type::continuity: n += take(MGR_ADDR_RES_CONT, (res_cont *)r); break;
    case msr_type::resistance: n += take(MGR_ADDR_RES_OHM, (res_ohm *)r); break;
    case msr_type::insulation: n += take(MGR_ADDR_RES_MOHM, (res_mohm *)r); break;
    case msr_type::earth_3p: n += take(MGR_ADDR_RES_3P, (res_3p *)r); break;
    case msr_type::loop: n += take(MGR_ADDR_RES_LOOP, (res_loop *)r); break;
    case msr_type::rcd: n += take(MGR_ADDR_RES_RCD, (res_rcd *)r); break;
    default: break;
    }
    if (n) {  // an arrival, counted and moving the deadline on
        s.msrd_reads++;
        // In the idle state an arrival is counted but leaves the deadline where it is.
        if (s.seq_state != seq::idle)
            mgr_set_deadline(&s);
    }
    return n;
}

// Each pass takes the blocks and steps once, then waits 10 ms. A run 7, 7, 8, 9 is reported as {7,
// 8, 9}. Reaching `until` stops the loop before the wait.
std::vector<int> mgr_pump(uint32_t ms, int until) {
    std::vector<int> entered;
    for (uint32_t t = 0; t < ms; t += 10) {
        mgr_take_blocks();
        mgr_msr_step(&g_ctx);
        int st = (int)g_state.seq_state;
        if (entered.empty() || entered.back() != st)
            entered.push_back(st);
        if (st == until)
            break;
        mgr_wait(10);
    }
    return entered;
}

// ---------------------------------------------------------------- the link's log
static struct {
    std::string frame;
    bool escaped;
} s_log;

static uint32_t log_start(void *ctx, bool bootloader, bool mode) {
    // Drops any partial frame, so bytes from before a restart never join the next frame.
    s_log = {};
    return m16c_engine_peer.start(ctx, bootloader, mode);
}

static void log_stop(void *ctx) { m16c_engine_peer.stop(ctx); }

// Decodes SLIP as it passes. At END, a frame of 6 or more bytes is logged: the address comes from
// bytes 2 and 3, little-endian, and the data lies between the 4-byte head and the 2-byte tail.
// Shorter frames are dropped.
static void log_receive(void *ctx, uint8_t b, uint64_t at_ns) {
    if (b == 0xC0) {
        const std::string &f = s_log.frame;
        if (f.size() >= 6)
            g_link_log.push_back({(uint16_t)((uint8_t)f[2] | (uint8_t)f[3] << 8),
                                  f.substr(4, f.size() - 6), at_ns / 1000000});
        s_log.frame.clear();
    } else if (s_log.escaped) {
        s_log.frame += (char)(b == 0xDC ? 0xC0 : b == 0xDD ? 0xDB : b);
        s_log.escaped = false;
    } else if (b == 0xDB) {
        s_log.escaped = true;
    } else {
        s_log.frame += (char)b;
    }
    // Every byte still reaches the engine unchanged after the decoding, so logging does not alter
    // the link.
    m16c_engine_peer.receive(ctx, b, at_ns);
}

// Takes effect at the next start of the engine, when log_start clears the decoder.
static const m16c_peer s_log_peer = {nullptr, log_start, log_stop, log_receive};

void mgr_log_link() {
    g_link_log.clear();
    m16c_set_peer(&s_log_peer);
}

// ---------------------------------------------------------------- frames
std::string mgr_frame(uint16_t addr, const std::string &data) {
    // Length, then address, each as two bytes, low byte first. The length counts the data only.
    std::string f;
    f += (char)(data.size() & 0xFF);
    f += (char)(data.size() >> 8);
    f += (char)(addr & 0xFF);
    f += (char)(addr >> 8);
    f += data;
    // CRC-16/MODBUS, with start value 0xFFFF and reflected polynomial 0xA001, over the length, the
    // address and the data. Only its low byte is appended, after a zero byte.
    uint16_t crc = 0xFFFF;
    for (unsigned char b : f) {
        crc ^= b;
        for (int i = 0; i < 8; i++)
            crc = crc & 1 ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    f += '\0';
    f += (char)(crc & 0xFF);
    return f;
}

std::vector<std::string> mgr_slip_frames(const std::string &line) {
    std::vector<std::string> frames;
    std::string f;
    bool esc = false;
    for (char c : line) {
        if (c == '\xC0') {
            // Back-to-back ENDs give no empty frame. Bytes after the last END are never returned.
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

std::string mgr_slip_encode(const std::string &frame) {
    // An END at both ends, and END or ESC inside the frame escaped as two bytes each.
    std::string line = "\xC0";
    for (char c : frame) {
        if (c == '\xC0')
            line += "\xDB\xDC";
        else if (c == '\xDB')
            line += "\xDB\xDD";
        else
            line += c;
    }
    return line + "\xC0";
}

}  // namespace korvex
