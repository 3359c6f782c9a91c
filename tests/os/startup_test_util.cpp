// startup_test_util.cpp - runs the start-up on the start-up context, the recording programs.
#include "startup_test_util.h"
#include <cstdio>
#include <fstream>
#include <sstream>
#include "board.h"
#include "board_internal.h"
#include "bus.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/ktime.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "kernel_harness.h"
#include "test_temp_dir.h"

namespace korvex {

// Filled by record_main with one entry per program start, in start order; startup_run clears it
// before each run, so after a run it holds only that run's starts.
std::vector<std::string> startup_started;

// Joins the argv words with single blanks, so argv {"A", "-x", "1"} records "A -x 1"; an argc of 0
// still records an empty string. Always returns 0.
static int record_main(int argc, char *argv[]) {
    std::string line;
    for (int i = 0; i < argc; i++)
        line += (i ? " " : "") + std::string(argv[i]);
    startup_started.push_back(line);
    return 0;
}

// Every row runs record_main; "A", "B" and "initd" are PROGRAM_SYSTEM, "C" and "D" PROGRAM_USER.
static const program_entry startup_rows[] = {
    {"A", record_main, 10, 4096, PROGRAM_SYSTEM, 0},
    {"B", record_main, 10, 4096, PROGRAM_SYSTEM, 0},
    {"C", record_main, 10, 4096, PROGRAM_USER, 0},
    {"D", record_main, 10, 4096, PROGRAM_USER, 0},
    {"initd", record_main, 10, 4096, PROGRAM_SYSTEM, 0},
};
// The count 5 has to match the number of rows in startup_rows.
const program_table_t startup_program_table = {startup_rows, 5};

// Reads the whole file <KORVEX_ROOTFS_BUILD_DIR>/<image>.ufs in binary, so "app" reads
// ".../app.ufs"; if the file cannot be opened nothing is copied and the result is an empty string.
std::string startup_volume(const char *image) {
    std::ifstream in(std::string(KORVEX_ROOTFS_BUILD_DIR) + "/" + image + ".ufs", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

startup_board::startup_board() : dir(test_temp_dir_make("startup_test")) {}

startup_board::~startup_board() { test_temp_dir_remove(dir); }

// These statics carry startup_run's arguments to startup_hook, which cpu_start calls with no
// arguments, so they must be set before cpu_start.
static void (*s_boot)();
static void (*s_after)();
static const startup_board *s_board;

// Stops the CPU when the board exits, so cpu_start returns to startup_run.
static void record_end(board_exit_reason) { cpu_stop(); }

// Runs `after` as a task and then stops the CPU, so the run ends once `after` returns.
static void *after_entry(void *) {
    s_after();
    cpu_stop();
    return nullptr;
}

// What a power-on finds: no task, no clock base, no statistics.
static void startup_hook() {
    // Each test reuses the same process, so kernel globals left by the previous run are cleared
    // here before anything starts.
    task_list = nullptr;
    task_id_counter = 0;
    syscall_current_task = nullptr;
    kernel_boot_time = {};
    kernel_clock_device = nullptr;
    if (s_board) {
        board_config cfg;
        cfg.state_dir = s_board->dir.c_str();
        bus_set_strict(true);
        ASSERT_EQ(board_init(&cfg), 0);
        board_set_exit_hook(record_end);
    } else {
        // Without a board, every attached model is detached first; then only pmc and tc are put
        // back.
        bus_detach_all();
        bus_set_strict(true);
        pmc_attach();
        tc_attach();
    }
    // The `after` task is created only after boot returns, so the processes boot started already
    // exist when it is queued.
    s_boot();
    if (s_after) {
        pthread_attr_t attr{30, 8192, TASK_KIND_SYSTEM, nullptr, "after"};
        int pid = kernel_process_new(&attr, after_entry, nullptr, 0);
        ASSERT_GT(pid, 0);
    }
}

// cpu_start blocks until cpu_stop, either from after_entry or from record_end. Afterwards the exit
// hook is cleared so a later test does not inherit record_end, and kernel_booting is reset to 0.
void startup_run(const startup_board *board, void (*boot)(), void (*after)()) {
    s_board = board;
    s_boot = boot;
    s_after = after;
    startup_started.clear();
    cpu_reset();
    cpu_set_realtime(false);
    cpu_start(startup_hook);
    board_set_exit_hook(nullptr);
    kernel_booting = 0;
}

std::string startup_cmdline(int pid) {
    kernel_process *p = kernel_process_get(pid);
    std::string line;
    for (int i = 0; p && i < p->argc; i++)
        line += (i ? " " : "") + std::string(p->argv[i]);
    return line;
}

void startup_write_file(const char *path, const std::string &bytes) {
    int16_t e = vfs_open(path, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
    ASSERT_GE(e, 0) << path;
    EXPECT_EQ(vfs_write(e, bytes.data(), (uint32_t)bytes.size()), (int32_t)bytes.size()) << path;
    vfs_close(e);
}

}  // namespace korvex
