// utils_test_util.cpp - the test program table, its links, the clock device and the runs.
#include "utils_test_util.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/ktime.h"
#include "kernel/process.h"
#include "kernel/signal.h"
#include "programs/programs.h"
#include "ulib/errno.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

int utils_caught;
std::vector<int32_t> utils_rtc;
bool utils_rtc_fails;

constexpr int HELPER_WAIT_MS = 10000;
constexpr int HELPER_STATUS = 7;

// Waits up to 10 s in steps of 1 ms, each ended by a system call (where signals arrive).
static int helper_wait(const int *stop) {
    for (int ms = 0; ms < HELPER_WAIT_MS && !*stop; ms++) {
        usleep(1000);
        time(nullptr);
    }
    return HELPER_STATUS;
}

static int sleeper_main(int, char *[]) {
    static const int never = 0;
    return helper_wait(&never);
}

static void term_handler(int n) { utils_caught = n; }

static int t_term_main(int, char *[]) {
    for (int n : {SIG_HUP, SIG_TERM, SIG_USR1, SIG_USR2})
        signal(n, term_handler);
    helper_wait(&utils_caught);
    return utils_caught ? 3 : HELPER_STATUS;
}

// The programs run at a lower priority than the harness (10), so that the harness drains their
// output pipe as it fills: a pipe's write never waits for room.
constexpr uint16_t UTILS_PRIORITY = 12;

static const program_entry utils_rows[] = {
    {"ls", ls_main, UTILS_PRIORITY, 4096, PROGRAM_SYSTEM, 0},
    {"cat", cat_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"cp", cp_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"more", more_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"touch", touch_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"rm", rm_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"rmdir", rmdir_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"mkdir", mkdir_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"pwd", pwd_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"mkfifo", mkfifo_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"echo", echo_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"sync", sync_main, UTILS_PRIORITY, 8192, PROGRAM_SYSTEM, 0},
    {"ps", ps_main, UTILS_PRIORITY, 4096, PROGRAM_SYSTEM, 0},
    {"kill", kill_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"uname", uname_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"date", date_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"btb", btb_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"wrapr", wrapr_main, UTILS_PRIORITY, 2048, PROGRAM_SYSTEM, 0},
    {"initd", sleeper_main, UTILS_PRIORITY, 4096, PROGRAM_SYSTEM, 0},
    {"lsh", sleeper_main, UTILS_PRIORITY, 4096, PROGRAM_SYSTEM, 0},
    {"t_term", t_term_main, UTILS_PRIORITY, 4096, PROGRAM_SYSTEM, 0},
};
const program_table_t utils_program_table = {utils_rows, sizeof utils_rows / sizeof utils_rows[0]};

static int rtc_store(int32_t seconds) {
    if (utils_rtc_fails)
        return -1;
    utils_rtc.push_back(seconds);
    return 0;
}
static const clock_device_ops utils_clock = {rtc_store, nullptr};

void put_file(const char *path, const std::string &data) {
    int16_t e = vfs_open(path, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
    ASSERT_GE(e, 0) << path;
    if (!data.empty()) {
        EXPECT_EQ(vfs_write(e, data.data(), (uint32_t)data.size()), (int32_t)data.size()) << path;
    }
    vfs_close(e);
}

std::string get_file(const char *path) {
    int16_t e = vfs_open(path, OPEN_READ, 0);
    std::string out;
    char buf[64];
    for (int32_t n; e >= 0 && (n = vfs_read(e, buf, sizeof buf)) > 0;)
        out.append(buf, (size_t)n);
    if (e >= 0)
        vfs_close(e);
    return out;
}

bool exists(const char *path) {
    stat_record st;
    return vfs_stat(path, &st) == 0;
}

void set_wall_clock(int32_t seconds) {
    uint64_t ms = cyg_current_time();
    kernel_boot_time = {seconds - (int32_t)(ms / 1000), -(int32_t)(ms % 1000) * 1000};
}

static void (*s_fn)();

void utils_run(void (*fn)()) {
    s_fn = fn;
    kernel_program_table_use(&utils_program_table);
    vfs_run([] {
        kernel_booting = 1;
        for (const char *d : {"/usr", "/usr/sbin", "/var", "/etc"})
            vfs_mkdir(d, 0);
        for (const program_entry &r : utils_rows) {
            std::string path = std::string("/usr/sbin/") + r.name;
            EXPECT_EQ(kernel_program_link_write(path.c_str(), r.name), 0) << path;
        }
        set_wall_clock(UTILS_NOW);
        kernel_clock_device = &utils_clock;
        kernel_booting = 0;
        s_fn();
    });
    kernel_program_table_use(nullptr);
}

// Opens the standard descriptors of the calling process on /var/in, /var/out and /var/err
// (truncated): true when they got the numbers 0, 1 and 2.
static bool open_streams() {
    return open("/var/in", OPEN_READ) == 0 && open("/var/out", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC) == 1 &&
           open("/var/err", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC) == 2;
}

// vfork, then execv of argv in the child; exit(100) when it fails. With `streams`, the
// caller's descriptors 0 and 1 are the read and write ends of a pipe: the child takes the write
// end as its standard output, /var/in as its standard input and /var/err as its standard error.
static int spawn(std::vector<const char *> argv, bool streams) {
    char *v[PROCESS_ARGS + 1] = {};
    for (size_t i = 0; i < argv.size() && i < PROCESS_ARGS; i++)
        v[i] = (char *)argv[i];
    int pid = vfork();
    if (pid == 0) {
        if (streams && (close(0) != 0 || open("/var/in", OPEN_READ) != 0 ||
                        open("/var/err", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC) != 2))
            exit(100);
        execv(v[0], v);
        exit(100);
    }
    return pid;
}

int start_program(std::vector<const char *> argv) { return spawn(argv, false); }

run_result run(std::vector<const char *> argv, const std::string &input) {
    put_file("/var/in", input);
    run_result r{};
    int p[2];
    if (pipe(p) != 0 || p[0] != 0 || p[1] != 1) {
        ADD_FAILURE() << "the harness holds descriptors: pipe gave " << p[0] << " " << p[1];
        return r;
    }
    int pid = spawn(argv, true);
    close(1);
    char buf[256];
    for (int n; (n = read(0, buf, sizeof buf)) > 0;)
        r.out.append(buf, (size_t)n);
    close(0);
    int status = -1;
    r.status = waitpid(pid, &status, 0) == pid ? status : -1000 - errno_get();
    r.err = get_file("/var/err");
    return r;
}

run_result call_main(program_main_fn *main, std::vector<const char *> argv, const std::string &input) {
    put_file("/var/in", input);
    run_result r{};
    EXPECT_TRUE(open_streams());
    std::vector<char *> v;
    for (const char *w : argv)
        v.push_back((char *)w);
    v.push_back(nullptr);
    r.status = main((int)argv.size(), v.data());
    fflush(nullptr);
    for (int fd = 0; fd < 3; fd++)
        close(fd);
    r.out = get_file("/var/out");
    r.err = get_file("/var/err");
    return r;
}

void utils_fixture::SetUp() {
    utils_caught = 0;
    utils_rtc.clear();
    utils_rtc_fails = false;
}

}  // namespace korvex
