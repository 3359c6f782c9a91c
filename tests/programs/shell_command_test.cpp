// The command language run by the shell: quotes, comments and separators, redirections,
// pipes, cd, scripts started by name with their arguments, and commands that are not run.
// The shell runs as process 2 on the test console; the commands are the test programs.
#include <string>
#include "shell_test_util.h"
#include "fs/vfs.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using shell_command = shell_fixture;

// The shell's prompt as process 2; every expected output that ends back at the prompt ends with
// this text.
const std::string P = "mireth#2$ ";

// con_open_std comes before the shell starts, and settle lets it reach its first prompt, so run
// sees only what the typed lines cause.
void start_lsh() {
    con_open_std();
    start("/usr/sbin/lsh", {"/usr/sbin/lsh"});
    settle();
}

// What the console showed for a typed line, after its echo.
std::string run(const std::string &line) {
    // Everything the console showed before this mark, such as the banner and earlier prompts, is
    // left out of the result.
    size_t from = con.output.size();
    con_type(line + "\r");
    settle();
    // CR is echoed as CR LF, so the echo is the line plus CR LF; when the output is shorter than
    // the echo, all of it is returned so the failing check shows it.
    std::string echo = line + "\r\n";
    std::string got = con_since(from);
    EXPECT_EQ(got.compare(0, echo.size(), echo), 0) << got;
    return got.size() >= echo.size() ? got.substr(echo.size()) : got;
}

TEST_F(shell_command, quotes_comments_and_separators_decide_the_words_and_commands_run) {
    shell_run([] {
        start_lsh();
        EXPECT_EQ(run("t_words 'a b' c"), "<a b><c>\r\n" + P);
        // Double quotes are ordinary characters, so they stay inside the words they touch.
        EXPECT_EQ(run("t_words \"a b\" c"), "<\"a><b\"><c>\r\n" + P);
        EXPECT_EQ(run("t_words a #b"), P) << "a comment drops its command";
        EXPECT_EQ(run("#t_words a"), P);
        EXPECT_EQ(run("t_words 1; t_words 2"), "<1>\r\n<2>\r\n" + P);
        // The scan stops at the empty command between the two semicolons, so the second t_words
        // never starts.
        EXPECT_EQ(run("t_words 1;;t_words 2"), "<1>\r\n" + P) << "the empty command ends the line";
        // Pid 8 is traced: the first two lines take 3 and 4, the comment lines start nothing, the
        // two separated commands take 5 and 6, and the line ending early takes 7.
        EXPECT_EQ(run("t_status 5; t_words 2"), "error: [8] done(5)\r\n<2>\r\n" + P)
            << "a failed command does not stop the line";
    });
}

TEST_F(shell_command, output_redirection_creates_or_empties_the_file_and_input_redirection_reads_one) {
    shell_run([] {
        start_lsh();
        // The old contents are longer than the new output, so the later read shows the file was
        // emptied and not just written over at its start.
        write_file("/tmp/out", "old contents that are longer");
        EXPECT_EQ(run("t_words a b > /tmp/out"), P);
        EXPECT_EQ(read_file("/tmp/out"), "<a><b>\r\n");
        EXPECT_EQ(run("t_words c >/tmp/new"), P);
        EXPECT_EQ(read_file("/tmp/new"), "<c>\r\n");
        EXPECT_EQ(run("t_wrap < /tmp/out"), "[<a><b>\r\n]\r\n" + P);
        EXPECT_EQ(run("t_wrap </tmp/out >/tmp/copy"), P);
        EXPECT_EQ(read_file("/tmp/copy"), "[<a><b>\r\n]\r\n");
        EXPECT_EQ(run("t_words d > /nodir/x"), "<d>\r\n" + P) << "an output that does not open stays on the console";
        // The failed input ends the whole line, so t_words e never runs and only the prompt shows.
        EXPECT_EQ(run("t_wrap < /nope; t_words e"), P) << "an input that does not open ends the line";
        EXPECT_EQ(run("> /tmp/only"), P);
        stat_record st;
        EXPECT_LT(stat("/tmp/only", &st), 0) << "only a redirection: nothing is opened";
        EXPECT_EQ(run("t_words f"), "<f>\r\n" + P) << "standard input and output are the console again";
    });
}

TEST_F(shell_command, a_fifo_as_input_opens_at_once_and_its_reader_waits_for_data) {
    shell_run([] {
        start_lsh();
        ASSERT_EQ(mkfifo("/tmp/xm", 0), 0);
        // The job runs in the background, so the prompt comes back while t_wrap waits on the FIFO.
        EXPECT_EQ(run("t_wrap < /tmp/xm &"), P) << "the open does not wait for a writer";
        std::string got = run("t_words hi > /tmp/xm");  // the reader ends beside the prompt
        EXPECT_NE(got.find("[<hi>\r\n]\r\n"), std::string::npos) << got;
        // The 10 is "[<hi>\r\n]\r\n", and the reader's text may come before or after this
        // command's prompt, so only its presence and the total size are checked.
        EXPECT_EQ(got.size(), 10 + P.size()) << got;
    });
}

TEST_F(shell_command, pipes_join_the_commands_and_every_stage_is_collected_before_the_prompt) {
    shell_run([] {
        start_lsh();
        EXPECT_EQ(run("t_words a b | t_wrap"), "[<a><b>\r\n]\r\n" + P);
        EXPECT_EQ(run("t_words x | t_wrap | t_wrap"), "[[<x>\r\n]\r\n]\r\n" + P);
        std::string got = run("t_status 3 | t_wrap");  // the two stages end in either order
        EXPECT_NE(got.find("[]\r\n"), std::string::npos) << got;
        EXPECT_NE(got.find("error: [8] done(3)\r\n"), std::string::npos) << got;
        // 4 is "[]\r\n" from the t_wrap that read nothing, 20 is "error: [8] done(3)\r\n"; pid 8
        // follows pids 3 to 7 of the two earlier pipes' five stages.
        EXPECT_EQ(got.size(), 4 + 20 + P.size()) << got;
        EXPECT_EQ(got.substr(got.size() - P.size()), P) << "both are collected before the prompt";
        // The stage's output went to the file, so t_wrap reads an empty pipe and prints only its
        // brackets.
        EXPECT_EQ(run("t_words y > /tmp/f | t_wrap"), "[]\r\n" + P) << "the stage's output went to its file";
        EXPECT_EQ(read_file("/tmp/f"), "<y>\r\n");
        // The input redirection of the second stage takes the place of the pipe, so t_wrap reads
        // the file and not t_words z.
        EXPECT_EQ(run("t_words z | t_wrap < /tmp/f"), "[<y>\r\n]\r\n" + P) << "the stage reads its file";
        EXPECT_EQ(run("t_words w"), "<w>\r\n" + P);
    });
}

TEST_F(shell_command, cd_changes_the_directory_and_ends_its_line) {
    shell_run([] {
        start_lsh();
        write_file("/usr/etc/data", "here");
        EXPECT_EQ(run("cd /usr/etc; t_words no"), P) << "cd ends the line";
        // The relative path resolves against /usr/etc, set by the earlier cd.
        EXPECT_EQ(run("t_wrap < data"), "[here]\r\n" + P);
        EXPECT_EQ(run("cd /nope"), P) << "a failed cd says nothing";
        EXPECT_EQ(run("cd"), P);
        // None of these three cd lines moves the shell, as the last check finds data still in the
        // current directory.
        EXPECT_EQ(run("cd /tmp /usr"), P);
        EXPECT_EQ(run("t_wrap < data"), "[here]\r\n" + P) << "still in /usr/etc";
    });
}

TEST_F(shell_command, a_script_named_by_a_command_runs_in_a_shell_of_its_own_with_its_arguments) {
    shell_run([] {
        // The script lies in /usr/sbin/sh, the list's second directory, so the bare name greet
        // finds it; $0 is the script's name as typed.
        write_file("/usr/sbin/sh/greet", "#! lsh \nt_words $0 $1 $2 $3\nexit 4\n");
        write_file("/tmp/stay", "t_words stay\n");
        start_lsh();
        EXPECT_EQ(run("greet a b"), "<greet><a><b>\r\nerror: [3] done(4)\r\n" + P)
            << "found in /usr/sbin/sh, run by /usr/sbin/lsh";
        // Pid 5 because the first script's shell took 3 and its t_words took 4.
        EXPECT_EQ(run("/usr/sbin/sh/greet c"), "</usr/sbin/sh/greet><c>\r\nerror: [5] done(4)\r\n" + P);
        // Without exit the script's shell goes on to its own prompt on the same input.
        EXPECT_EQ(run("/tmp/stay"), "<stay>\r\n\r\n\tmireth shell\r\n\r\nmireth#7$ ");
        // exit 6 ends shell 7, and shell 2 reports it before giving its prompt again.
        EXPECT_EQ(run("exit 6"), "error: [7] done(6)\r\n" + P);
    });
}

TEST_F(shell_command, a_script_that_does_not_open_and_a_command_with_too_many_words_are_refused) {
    shell_run([] {
        con_open_std();
        // The shell stops at the first script that does not open, ends with 255 and never reaches
        // /tmp/later.
        int pid = start("/usr/sbin/lsh", {"/usr/sbin/lsh", "/tmp/none", "/tmp/later"});
        EXPECT_EQ(wait_status(pid), 255);
        EXPECT_EQ(con.output, "cannot open script file : /tmp/none\r\n");
    });
    // A second run of its own, so the shell is pid 2 again.
    shell_run([] {
        write_file("/usr/sbin/sh/s18", "t_words $17\nexit 9\n");
        start_lsh();
        write_file("/tmp/k", "kept");
        // With t_words, a to s makes 20 words, one more than a command keeps; the refused command
        // starts nothing and the line goes on.
        EXPECT_EQ(run("t_words a b c d e f g h i j k l m n o p q r s>/tmp/k;t_words t"),
                  "error: command has too many words.\r\n<t>\r\n" + P);
        EXPECT_EQ(read_file("/tmp/k"), "kept") << "the refused command's output is not opened";
        // The script's shell gets its own path, the script's path and the 17 letters, 19 words in
        // all, so $17 is q; pid 4 follows the t_words t of the previous line.
        EXPECT_EQ(run("s18 a b c d e f g h i j k l m n o p q"), "<q>\r\nerror: [4] done(9)\r\n" + P)
            << "18 words and the shell's path";
        // One more letter makes 20 words with the shell's path, and the command is refused.
        EXPECT_EQ(run("s18 a b c d e f g h i j k l m n o p q r"), "error: command has too many words.\r\n" + P);
    });
}

TEST_F(shell_command, the_shell_runs_the_scripts_of_its_command_line_before_its_prompt) {
    shell_run([] {
        write_file("/tmp/one", "t_words one $1\nset\n");
        // The 64 x's after CR make a line too long, and "t_words last" has no line end.
        write_file("/tmp/two", "t_words two\r" + std::string(64, 'x') + "\nt_words last");
        con_open_std();
        start("/usr/sbin/lsh", {"/usr/sbin/lsh", "/tmp/one", "-x", "/tmp/two"});
        settle();
        // The script's $1 is -x, the next word of the shell's command line; the closing XON comes
        // from -x after the prompt.
        EXPECT_EQ(con.output, "<one><-x>\r\noption=;\r\n<two>\r\n"
                              "\r\nerror: command line is too long (60 char max).\r\n"
                              "\r\n\tmireth shell\r\n\r\n" + P + "\x11")
            << "a line that is too long is dropped, a last line without its end is not run";
    });
    shell_run([] {
        write_file("/tmp/echoed", "t_words a\nt_words b\rt_words c\r");
        con_open_std();
        start("/usr/sbin/lsh", {"/usr/sbin/lsh", "-v", "/tmp/echoed"});
        settle();
        // With -v the LF is dropped, so the first two lines join as "t_words at_words b"; -v also
        // reports the successes of pids 3 and 4.
        EXPECT_EQ(con.output, "t_words at_words b\r\n<at_words><b>\r\n[3] done(0)\r\n"
                              "t_words c\r\n<c>\r\n[4] done(0)\r\n\r\n\tmireth shell\r\n\r\n" + P)
            << "with -v scripts go through the line editor: LF is dropped";
    });
}

}  // namespace
}  // namespace korvex
