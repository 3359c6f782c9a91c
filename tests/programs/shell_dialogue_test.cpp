// The shell's console dialogue as a peer on the line sees it: banner and prompt, the echo of
// each character, CR echoed as CR LF, the job reports, the too-long line, the options, ctrl-x,
// and the end of the input. The shell runs as process 2 on the test console.
#include <string>
#include "shell_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using shell_dialogue = shell_fixture;

const std::string BANNER = "\r\n\tmireth shell\r\n\r\n";
const std::string P = "mireth#2$ ";

// The shell started on the console with these words after its path; its pid.
int start_lsh(std::vector<const char *> words = {}, const char *err_path = nullptr) {
    // err_path, when given, goes to con_open_std so that reports can be read back from that file.
    con_open_std(err_path);
    // The shell's own path becomes its first word, as a started program expects.
    words.insert(words.begin(), "/usr/sbin/lsh");
    int pid = start("/usr/sbin/lsh", words);
    settle();
    return pid;
}

// Types text and gives what the console showed until everything had run.
std::string say(const std::string &typed) {
    // Only what the console showed after this mark is returned.
    size_t from = con.output.size();
    con_type(typed);
    settle();
    return con_since(from);
}

TEST_F(shell_dialogue, the_banner_and_prompt_come_first_and_typed_characters_are_echoed_as_they_come) {
    shell_run([] {
        int pid = start_lsh();
        ASSERT_EQ(pid, 2);
        EXPECT_EQ(con.output, BANNER + P) << "nothing after the prompt until input arrives";
        // Characters are echoed as they arrive, before any line end.
        EXPECT_EQ(say("t_wo"), "t_wo");
        EXPECT_EQ(say("rds a"), "rds a");
        EXPECT_EQ(say("\r"), "\r\n<a>\r\n" + P) << "CR is echoed as CR LF, then the command runs";
        EXPECT_EQ(say("t_words b\r\n"), "t_words b\r\n<b>\r\n" + P);
        EXPECT_EQ(say("t_words c\r"), "t_words c\r\n<c>\r\n" + P) << "the LF of CR LF is dropped";
        // BS and DEL on an empty line echo nothing; "\b \b" rubs out b, leaving "ac", which as pid
        // 6 is not found and ends with 2.
        EXPECT_EQ(say("\b\x7f" "ab\bc\r"), std::string("ab\b \bc\r\n") + "error: [6] done(2)\r\n" + P)
            << "rubbing out; \"ac\" is no command";
        con_end();
        EXPECT_EQ(wait_status(pid), 0) << "the end of the input ends the shell with 0";
    });
}

TEST_F(shell_dialogue, a_failed_command_is_reported_with_its_pid_and_the_low_8_bits_of_its_status) {
    shell_run([] {
        start_lsh();
        EXPECT_EQ(say("t_status 0\r"), "t_status 0\r\n" + P) << "no report of success without -v";
        EXPECT_EQ(say("t_status 3\r"), "t_status 3\r\nerror: [4] done(3)\r\n" + P);
        // Only the low 8 bits are reported: -1 gives 255 and 258, which is 256 plus 2, gives 2.
        EXPECT_EQ(say("t_status -1\r"), "t_status -1\r\nerror: [5] done(255)\r\n" + P);
        EXPECT_EQ(say("t_status 258\r"), "t_status 258\r\nerror: [6] done(2)\r\n" + P);
        EXPECT_EQ(say("nosuch x\r"), "nosuch x\r\nerror: [7] done(2)\r\n" + P)
            << "a command that is not found ends with 2";
        // Pid 7 was the last one taken, and a directory or a device starts no command.
        EXPECT_EQ(say("/usr/sbin\r"), "/usr/sbin\r\n" + P) << "a directory: nothing runs, nothing is said";
        EXPECT_EQ(say("/dev/con\r"), "/dev/con\r\n" + P) << "a device: the same";
    });
}

TEST_F(shell_dialogue, reports_go_to_standard_error_and_with_v_successes_to_standard_output) {
    shell_run([] {
        int pid = start_lsh({"-v"}, "/tmp/err");
        // With -v the success is reported on the console; the failure of the next line goes to
        // /tmp/err instead.
        EXPECT_EQ(say("t_status 0\r"), "t_status 0\r\n[3] done(0)\r\n" + P);
        EXPECT_EQ(say("t_status 4\r"), "t_status 4\r\n" + P);
        con_end();
        EXPECT_EQ(wait_status(pid), 0);
        close(2);
        EXPECT_EQ(read_file("/tmp/err"), "error: [4] done(4)\r\n");
    });
}

TEST_F(shell_dialogue, a_line_of_64_characters_is_dropped_with_the_message_and_what_follows_is_a_new_line) {
    shell_run([] {
        start_lsh();
        std::string w55(55, 'x'), w40(40, 'y'), w63(63, 'z');
        // "t_words " plus 55 characters is 63, the longest line kept; 40 gives 48.
        EXPECT_EQ(say("t_words " + w55 + "\r"), "t_words " + w55 + "\r\n<" + w55 + ">\r\n" + P)
            << "63 characters are a line";
        EXPECT_EQ(say("t_words " + w40 + "\r"), "t_words " + w40 + "\r\n<" + w40 + ">\r\n" + P)
            << "48 characters are a line like any other";
        // The 64th character is echoed, then the line is dropped; the text typed after it begins a
        // fresh line that runs.
        EXPECT_EQ(say(w63 + "zt_words a\r"),
                  w63 + "z\r\nerror: command line is too long (60 char max).\r\n" + P +
                      "t_words a\r\n<a>\r\n" + P);
    });
}

TEST_F(shell_dialogue, ctrl_x_at_the_prompt_ends_the_shell_with_0_and_exit_with_its_status) {
    shell_run([] {
        int pid = start_lsh();
        // Ctrl-x echoes CR LF and ends the shell without running the part typed so far.
        EXPECT_EQ(say("t_wo\x18"), "t_wo\r\n");
        EXPECT_EQ(wait_status(pid), 0);
    });
    shell_run([] {
        int pid = start_lsh();
        // exit 0 and exit -4 leave the shell running; exit 3 ends it before another prompt.
        EXPECT_EQ(say("exit 0\r"), "exit 0\r\n" + P) << "exit 0 does not end the shell";
        EXPECT_EQ(say("exit -4\r"), "exit -4\r\n" + P);
        EXPECT_EQ(say("exit 3\r"), "exit 3\r\n");
        EXPECT_EQ(wait_status(pid), 3);
    });
    shell_run([] {
        int pid = start_lsh();
        say("exit\r");
        EXPECT_EQ(wait_status(pid), 1) << "exit alone ends with 1";
    });
}

TEST_F(shell_dialogue, set_and_unset_turn_xon_xoff_around_each_line_read) {
    shell_run([] {
        start_lsh();
        EXPECT_EQ(say("set\r"), "set\r\noption=;\r\n" + P);
        // XON follows each prompt once xonxoff is set.
        EXPECT_EQ(say("set xonxoff\r"), "set xonxoff\r\n" + P + "\x11");
        // XOFF is sent after each line is read, before the command's output.
        EXPECT_EQ(say("set\r"), "set\r\n\x13option=xonxoff;\r\n" + P + "\x11");
        // The XOFF of this line was sent before unset ran, and a name that is no option is
        // reported with a leading space.
        EXPECT_EQ(say("unset xonxoff foo\r"), "unset xonxoff foo\r\n\x13 foo is not a valid option\r\n" + P);
        // The unknown bar is refused, yet xonxoff is still set, as the trailing XON shows.
        EXPECT_EQ(say("set bar xonxoff\r"), "set bar xonxoff\r\n bar is not a valid option\r\n" + P + "\x11");
        EXPECT_EQ(say("unset\r"), "unset\r\n\x13" + P + "\x11");
    });
}

TEST_F(shell_dialogue, option_x_sends_xon_after_each_prompt_and_xoff_after_each_line) {
    shell_run([] {
        start_lsh({"-x"});
        EXPECT_EQ(con.output, BANNER + P + "\x11");
        EXPECT_EQ(say("t_words a\r"), "t_words a\r\n\x13<a>\r\n" + P + "\x11");
    });
}

TEST_F(shell_dialogue, option_e_puts_banner_and_prompt_on_standard_error_and_echoes_nothing) {
    shell_run([] {
        int pid = start_lsh({"-e"}, "/tmp/err");
        EXPECT_EQ(con.output, "");
        // With -e typed text is not echoed; only the command's output reaches the console.
        EXPECT_EQ(say("t_words a\n"), "<a>\r\n");
        con_end();
        EXPECT_EQ(wait_status(pid), 0);
        close(2);
        // One prompt before the typed line and one after it; the end of the input brings no third.
        EXPECT_EQ(read_file("/tmp/err"), BANNER + P + P);
    });
}

TEST_F(shell_dialogue, a_background_job_gets_the_prompt_at_once_and_is_reported_after_a_later_line) {
    shell_run([] {
        start_lsh();
        size_t from = con.output.size();
        con_type("t_sleep 500 7 &\r");
        // 100 ms is shorter than the job's 500 ms sleep, so it still runs.
        settle(100);
        EXPECT_EQ(con_since(from), "t_sleep 500 7 &\r\n" + P) << "the prompt comes while the job runs";
        settle(1000);
        EXPECT_EQ(con_since(from), "t_sleep 500 7 &\r\n" + P) << "an ended job waits for a later line";
        // The "+" marks a background job; pid 3 is its pid, reported only when a later line is
        // read.
        EXPECT_EQ(say("t_status 0\r"), "t_status 0\r\nerror: +[3] done(7)\r\n" + P);
        EXPECT_EQ(say("t_sleep 10 0 &\r"), "t_sleep 10 0 &\r\n" + P);
        // The background job took pid 5, after t_status 0 took 4, and its success is not reported.
        EXPECT_EQ(say("t_status 0\r"), "t_status 0\r\n" + P) << "a background success is not reported";
    });
}

TEST_F(shell_dialogue, the_mark_of_a_background_command_holds_for_that_command_only) {
    shell_run([] {
        start_lsh({"-v"});
        // Pid 3 is the background sleep and pid 4 the foreground t_words, whose success -v reports
        // at once.
        EXPECT_EQ(say("t_sleep 100 0 & ; t_words b\r"), "t_sleep 100 0 & ; t_words b\r\n<b>\r\n[4] done(0)\r\n" + P)
            << "the second command runs in the foreground and is waited for";
        EXPECT_EQ(say("\r"), "\r\n+[3] done(0)\r\n" + P) << "an empty line runs nothing, but jobs are reaped";
    });
}

}  // namespace
}  // namespace korvex
