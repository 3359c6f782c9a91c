// ps, kill, uname and date: what they print, what they send or set, and their exit statuses.
#include <string>
#include "drivers/device.h"
#include <cstring>
#include "fs/vfs.h"
#include "fs/vfs_syscall.h"
#include "kernel/ktime.h"
#include "kernel/process.h"
#include "kernel/signal.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel/sysctl.h"
#include "kernel_harness.h"
#include "programs/programs.h"
#include "ulib/io_stats.h"
#include "ulib/syscalls.h"
#include "utils_test_util.h"

namespace korvex {
namespace {

// SetUp clears utils_caught, utils_rtc and utils_rtc_fails, so each test starts with no caught
// signal, no stored clock time and no forced clock failure.
struct process_utils : utils_fixture {};

// Counts overlapping matches, since each search resumes one character past the last hit:
// count_of("aaa", "aa") is 2.
size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// ---------------------------------------------------------------- ps

const char PS_HEADER[] = "   PID PPID PGID     STIME   COMMAND\r\n";

TEST_F(process_utils, ps_lists_every_process_by_its_command_and_skips_empty_slots) {
    static run_result r;
    utils_run([] {
        // start_program returns right after vfork without waiting; initd and lsh run sleeper_main,
        // which waits up to 10 s, so both are alive while ps runs.
        int initd = start_program({"initd", "-i", "/dev/ttys0"});  // 2
        // Moving the wall clock an hour on between starts gives lsh and ps the start time 15:07:09
        // while initd keeps 14:07:09.
        set_wall_clock(UTILS_NOW + 3600);
        int lsh = start_program({"lsh"});                           // 3
        int gone = start_program({"pwd"});                          // 4, ended and collected
        // Collecting pwd empties its slot before ps runs, so the expected list has no pid 4.
        waitpid(gone, nullptr, 0);
        r = run({"ps"});                                            // 5
        kill(initd, SIG_KILL);
        kill(lsh, SIG_KILL);
        // Reaps until waitpid reports no child left, so nothing started here outlives the test.
        while (waitpid(-1, nullptr, 0) > 0) {
        }
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(PS_HEADER) +
                         "   1    0    0  00:00:00   harness\r\n"
                         "   2    1    0  14:07:09   initd\r\n"
                         "   3    1    0  15:07:09   lsh\r\n"
                         "   5    1    0  15:07:09   ps\r\n");
}

TEST_F(process_utils, ps_shows_statistics_only_when_asked_after_v) {
    // Per the table, a word before -v is passed over, so "ps sys" prints no section and "ps sys
    // -v" prints both; after -v, sys or io picks one section, while none or both prints both, and
    // an unknown letter beside v, as in -xv, still ends with status 0.
    struct {
        std::vector<const char *> argv;
        bool sys, io;
    } cases[] = {
        {{"ps"}, false, false},          {{"ps", "sys"}, false, false},
        {{"ps", "-v"}, true, true},      {{"ps", "-v", "sys"}, true, false},
        {{"ps", "-v", "io"}, false, true}, {{"ps", "sys", "-v"}, true, true},
        {{"ps", "-xv", "io", "sys"}, true, true},
    };
    static std::vector<std::vector<const char *>> lines;
    static std::vector<run_result> results;
    lines.clear();
    results.clear();
    for (auto &c : cases)
        lines.push_back(c.argv);
    utils_run([] {
        for (auto &l : lines)
            results.push_back(run(l));
    });
    ASSERT_EQ(results.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < results.size(); i++) {
        const std::string &out = results[i].out;
        EXPECT_EQ(results[i].status, 0) << i;
        EXPECT_EQ(out.find(PS_HEADER), 0u) << i;
        EXPECT_EQ(count_of(out, "\r\nkernel syscall statistics\r\n"), cases[i].sys ? 1u : 0u) << i;
        // Every row of the syscall section carries the "_syscall_" prefix, so this counts its
        // rows.
        EXPECT_EQ(count_of(out, "_syscall_"), cases[i].sys ? 67u : 0u) << i;
        EXPECT_EQ(count_of(out, "\r\nio statistics\r\n"), cases[i].io ? 1u : 0u) << i;
        EXPECT_EQ(count_of(out, " rate: KBytes/s\r\n"), cases[i].io ? 1u : 0u) << i;
    }
}

TEST_F(process_utils, ps_sys_prints_every_call_with_its_last_duration_in_seconds) {
    static run_result r;
    utils_run([] {
        // The expected text divides durations by 32000: 32 shows as 0.001000 and 65535 as
        // 2.047969.
        syscall_stats[SYS_RENAME].duration = 32;  // a call ps itself does not make
        syscall_stats[SYS_SEM_DESTROY].duration = 65535;
        r = run({"ps", "-v", "sys"});
    });
    size_t at = r.out.find("\r\nkernel syscall statistics\r\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::string stats = r.out.substr(at);
    // The section opens with its header and the waitpid row comes first.
    EXPECT_EQ(stats.find("\r\nkernel syscall statistics\r\nsyscall name             time (s)  \r\n"
                         "_syscall_waitpid         "),
              0u)
        << stats;
    EXPECT_NE(stats.find("\r\n_syscall_rename            0.001000\r\n"), std::string::npos) << stats;
    const std::string last = "\r\n_syscall_sem_destroy       2.047969\r\n";  // call 66 ends the list
    // Comparing the tail means the sem_destroy line must be the very last text ps writes.
    EXPECT_EQ(stats.substr(stats.size() - last.size()), last) << stats;
}

TEST_F(process_utils, ps_io_prints_a_read_and_a_write_line_for_each_device_that_has_been_used) {
    static run_result r;
    utils_run([] {
        io_stats_record &ram = io_stats[DEV_RAM];
        // Resetting the whole record drops counts left by earlier tests, so the row holds exactly
        // the numbers set here.
        ram = io_stats_record{};
        ram.name = "ram";
        ram.count[IO_READ] = 3;
        ram.count[IO_WRITE] = 2;
        ram.size[IO_READ] = 512;
        ram.size[IO_WRITE] = 100;
        ram.duration[IO_READ] = 64;
        ram.duration[IO_WRITE] = 32;
        ram.average[IO_READ] = 2048;
        ram.maximum[IO_READ] = 4096;
        ram.minimum[IO_READ] = 1024;
        ram.average[IO_WRITE] = 512;
        ram.maximum[IO_WRITE] = 102.4f;
        ram.minimum[IO_WRITE] = 0;
        r = run({"ps", "-v", "io"});
    });
    size_t at = r.out.find("\r\nio statistics\r\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::string stats = r.out.substr(at);
    EXPECT_EQ(stats.find("\r\nio statistics\r\n"
                         "dev      io         nb size   time (s)   rate avg   rate max   rate min  \r\n"),
              0u)
        << stats;
    // Durations 64 and 32 give 0.002000 and 0.001000, and rates are divided by 1024 with one
    // decimal: 2048 gives 2.0, 4096 gives 4.0 and 102.4 gives 0.1.
    EXPECT_NE(stats.find("\r\nram      RD          3    512   0.002000        2.0        4.0        1.0\r\n"
                         "ram      WR          2    100   0.001000        0.5        0.1        0.0\r\n"),
              std::string::npos)
        << stats;
    // Only devices that have been used: ram, proc by ps's own reads and fifo by its writes
    // into the output pipe (the files are no devices).
    EXPECT_EQ(count_of(stats, " RD "), 3u) << stats;
    EXPECT_EQ(count_of(stats, " WR "), 3u) << stats;
    EXPECT_NE(stats.find("\r\nproc     RD "), std::string::npos) << stats;
    EXPECT_NE(stats.find("\r\nfifo     WR "), std::string::npos) << stats;
    // The section ends with a blank line and the legend of units.
    const std::string end = "\r\n\r\n size: Bytes\r\n rate: KBytes/s\r\n";
    EXPECT_EQ(stats.substr(stats.size() - end.size()), end) << stats;
}

// The open call, but refusing "/dev/proc".
int open_without_proc(kernel_task *t, int16_t pid, void *block) {
    // Installed as the SYS_OPEN handler: every other path goes to the real _syscall_open, while
    // "/dev/proc" gets fd -1 and the call is completed here.
    args_open *a = (args_open *)block;
    if (strcmp(a->path, "/dev/proc") != 0)
        return _syscall_open(t, pid, block);
    a->fd = -1;
    syscall_done(t);
    return 0;
}

TEST_F(process_utils, ps_fails_silently_when_dev_proc_does_not_open) {
    static run_result r;
    // Held for the whole test, so the swapped open handler is in place while ps runs.
    syscall_row_swap row{SYS_OPEN, open_without_proc};
    utils_run([] { r = run({"ps", "-v"}); });
    // Status 255 and nothing on either stream: ps stops without a message when /dev/proc does not
    // open.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out + r.err, "");
}

// ---------------------------------------------------------------- kill

TEST_F(process_utils, kill_l_lists_the_fourteen_signals_on_one_line) {
    static run_result r;
    utils_run([] { r = run({"kill", "-l"}); });
    EXPECT_EQ(r.status, 0);
    // Numbers are two digits and each entry ends with two blanks, followed by one line end.
    EXPECT_EQ(r.out, "01: ABRT  02: ALRM  03: FPE  04: HUP  05: ILL  06: INT  07: QUIT  08: PIPE  "
                     "09: KILL  10: SEGV  11: TERM  12: USR1  13: USR2  14: CHLD  \r\n");
}

// Starts t_term, runs kill with its pid put in place of "PID", and collects t_term: what it
// saw, its status and kill's result.
struct kill_case {
    // "PID" is replaced by t_term's pid before kill runs.
    std::vector<std::string> words;
    int status;  // kill's
    int caught;  // the signal t_term saw
};

TEST_F(process_utils, kill_sends_the_signal_chosen_by_number_or_name_to_each_process_id) {
    // 11 is TERM in the kill -l numbering; a signal name is taken only after -s, so -KILL is
    // rejected with 255, and -lTERM also ends with 255.
    kill_case cases[] = {
        {{"kill", "-s", "TERM", "PID"}, 0, SIG_TERM},
        {{"kill", "-11", "PID"}, 0, SIG_TERM},
        {{"kill", "-s", "USR1", "-s", "TERM", "PID"}, 0, SIG_TERM},
        {{"kill", "-11", "-9", "PID"}, 0, SIG_TERM},   // a chosen number stays
        {{"kill", "-11", "-s", "USR2", "PID"}, 0, SIG_USR2},  // a name replaces it
        {{"kill", "-lTERM", "PID"}, 255, 0},
        {{"kill", "PID", "-11"}, 0, 0},          // an id before the signal is passed over
        {{"kill", "-s", "FOO", "PID"}, 0, 0},    // an unknown name chooses nothing
        {{"kill", "-x", "PID"}, 255, 0},
        {{"kill", "-KILL", "PID"}, 255, 0},
        {{"kill", "-s"}, 255, 0},
        {{"kill"}, 255, 0},
    };
    static std::vector<kill_case> s_cases;
    static std::vector<int> statuses, caught;
    // Copied into a static so the capture-free lambda can reach the cases.
    s_cases.assign(std::begin(cases), std::end(cases));
    statuses.clear();
    caught.clear();
    utils_run([] {
        for (auto &c : s_cases) {
            // t_term's handler writes the signal number here, so it is reset before each case to
            // keep an earlier signal from showing.
            utils_caught = 0;
            int pid = start_program({"t_term"});
            std::string id = std::to_string(pid);
            std::vector<const char *> argv;
            for (auto &w : c.words)
                argv.push_back(w == "PID" ? id.c_str() : w.c_str());
            statuses.push_back(run(argv).status);
            // t_term wakes every 1 ms, so 5 ms leaves time for it to reach a system call and run
            // its handler.
            usleep(5000);  // t_term takes the signal at its next call
            caught.push_back(utils_caught);
            // With no signal caught, TERM ends t_term now rather than after its 10 s wait.
            if (!utils_caught)
                kill(pid, SIG_TERM);
            waitpid(pid, nullptr, 0);
        }
    });
    ASSERT_EQ(statuses.size(), s_cases.size());
    for (size_t i = 0; i < statuses.size(); i++) {
        std::string line;
        for (auto &w : s_cases[i].words)
            line += w + " ";
        EXPECT_EQ(statuses[i], s_cases[i].status) << line;
        EXPECT_EQ(caught[i], s_cases[i].caught) << line;
    }
}

TEST_F(process_utils, kill_with_term_ends_a_process_without_a_handler_and_says_nothing) {
    static run_result r;
    static int status;
    static cyg_tick_count_t took;
    utils_run([] {
        // set_wall_clock treats cyg_current_time as milliseconds, so the bound of 1000 below means
        // under one second, far below sleeper_main's 10 s.
        cyg_tick_count_t t0 = cyg_current_time();
        int pid = start_program({"lsh"});
        std::string id = std::to_string(pid);
        // lsh runs sleeper_main, which installs no handler, so TERM ends it.
        r = run({"kill", "-s", "TERM", id.c_str(), "7"});  // 7: no such process, no message
        waitpid(pid, &status, 0);
        took = cyg_current_time() - t0;
    });
    EXPECT_EQ(r.status, 0);
    // kill prints only a line end and no message for pid 7.
    EXPECT_EQ(r.out, "\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(status, 0);   // ended by the signal, not its own 7 after 10 s
    EXPECT_LT(took, 1000u);
}

TEST_F(process_utils, kill_passes_over_ids_that_are_not_positive) {
    static int alive;
    static run_result r;
    utils_run([] {
        int a = start_program({"initd"});
        int b = start_program({"lsh"});
        r = run({"kill", "-9", "65535", "0", "-0"});  // 65535 is -1 as a 16-bit id
        alive = 0;
        // waitpid with option 1 returning 0 is counted as the process still running.
        for (int pid : {a, b})
            alive += waitpid(pid, nullptr, 1) == 0;
        kill(a, SIG_KILL);
        kill(b, SIG_KILL);
        while (waitpid(-1, nullptr, 0) > 0) {
        }
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(alive, 2);
}

TEST_F(process_utils, kill_keeps_the_list_it_printed_before_a_bad_option) {
    static run_result r;
    utils_run([] { r = run({"kill", "-l", "-x"}); });
    EXPECT_EQ(r.status, 255);
    // The list comes out before -x is met, lacks its closing line end, and the status is 255.
    EXPECT_EQ(r.out, "01: ABRT  02: ALRM  03: FPE  04: HUP  05: ILL  06: INT  07: QUIT  08: PIPE  "
                     "09: KILL  10: SEGV  11: TERM  12: USR1  13: USR2  14: CHLD  ");
}

// ---------------------------------------------------------------- uname

TEST_F(process_utils, uname_prints_the_chosen_fields_in_fixed_order_with_single_blanks) {
    // Static so the capture-free lambda can fill it.
    static utsname u;
    static std::vector<run_result> results;
    static const std::vector<std::vector<const char *>> lines = {
        {"uname"}, {"uname", "-s"}, {"uname", "-a"}, {"uname", "-ps"}, {"uname", "-p"},
        {"uname", "-rs"}, {"uname", "-s", "-r"}, {"uname", "-vn"}, {"uname", "-m", "-s"},
        {"uname", "-a", "extra"},
    };
    results.clear();
    utils_run([] {
        // The identification is read inside the run, where the kernel answers, and the expected
        // lines are built from its fields.
        ASSERT_EQ(uname(&u), 0);
        for (auto &l : lines)
            results.push_back(run(l));
    });
    std::string sys = u.sysname, rel = u.release, ver = u.version;
    EXPECT_EQ(sys, "mireth-arm9-32");
    EXPECT_EQ(rel, "4.0.0.0");
    // Plain uname equals -s, and an extra word is ignored; the chosen fields are joined by one
    // blank, and fields empty here still take theirs, so -a puts two blanks between sys and rel
    // and -vn starts with a blank.
    std::vector<std::string> want = {
        sys + "\r\n",
        sys + "\r\n",
        sys + "  " + rel + " " + ver + "  \r\n",
        sys + " \r\n",
        "\r\n",
        sys + " " + rel + "\r\n",
        sys + " " + rel + "\r\n",
        " " + ver + "\r\n",
        sys + " \r\n",
        sys + "  " + rel + " " + ver + "  \r\n",
    };
    ASSERT_EQ(results.size(), want.size());
    for (size_t i = 0; i < results.size(); i++) {
        EXPECT_EQ(results[i].status, 0) << i;
        EXPECT_EQ(results[i].out, want[i]) << i;
    }
}

TEST_F(process_utils, uname_with_an_unknown_option_prints_the_usage_and_ends_with_1) {
    static run_result r;
    utils_run([] { r = run({"uname", "-sq"}); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The usage goes to standard error after getopt's message, and the status is 1.
    EXPECT_EQ(r.err, "uname: invalid option -- q\r\nusage: uname [-amnprsv]\r\n");
}

// Installed as the SYS_SYSCTL handler so that every sysctl reports -1.
int refuse_sysctl(kernel_task *t, int16_t, void *block) {
    ((args_sysctl *)block)->result = -1;
    syscall_done(t);
    return 0;
}

TEST_F(process_utils, uname_says_so_when_the_identification_cannot_be_read_and_still_ends_with_0) {
    static run_result r;
    syscall_row_swap row{SYS_SYSCTL, refuse_sysctl};
    utils_run([] { r = run({"uname", "-a"}); });
    EXPECT_EQ(r.status, 0);
    // The message goes to standard output and the status stays 0.
    EXPECT_EQ(r.out, "error: uname not supported\r\n");
}

// ---------------------------------------------------------------- date

TEST_F(process_utils, date_prints_the_local_time_in_the_chosen_form) {
    // Plain and -u print the same text; -R leaves the zone empty unless -u adds GMT; each line is
    // the formatted text, its own "\n", then a line end, except "+" alone, which prints just "\n";
    // text after %f is dropped.
    struct {
        std::vector<const char *> argv;
        const char *out;
    } cases[] = {
        {{"date"}, "Tue Mar  5 14:07:09  2024\n\r\n"},
        {{"date", "-u"}, "Tue Mar  5 14:07:09  2024\n\r\n"},
        {{"date", "-R"}, "Tue,  5 Mar 2024 14:07:09 \n\r\n"},
        {{"date", "-Ru"}, "Tue,  5 Mar 2024 14:07:09 GMT\n\r\n"},
        {{"date", "+%f"}, "2024.03.05-14:07:09\n\r\n"},
        {{"date", "+%fanything"}, "2024.03.05-14:07:09\n\r\n"},
        {{"date", "+%H:%M on %d/%m"}, "14:07 on 05/03\n\r\n"},
        {{"date", "-R", "+%Y"}, "2024\n\r\n"},
        {{"date", "+"}, "\n"},
    };
    static std::vector<std::vector<const char *>> lines;
    static std::vector<run_result> results;
    lines.clear();
    results.clear();
    for (auto &c : cases)
        lines.push_back(c.argv);
    utils_run([] {
        for (auto &l : lines) {
            // Reset before each case so every run formats the same moment.
            set_wall_clock(UTILS_NOW);
            results.push_back(run(l));
        }
    });
    ASSERT_EQ(results.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < results.size(); i++) {
        EXPECT_EQ(results[i].status, 0) << i;
        EXPECT_EQ(results[i].out, cases[i].out) << i;
    }
    // None of these forms stores a time in the clock device.
    EXPECT_TRUE(utils_rtc.empty());
}

// Runs date with a string to show (-d) or to set, and gives what it printed with +%f, the
// clock afterwards and the times the clock device stored.
struct date_case {
    std::vector<const char *> argv;
    int status;
    const char *out;
    int32_t clock;  // the wall clock after the run, 0: unchanged
};

TEST_F(process_utils, date_reads_the_compact_and_the_set_forms_and_sets_the_clock_to_them) {
    // Per the cases, a two-digit year gives 19xx ("22" gives 1922), and a year before the clock's
    // range cannot be set; -d only shows a time while -s or a bare operand sets it.
    date_case cases[] = {
        // twelve digits: month, day, hour, minute and the year; the day name stays today's
        {{"date", "031512302025"}, 0, "Tue Mar 15 12:30:00  2025\n\r\n", 1742041800},
        {{"date", "-s", "03151230"}, 0, "Tue Mar 15 12:30:00  2024\n\r\n", 1710505800},
        {{"date", "-d", "0315123022", "+%f"}, 0, "1922.03.15-12:30:00\n\r\n", 0},
        {{"date", "-d", "0315123099", "+%f"}, 0, "1999.03.15-12:30:00\n\r\n", 0},
        {{"date", "-d", "10:30"}, 0, "Tue Mar  5 10:30:00  2024\n\r\n", 0},
        {{"date", "-d", "10:30:45", "+%f"}, 0, "2024.03.05-10:30:45\n\r\n", 0},
        {{"date", "-d", "4.6-7:08:09", "+%f"}, 0, "2024.04.06-07:08:09\n\r\n", 0},
        {{"date", "-d", "4.6-7:08", "+%f"}, 0, "2024.04.06-07:08:00\n\r\n", 0},
        {{"date", "-d", "2023.4.6-7:08:09", "+%f"}, 0, "2023.04.06-07:08:09\n\r\n", 0},
        {{"date", "-d", "2023.4.6-7:08", "+%f"}, 0, "2023.04.06-07:08:00\n\r\n", 0},
        {{"date", "-s", "2025.01.02-03:04:05", "+%f"}, 0, "2025.01.02-03:04:05\n\r\n", 1735787045},
        {{"date", "-s12:00", "+%H"}, 0, "12\n\r\n", 1709640000},
        {{"date", "0305120024", "+%H"}, 255, "cannot set date\r\n", 0},  // 1924: before the clock's range
        {{"date", "-s", "99"}, 255, "cannot set date\r\n", 0},
        {{"date", "-s", "12:"}, 255, "cannot set date\r\n", 0},
        {{"date", "-d", "x:y"}, 255, "cannot set date\r\n", 0},
        {{"date", "-s", "1:2", "-d", "3:4"}, 255, "", 0},
        {{"date", "-s"}, 255, "", 0},
        {{"date", "-x"}, 255, "", 0},
    };
    static std::vector<date_case> s_cases;
    static std::vector<run_result> results;
    static std::vector<int32_t> clocks;
    s_cases.assign(std::begin(cases), std::end(cases));
    results.clear();
    clocks.clear();
    utils_run([] {
        for (auto &c : s_cases) {
            // Each case starts at UTILS_NOW with no stored clock time.
            set_wall_clock(UTILS_NOW);
            utils_rtc.clear();
            results.push_back(run(c.argv));
            time_t now = time(nullptr);
            // A clock within 5 s after UTILS_NOW counts as unchanged and is recorded as 0;
            // otherwise the new time is kept, such as 1709640000 for -s12:00, noon of the same
            // day.
            clocks.push_back(now - UTILS_NOW < 5 && now >= UTILS_NOW ? 0 : now);
            // A case that sets the clock must store exactly that value in the device once; all
            // others store nothing.
            EXPECT_EQ(utils_rtc, c.clock ? std::vector<int32_t>{c.clock} : std::vector<int32_t>{}) << c.argv[1];
        }
    });
    ASSERT_EQ(results.size(), s_cases.size());
    for (size_t i = 0; i < results.size(); i++) {
        std::string line;
        for (const char *w : s_cases[i].argv)
            line += std::string(w) + " ";
        EXPECT_EQ(results[i].status, s_cases[i].status) << line;
        EXPECT_EQ(results[i].out, s_cases[i].out) << line;
        EXPECT_EQ(clocks[i], s_cases[i].clock) << line;
    }
}

TEST_F(process_utils, date_says_so_when_the_real_time_clock_refuses_the_time) {
    static run_result r;
    // rtc_store returns -1 while this is set; SetUp clears it for the next test.
    utils_rtc_fails = true;
    utils_run([] { r = run({"date", "031512302025"}); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "cannot set date\r\n");
}

TEST_F(process_utils, date_with_a_bad_option_names_it_on_standard_error) {
    static run_result r;
    utils_run([] { r = run({"date", "-x"}); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "date: invalid option -- x\r\n");
}

// ---------------------------------------------------------------- both images

TEST(utility_rows, both_images_start_each_utility_by_its_own_main_but_korvex_boot_has_no_cp_or_sync) {
    const struct {
        const char *name;
        program_main_fn *main;
    } utilities[] = {
        {"ls", ls_main},       {"cat", cat_main},     {"cp", cp_main},       {"more", more_main},
        {"touch", touch_main}, {"rm", rm_main},       {"rmdir", rmdir_main}, {"mkdir", mkdir_main},
        {"pwd", pwd_main},     {"mkfifo", mkfifo_main}, {"echo", echo_main}, {"sync", sync_main},
        {"ps", ps_main},       {"kill", kill_main},   {"uname", uname_main}, {"date", date_main},
    };
    // Both tables are checked with the same expectations, apart from the two utilities missing
    // from the boot table.
    for (const program_table_t *t : {&program_table_app, &program_table_boot}) {
        for (auto &u : utilities) {
            const program_entry *row = nullptr;
            // A later row with the same name replaces an earlier match, so the last one is
            // checked.
            for (int i = 0; i < t->count; i++)
                if (std::string(t->rows[i].name) == u.name)
                    row = &t->rows[i];
            bool absent = t == &program_table_boot && (std::string(u.name) == "cp" || std::string(u.name) == "sync");
            if (absent) {
                EXPECT_EQ(row, nullptr) << u.name;
                continue;
            }
            ASSERT_NE(row, nullptr) << u.name;
            EXPECT_EQ(row->main, u.main) << u.name;
            // Both tables start these utilities at priority 10.
            EXPECT_EQ(row->priority, 10) << u.name;
            EXPECT_EQ(row->kind, PROGRAM_SYSTEM) << u.name;
        }
    }
}

}  // namespace
}  // namespace korvex
