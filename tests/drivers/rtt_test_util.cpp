// rtt_test_util.cpp - the board start-up of the cpu and rtt0 tests.
#include "rtt_test_util.h"
#include <cstdio>
#include "bus.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel_harness.h"
#include "rtos.h"
#include "test_temp_dir.h"
#include "ulib/io_stats.h"

namespace korvex {

// Each way a power-on ended through the board's exit hook, in order; SetUp clears it, and it stays
// empty when fn returns normally.
std::vector<board_exit_reason> rtt_ends;
static std::string s_dir;
// The capture-less lambda given to kernel_harness_run reaches the folder and the test body only
// through these statics.
static void (*s_fn)();

// Exit hook: stopping the CPU hands control back from kernel_harness_run to the test, and the rest
// of the power-on does not run.
static void rtt_record_end(board_exit_reason reason) {
    rtt_ends.push_back(reason);
    cpu_stop();
}

static void rtt_boot() {
    board_config cfg;
    cfg.state_dir = s_dir.c_str();
    bus_set_strict(true);
    ASSERT_EQ(board_init(&cfg), 0);
    board_set_exit_hook(rtt_record_end);
    kernel_booting = 1;
    vfs_init();
    vfs_lock_init();
    vfs_mount_root();
    vfs_mkdir("/dev", 0);
    // Only the cpu and rtt0 devices are loaded and given nodes.
    for (int n : {DEV_CPU, DEV_RTT0}) {
        const device_desc *d = device_table[n];
        ASSERT_EQ(d->load(0), 0) << d->name;
        char path[40] = "/dev/";
        // The bound keeps the path within its 40 bytes: 5 for "/dev/", at most 34 from the name
        // and 1 for the terminator.
        strncat(path, d->name, sizeof path - 6);
        vfs_mknod(path, d->kind, n);
    }
    io_stats_init();
    kernel_booting = 0;
}

void rtt_power_on(const rtt_fixture &f, void (*fn)()) {
    s_dir = f.dir;
    s_fn = fn;
    kernel_harness_run([] {
        rtt_boot();
        s_fn();
        // Stopping after fn returns ends the power-on normally, with nothing recorded in rtt_ends.
        cpu_stop();
    });
    // The hook is removed so nothing is recorded outside a power-on.
    board_set_exit_hook(nullptr);
}

void rtt_wait_ms(uint32_t ms) { cyg_thread_delay(ms); }

uint32_t rtt_state_word(const rtt_fixture &f, const char *name, long offset) {
    // 0xDEADBEEF is returned when the file is missing, the seek fails or fewer than 4 bytes follow
    // the offset; the word is read in host byte order.
    uint32_t v = 0xDEADBEEF;
    if (FILE *fp = fopen((f.dir + "/" + name).c_str(), "rb")) {
        if (fseek(fp, offset, SEEK_SET) != 0 || fread(&v, 4, 1, fp) != 1)
            v = 0xDEADBEEF;
        fclose(fp);
    }
    return v;
}

void rtt_fixture::SetUp() {
    dir = test_temp_dir_make("rtt_test");
    ASSERT_FALSE(dir.empty());
    rtt_ends.clear();
}

void rtt_fixture::TearDown() { test_temp_dir_remove(dir); }

}  // namespace korvex
