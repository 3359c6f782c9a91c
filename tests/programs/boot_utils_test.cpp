// The utilities in korvex-boot's build: its process records are 264 bytes and its processes
// hold 32 descriptors.
#include <string>
#include "kernel/process.h"
#include "kernel/signal.h"
#include "ulib/syscalls.h"
#include "utils_test_util.h"

namespace korvex {
namespace {

// utils_fixture under another name, so these tests are reported as boot_utils.
struct boot_utils : utils_fixture {};

TEST_F(boot_utils, ps_reads_the_shorter_process_records_of_korvex_boot) {
    // Fails the build rather than the run when kernel_process has any other size.
    static_assert(sizeof(kernel_process) == 264, "built as korvex-boot");
    // Static because the lambda captures nothing; the result reaches the checks below only through
    // storage it can name.
    static run_result r;
    utils_run([] {
        int initd = start_program({"initd"});
        r = run({"ps"});
        // initd is killed and reaped inside the run, after ps has listed it as PID 2.
        kill(initd, SIG_KILL);
        waitpid(initd, nullptr, 0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "   PID PPID PGID     STIME   COMMAND\r\n"
                     "   1    0    0  00:00:00   harness\r\n"
                     "   2    1    0  14:07:09   initd\r\n"
                     "   3    1    0  14:07:09   ps\r\n");
}

TEST_F(boot_utils, cat_and_ls_work_as_in_korvex_app) {
    static run_result cat, ls;
    utils_run([] {
        put_file("/etc/build", "v1\n");
        cat = run({"cat", "/etc/build"});
        ls = run({"ls", "/etc"});
    });
    EXPECT_EQ(cat.out, "v1\r\n");
    EXPECT_EQ(ls.out, "ls /etc\r\nbuild  \r\ntotal 1\r\n");
}

}  // namespace
}  // namespace korvex
