// process_test_util.cpp - the test program table, its links, and starting and waiting.
#include "process_test_util.h"
#include <cstdlib>
#include <cstring>
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel_harness.h"
#include "ulib/errno.h"
#include "ulib/syscalls.h"

namespace korvex {

std::vector<std::string> test_args;
int test_starts;

// A missing argument reads as 0, so t_status with no argument returns 0.
static int arg(int argc, char *argv[], int i) { return i < argc ? atoi(argv[i]) : 0; }

static int t_status_main(int argc, char *argv[]) {
    test_starts++;
    return arg(argc, argv, 1);
}

static int t_exit_main(int argc, char *argv[]) {
    test_starts++;
    exit(arg(argc, argv, 1));
}

static int t_args_main(int argc, char *argv[]) {
    test_starts++;
    test_args.clear();
    for (int i = 0; i < argc; i++)
        test_args.push_back(argv[i] ? argv[i] : "(null)");
    // When argc is below PROCESS_ARGS, argv[argc] must be NULL. Otherwise an extra word is
    // recorded so that any comparison of test_args fails.
    if (argc < PROCESS_ARGS && argv[argc])
        test_args.push_back("(no NULL after the last word)");
    return argc;
}

static int t_sleep_main(int argc, char *argv[]) {
    test_starts++;
    cyg_thread_delay((cyg_tick_count_t)arg(argc, argv, 1));
    return arg(argc, argv, 2);
}

// The rows are in the order T_STATUS, T_EXIT, T_ARGS, T_SLEEP, so each constant is its row's
// index.
static const program_entry test_rows[] = {
    {"t_status", t_status_main, 10, 4096, PROGRAM_SYSTEM, 0},
    {"t_exit", t_exit_main, 10, 4096, PROGRAM_SYSTEM, 0},
    {"t_args", t_args_main, 10, 4096, PROGRAM_USER, 0},
    {"t_sleep", t_sleep_main, 10, 2048, PROGRAM_USER, 0},
};
const program_table_t test_program_table = {test_rows, 4};

void write_file(const char *path, const std::string &data) {
    // A failed open ends only this helper, through ASSERT.
    int16_t e = vfs_open(path, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
    ASSERT_GE(e, 0) << path;
    EXPECT_EQ(vfs_write(e, data.data(), (uint32_t)data.size()), (int32_t)data.size()) << path;
    vfs_close(e);
}

std::string read_file(const char *path) {
    int16_t e = vfs_open(path, OPEN_READ, 0);
    std::string out;
    char buf[64];
    // Reads 64 bytes at a time until end or error. A file that does not open gives an empty
    // string.
    for (int32_t n; e >= 0 && (n = vfs_read(e, buf, sizeof buf)) > 0;)
        out.append(buf, (size_t)n);
    if (e >= 0)
        vfs_close(e);
    return out;
}

void write_link(const char *path, uint8_t mark, int16_t index) {
    // Only mark and index vary, while priority 10, stack 4096 and PROGRAM_SYSTEM are fixed. The
    // struct's bytes are written as they lie in memory.
    program_link l{mark, 10, 4096, PROGRAM_SYSTEM, index};
    write_file(path, std::string((const char *)&l, sizeof l));
}

// fn is kept here because the vfs_run lambda captures nothing.
static void (*s_fn)();

void process_run(void (*fn)()) {
    s_fn = fn;
    test_starts = 0;
    test_args.clear();
    kernel_program_table_use(&test_program_table);
    vfs_run([] {
        kernel_booting = 1;
        vfs_mkdir("/bin", 0);
        for (int i = 0; i < test_program_table.count; i++) {
            std::string path = std::string("/bin/") + test_rows[i].name;
            EXPECT_EQ(kernel_program_link_write(path.c_str(), test_rows[i].name), 0) << path;
        }
        kernel_booting = 0;
        s_fn();
    });
    kernel_program_table_use(nullptr);
}

int start(const char *path, std::vector<const char *> argv) {
    // There are PROCESS_ARGS + 2 slots. At most PROCESS_ARGS + 1 words are copied, which leaves a
    // NULL end, and extra words are dropped.
    char *v[PROCESS_ARGS + 2] = {};
    for (size_t i = 0; i < argv.size() && i < PROCESS_ARGS + 1; i++)
        v[i] = (char *)argv[i];
    int pid = vfork();
    if (pid == 0) {
        execv(path, v);
        exit(100);
    }
    return pid;
}

int wait_status(int pid) {
    int status = -1;
    int r = waitpid(pid, &status, 0);
    // On failure errno is folded into a value below -1000, apart from real exit statuses.
    if (r != pid)
        return -1000 - errno_get();
    return status;
}

}  // namespace korvex
