// initd on the test console: the console taken from -i and -o, the banner, the key wait of -t
// on the virtual clock and what ctrl-x or another key choose, the silent option, the shell as
// its child, the reports of ended children and signal 11. initd runs as process 2, its shell
// as process 3; the start-up script "/usr/etc/.init" prints "<init><ran>".
#include <string>
#include "fs/vfs.h"
#include "kernel/signal.h"
#include "kernel/sysctl.h"
#include "shell_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using initd_test = shell_fixture;

// Printed after the banner whether or not -t is given; each wait test measures its countdown from
// the tick at which this line appears.
const std::string CTRL_X_LINE = "\r\ntype ctrl-x: .init script not run or any key to continue\r\n";
const std::string START = "\r\nmireth start!\r\n\r\n\r\n";
// The #3 in the prompt is the shell's process number, so any change in process numbering breaks
// every expectation built on this string.
const std::string SHELL = "\r\n\tmireth shell\r\n\r\nmireth#3$ ";
// What the start-up script written by start_initd prints: t_words echoes each of its words in
// angle brackets, as the <x> of a later test shows.
const std::string SCRIPT = "<init><ran>\r\n";

int start_initd(std::vector<const char *> words) {
    // Rewritten before each start, so every run finds the default script, even after a test that
    // points initd at a script of its own.
    write_file("/usr/etc/.init", "t_words init ran\n");
    // initd becomes argv[0], so the options begin at the second word, as in the option table's
    // lines.
    words.insert(words.begin(), "initd");
    int pid = start("/usr/sbin/initd", words);
    return pid;
}

TEST_F(initd_test, without_t_the_banner_is_followed_by_the_script_at_once_and_the_shell_stays) {
    shell_run([] {
        con_type("k");  // typed early: initd reads no key, the shell gets it
        int pid = start_initd({"-i", "/dev/con", "-o", "/dev/con"});
        settle();
        std::string banner = "mireth (sovak) posix os\r\n$Revision: 1.1.1.1 $ $Date: 2015/06/11 09:06:34 $\r\n"
                             "\r\n\nversion 4.0.0.0 kernel compilation date: " +
                             std::string(kernel_build_date) + " - " + kernel_build_time + "\r\n"
                             "\r\nThu Jan 01 00:00:00 1970\n\r\n\r\n";  // ctime of the start
        // With no wait, the ctrl-x line is still printed, and the script runs before the shell's
        // first prompt.
        EXPECT_EQ(con.output, banner + CTRL_X_LINE + START + SCRIPT + SHELL + "k");
        con_end();
        settle();
        // The +1 skips the echoed k; once the console is ended, the shell finishes and initd
        // reports its child before bye!.
        EXPECT_EQ(con_since(con.output.find(SHELL) + SHELL.size() + 1), ":[3] done(0)\r\nbye!\r\n");
        EXPECT_EQ(wait_status(pid), 0);
    });
}

TEST_F(initd_test, t_5000_prints_the_seconds_left_each_second_and_starts_the_script_after_5_01_s) {
    shell_run([] {
        start_initd({"-t", "5000", "-i", "/dev/con", "-o", "/dev/con"});
        settle(10000);
        uint32_t t0 = con_tick_of(CTRL_X_LINE);
        // con_tick_of gives UINT32_MAX when the line never appeared; ASSERT stops the run here so
        // that the subtractions below never use that value.
        ASSERT_NE(t0, UINT32_MAX) << con.output;
        size_t at = con.output.find(CTRL_X_LINE) + CTRL_X_LINE.size();
        for (int s = 5; s >= 0; s--) {
            std::string line = "elapse time:" + std::to_string(s) + " s.\r\n";
            EXPECT_EQ(con.output.compare(at, line.size(), line), 0) << con_since(at);
            uint32_t t = con_tick_of(line, at);
            // Each line comes 10 ticks plus 1000 per step after t0, with 2 ticks of slack per
            // step: for s=0 the window is 5010 to 5022.
            EXPECT_GE(t - t0, 10u + 1000u * (5 - s)) << line;
            EXPECT_LE(t - t0, 12u + 1002u * (5 - s)) << line;
            at += line.size();
        }
        EXPECT_EQ(con_since(at), START + SCRIPT + SHELL);
        uint32_t started = con_tick_of(START);
        // START follows the last countdown line, between 5010 and 5030 ticks after the ctrl-x
        // line.
        EXPECT_GE(started - t0, 5010u);
        EXPECT_LE(started - t0, 5030u);
    });
}

TEST_F(initd_test, ctrl_x_during_the_wait_starts_the_shell_without_the_script) {
    shell_run([] {
        start_initd({"-i", "/dev/con", "-o", "/dev/con", "-t", "5000"});
        settle(1500);
        con_type("\x18");
        settle();
        // Only the 5 and 4 lines fit before tick 1500 (at about 10 and 1010), and no SCRIPT sits
        // between START and SHELL.
        std::string tail = CTRL_X_LINE + "elapse time:5 s.\r\nelapse time:4 s.\r\n" + START + SHELL;
        EXPECT_EQ(con_since(con.output.size() - tail.size()), tail);
        uint32_t shell_at = con_tick_of(SHELL);
        // The difference is unsigned, so a shell printed before tick 1500 wraps to a huge value
        // and fails this check too.
        EXPECT_LE(shell_at - 1500u, 12u) << "the shell comes at once";
    });
}

TEST_F(initd_test, another_key_during_the_wait_starts_the_script_at_once_and_is_not_passed_on) {
    shell_run([] {
        start_initd({"-i", "/dev/con", "-o", "/dev/con", "-t", "5000"});
        settle(1500);
        con_type("k");
        settle();
        std::string tail = "elapse time:4 s.\r\n" + START + SCRIPT + SHELL;
        EXPECT_EQ(con_since(con.output.size() - tail.size()), tail);
        // The echo right after the prompt, with no k before it, shows that initd consumed the key
        // that ended the wait.
        con_type("t_words x\r");
        settle();
        EXPECT_EQ(con_since(con.output.find(SHELL) + SHELL.size()), "t_words x\r\n<x>\r\nmireth#3$ ");
    });
}

// By the option table, -t 5 scans to a wait count of 0, so no countdown is printed, yet the ctrl-x
// line still is.
TEST_F(initd_test, a_wait_below_10_ms_is_no_wait) {
    shell_run([] {
        start_initd({"-t", "5", "-i", "/dev/con", "-o", "/dev/con"});
        settle();
        EXPECT_EQ(con.output.find("elapse"), std::string::npos);
        EXPECT_NE(con.output.find(CTRL_X_LINE + START + SCRIPT + SHELL), std::string::npos);
    });
}

TEST_F(initd_test, s_as_the_last_word_silences_initd_and_gives_the_shell_the_output_device) {
    shell_run([] {
        int pid = start_initd({"-i", "/dev/con", "-o", "/dev/con", "-s"});
        settle();
        // No banner, ctrl-x line or START: only the script's output and the shell's prompt remain.
        EXPECT_EQ(con.output, SCRIPT + SHELL);
        con_type("t_status 3\r");
        settle();
        // The output begins with SCRIPT and SHELL, so their sizes mark where the command's echo
        // starts; only the echo and the next prompt follow.
        EXPECT_EQ(con_since(SCRIPT.size() + SHELL.size()), "t_status 3\r\nmireth#3$ ")
            << "the shell's standard error stays /dev/null";
        con_end();
        EXPECT_EQ(wait_status(pid), 0);
    });
    shell_run([] {
        start_initd({"-i", "/dev/con", "-o", "/dev/con", "-s", "/tmp/x"});
        settle();
        // The banner at offset 0 shows that silence was not set.
        EXPECT_EQ(con.output.find("mireth (sovak)"), 0u) << "-s followed by a word has no effect";
        EXPECT_NE(con.output.find(SCRIPT), std::string::npos) << "and the word is dropped";
    });
}

TEST_F(initd_test, the_script_path_can_be_given_and_the_last_one_counts) {
    shell_run([] {
        write_file("/tmp/other", "t_words other\n");
        // Both plain words are scripts, and only the last one is run, so the missing /tmp/nope
        // makes no difference.
        start_initd({"-i", "/dev/con", "/tmp/nope", "-o", "/dev/con", "/tmp/other"});
        settle();
        EXPECT_NE(con.output.find(START + "<other>\r\n" + SHELL), std::string::npos) << con.output;
    });
}

TEST_F(initd_test, without_its_console_initd_fails_with_minus_1_and_prints_nothing) {
    shell_run([] {
        const std::vector<std::vector<const char *>> cases = {
            {"-i", "/dev/con"},
            {"-o", "/dev/con"},
            {"-i", "/dev/nope", "-o", "/dev/con"},
            {"-i", "/dev/con", "-o", "/dev/nope"},
        };
        // Each case either lacks one of -i and -o or names a device that does not exist; status
        // 255 is -1 held in eight bits.
        for (const auto &words : cases) {
            int pid = start_initd(words);
            EXPECT_EQ(wait_status(pid), 255) << words[1];
        }
        // Checked after all four runs: none of them wrote anything to the console.
        EXPECT_EQ(con.output, "");
    });
}

TEST_F(initd_test, the_shell_that_ends_is_reported_and_initd_ends_with_bye) {
    shell_run([] {
        int pid = start_initd({"-i", "/dev/con", "-o", "/dev/con"});
        settle();
        // With no -t, initd reads no key, so ctrl-x goes to the shell at its prompt and ends it
        // with status 0.
        con_type("\x18");
        settle();
        EXPECT_EQ(con_since(con.output.find(SHELL) + SHELL.size()), "\r\n:[3] done(0)\r\nbye!\r\n");
        EXPECT_EQ(wait_status(pid), 0);
    });
    shell_run([] {
        int pid = start_initd({"-i", "/dev/con", "-o", "/dev/con"});
        settle();
        con_type("exit 7\r");
        settle();
        // The shell's status 7 is reported, but initd itself still ends with 0.
        EXPECT_EQ(con_since(con.output.find(SHELL) + SHELL.size()), "exit 7\r\n:[3] done(7)\r\nbye!\r\n");
        EXPECT_EQ(wait_status(pid), 0);
    });
    shell_run([] {
        // A program the shell left running (as the start-up script leaves the manager) does
        // not hold back "bye!": it runs on after initd has ended.
        int pid = start_initd({"-i", "/dev/con", "-o", "/dev/con"});
        settle();
        con_type("t_sleep 100000 0 &\r");
        settle();
        size_t from = con.output.size();
        con_type("\x18");
        settle();
        // bye! comes right after the shell's report, although the background t_sleep is still
        // running.
        EXPECT_EQ(con_since(from), "\r\n:[3] done(0)\r\nbye!\r\n");
        EXPECT_EQ(wait_status(pid), 0);
        kill(-1, SIG_TERM);  // ends the program left running (the test's own process is spared)
        settle();
    });
    shell_run([] {
        // Without the shell program the child cannot start; the report still shows done(0), and
        // initd ends normally.
        ASSERT_EQ(remove("/usr/sbin/lsh"), 0);
        int pid = start_initd({"-i", "/dev/con", "-o", "/dev/con"});
        settle();
        EXPECT_EQ(con_since(con.output.find(START)), START + ":[3] done(0)\r\nbye!\r\n")
            << "a shell that does not start ends with 0";
        EXPECT_EQ(wait_status(pid), 0);
    });
}

TEST_F(initd_test, signal_11_sends_11_to_every_other_process_and_initd_reports_what_ends) {
    // Static because the lambda captures nothing; it is reset so that a value from an earlier run
    // cannot pass the final check.
    static bool went_on;
    went_on = false;
    shell_run([] {
        int pid = start_initd({"-i", "/dev/con", "-o", "/dev/con"});
        settle();
        con_type("t_sleep 100000 0 &\r");  // process 4, in a group of its own
        settle();
        size_t from = con.output.size();
        // SIG_TERM to initd makes it announce the shutdown first, then report its shell, and
        // finally end with bye!.
        ASSERT_EQ(kill(pid, SIG_TERM), 0);
        settle();
        std::string got = con_since(from);
        EXPECT_EQ(got.find("\r\nsending SIGTERM: shutdown all processes\r\n"), 0u) << got;
        EXPECT_NE(got.find(":[3] done(0)\r\n"), std::string::npos) << got;
        EXPECT_EQ(got.substr(got.size() - 6), "bye!\r\n") << got;
        EXPECT_EQ(wait_status(pid), 0);
        // Reached only if no ASSERT left the lambda early and the broadcast did not end the test's
        // own process.
        went_on = true;
    });
    EXPECT_TRUE(went_on) << "process 1, the test itself, is spared";
}

}  // namespace
}  // namespace korvex
