// shell_test_util.cpp - the test console, the test programs and the start-up of the shell
// tests.
#include "shell_test_util.h"
#include <cstdlib>
#include <cstring>
#include "drivers/device.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel_harness.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

// Console state shared by the device callbacks below and the test helpers; shell_run and
// shell_fixture::SetUp both reset it to a fresh con_state, so typed input and recorded output
// never carry over between tests.
con_state con;

// ---------------------------------------------------------------- the console device
static int con_load(int) { return 0; }
static int con_open(int16_t, uint32_t) { return 0; }
static int con_close(int16_t) { return 0; }
// A reader blocks (-1) only while nothing is typed and the input has not ended; once con_end was
// called an empty buffer reports ready, so the following con_read returns 0 and the reader sees
// the end of input.
static int con_read_ready(int16_t, open_file *) { return con.input.empty() && !con.ended ? -1 : 0; }
static int con_write_ready(int16_t, open_file *) { return 0; }

// Hands out min(typed, count) bytes from the front and drops them from the input; with 301 bytes
// typed and a 256-byte request it returns 256 and leaves 45, which stdio_input_test checks.
static int32_t con_read(int16_t, void *buf, int32_t count) {
    int32_t n = (int32_t)con.input.size() < count ? (int32_t)con.input.size() : count;
    memcpy(buf, con.input.data(), (size_t)n);
    con.input.erase(0, (size_t)n);
    return n;
}

// Output is never buffered: each write is appended whole, logged with its tick and the output's
// new total length (the end that con_tick_of searches), and the writer waiting on descriptor entry
// e is woken at once.
static int32_t con_put(int16_t e, const void *buf, int32_t count) {
    con.output.append((const char *)buf, (size_t)count);
    con.writes.push_back({(uint32_t)cyg_current_time(), con.output.size()});
    dev_wake(open_file_table[e].writer);  // the write is complete at once
    return count;
}

static const device_desc con_desc = [] {
    device_desc d{};
    d.name = "con\0";
    d.kind = NODE_CHAR;
    d.load = con_load;
    d.open = con_open;
    d.close = con_close;
    d.read_ready = con_read_ready;
    d.write_ready = con_write_ready;
    d.read = con_read;
    d.write = con_put;
    return d;
}();

// The previous device_table row is kept in saved and put back by the destructor, so the console
// replaces ttys0 only while a con_row lives; shell_fixture holds one as a member.
con_row::con_row() : saved(device_table[DEV_TTYS0]) { device_table[DEV_TTYS0] = &con_desc; }
con_row::~con_row() { device_table[DEV_TTYS0] = (const device_desc *)saved; }

// Wakes every task reading the console.
static void con_wake_readers() {
    // Only entries in use (refs > 0) that were opened on this console and have a reader recorded
    // are woken; the woken reader then asks con_read_ready again.
    for (open_file &f : open_file_table)
        if (f.refs > 0 && f.dev == &con_desc && f.reader)
            dev_wake(f.reader);
}

// Input is appended before the wake, so a woken reader always finds the new text.
void con_type(const std::string &text) {
    con.input += text;
    con_wake_readers();
}

void con_end() {
    con.ended = true;
    con_wake_readers();
}

void settle(uint32_t ms) { cyg_thread_delay(ms); }

// A start at or past the end gives an empty string instead of letting substr throw.
std::string con_since(size_t from) { return from < con.output.size() ? con.output.substr(from) : ""; }

// Finds the first write whose running end covers the whole match: with writes "ab" (end 2, tick 5)
// and "cd" (end 4, tick 9), "bc" is found at 1, needs end >= 3 and gives tick 9.
uint32_t con_tick_of(const std::string &text, size_t from) {
    size_t at = con.output.find(text, from);
    if (at == std::string::npos)
        return UINT32_MAX;
    for (const con_written &w : con.writes)
        if (w.end >= at + text.size())
            return w.tick;
    return UINT32_MAX;
}

// ---------------------------------------------------------------- the test programs
static int arg(int argc, char *argv[], int i) { return i < argc ? atoi(argv[i]) : 0; }

static int t_status_main(int argc, char *argv[]) { return arg(argc, argv, 1); }

static int t_words_main(int argc, char *argv[]) {
    for (int i = 1; i < argc; i++)
        printf("<%s>", argv[i]);
    printf("\r\n");
    return 0;
}

// Reads until read returns 0 (end of input) or an error, or until the 256-byte buffer is full;
// %.*s prints exactly n bytes, so the buffer needs no terminator.
static int t_wrap_main(int, char *[]) {
    char all[256];
    int n = 0;
    for (int r; n < (int)sizeof all && (r = read(0, all + n, (int)sizeof all - n)) > 0;)
        n += r;
    printf("[%.*s]\r\n", n, all);
    return 0;
}

static int t_sleep_main(int argc, char *argv[]) {
    cyg_thread_delay((cyg_tick_count_t)arg(argc, argv, 1));
    return arg(argc, argv, 2);
}

static const program_entry shell_rows[] = {
    {"initd", initd_main, 10, 4096, PROGRAM_SYSTEM, 0},
    {"lsh", lsh_main, 10, 4096, PROGRAM_SYSTEM, 0},
    {"t_status", t_status_main, 10, 4096, PROGRAM_SYSTEM, 0},
    {"t_words", t_words_main, 10, 4096, PROGRAM_SYSTEM, 0},
    {"t_wrap", t_wrap_main, 10, 4096, PROGRAM_SYSTEM, 0},
    {"t_sleep", t_sleep_main, 10, 4096, PROGRAM_SYSTEM, 0},
};
const program_table_t shell_program_table = {shell_rows, sizeof shell_rows / sizeof shell_rows[0]};

// ---------------------------------------------------------------- start-up and helpers
static void (*s_fn)();

// fn is kept in a static because the lambda given to vfs_run captures nothing; the program table
// is put in place before the boot and cleared again once vfs_run returns.
void shell_run(void (*fn)()) {
    s_fn = fn;
    con = con_state{};
    kernel_program_table_use(&shell_program_table);
    vfs_run([] {
        kernel_booting = 1;
        ASSERT_EQ(vfs_mknod("/dev/con", NODE_CHAR, DEV_TTYS0), 0);
        // The list puts each parent before its children, since every directory is made by its own
        // vfs_mkdir call.
        for (const char *dir : {"/usr", "/usr/sbin", "/usr/sbin/sh", "/usr/etc", "/tmp"})
            ASSERT_EQ(vfs_mkdir(dir, 0), 0) << dir;
        // Every row gets a link named after it under /usr/sbin, which the directories made just
        // above must already hold.
        for (const program_entry &row : shell_rows) {
            std::string path = std::string("/usr/sbin/") + row.name;
            EXPECT_EQ(kernel_program_link_write(path.c_str(), row.name), 0) << path;
        }
        kernel_booting = 0;
        s_fn();
    });
    kernel_program_table_use(nullptr);
}

// Descriptors 0, 1 and 2 are expected in that order, so the calling process must have none open
// yet; a failing ASSERT returns from this function early and leaves the rest unopened.
void con_open_std(const char *err_path) {
    ASSERT_EQ(open("/dev/con", OPEN_READ, 0), 0);
    ASSERT_EQ(open("/dev/con", OPEN_WRITE, 0), 1);
    if (err_path)
        ASSERT_EQ(open(err_path, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0), 2);
    else
        ASSERT_EQ(dup(1), 2);
}

}  // namespace korvex
