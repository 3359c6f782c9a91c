// board_test_util.cpp - the board fixture: temporary state folder, recorded power-on ends.
#include "board_test_util.h"
#include <fstream>
#include <sstream>
#include <unistd.h>
#include "rtos.h"
#include "test_temp_dir.h"

std::vector<board_end> g_ends;
static bool s_running;
static bool s_interrupted;  // a power-on ended inside a run: its threads are stuck mid-way
static std::function<void()> s_body;

uint64_t now_ms() { return cpu_now_ns() / 1000000; }

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << data;
}

// The power-on ends: note it, and hand the CPU back to the test as a real end would.
static void record_end(board_exit_reason reason) {
    g_ends.push_back({reason, now_ms()});
    if (s_running) {
        s_interrupted = true;
        cpu_stop();
    }
}

void board_fixture::power_on() {
    s_interrupted = false;
    cpu_reset();
    cpu_set_realtime(false);
    bus_set_strict(true);
    board_config cfg;
    cfg.state_dir = dir.c_str();
    ASSERT_EQ(board_init(&cfg), 0);
    board_set_exit_hook(record_end);
}

void board_fixture::SetUp() {
    dir = test_temp_dir_make("board_test");
    ASSERT_FALSE(dir.empty());
    g_ends.clear();
    power_on();
}

void board_fixture::TearDown() { test_temp_dir_remove(dir); }

static void body(cyg_addrword_t) {
    s_body();
    cpu_stop();
}

void board_fixture::run(std::function<void()> fn) {
    static cyg_thread threads[16];
    static int used;
    ASSERT_LT(used, 16);
    ASSERT_FALSE(s_interrupted) << "the power-on ended: power_on() before running again";
    cyg_handle_t h;
    s_body = std::move(fn);
    cyg_thread_create(10, body, 0, "test", nullptr, 0, &h, &threads[used++]);
    cyg_thread_resume(h);
    s_running = true;
    cpu_run();
    s_running = false;
}
