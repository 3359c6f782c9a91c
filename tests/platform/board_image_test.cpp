// A firmware image's power-on as a process: the command line of board_link.h, the exit code
// of each way the power-on ends, and what the next image finds in the state folder.
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include "board_test_util.h"

using board_image = board_fixture;

// Runs the probe firmware image as a child process and judges each power-on by its exit status and
// by what it printed. run_image forks, routes the child's stdout and stderr into two pipes, passes
// the script in the BOARD_PROBE environment variable and executes the image, through a configured
// runner when that path is non-empty. The parent drains both pipes and turns the wait status into
// an image_result. Tests that share one dir depend on the order of their runs, because each image
// starts from the state folder the previous one left: a mailbox, a counter or a backup register
// written by one run is read back by the next.
struct image_result {
    int code;  // exit code, or -signal
    std::string out, err;
};

// Appends only the bytes each read returned until end of file or an error, then closes the
// descriptor, so each pipe end is drained exactly once.
static std::string read_all(int fd) {
    std::string s;
    char b[4096];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0)
        s.append(b, (size_t)n);
    close(fd);
    return s;
}

// Starts the probe image with the script; `on_first_line` (optional) runs once the image has
// printed its first line, with its process id.
static image_result run_image(const std::vector<std::string> &args, const char *script,
                              std::function<void(pid_t)> on_first_line = nullptr) {
    int out[2], err[2];
    if (pipe(out) || pipe(err))
        return {-100, "", "pipe"};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        setenv("BOARD_PROBE", script, 1);
        std::vector<const char *> argv;
        if (*KORVEX_I386_RUNNER)
            argv.push_back(KORVEX_I386_RUNNER);
        argv.push_back(BOARD_PROBE_IMAGE);
        for (auto &a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        // execv returns only on failure; 127 then marks an image that never started, and _exit
        // skips the stdio buffers and atexit handlers copied from the parent.
        execv(argv[0], (char **)argv.data());
        _exit(127);
    }
    // Without closing the parent's write ends, the reads below would never see end of file, since
    // a writer would stay open after the image exits.
    close(out[1]);
    close(err[1]);
    std::string first;
    // Reading one byte at a time up to the first newline makes sure the image runs and has printed
    // before the callback acts on its pid; the consumed newline is put back into the output.
    if (on_first_line) {
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            first += c;
        on_first_line(pid);
        first += '\n';
    }
    image_result r;
    r.out = first + read_all(out[0]);
    r.err = read_all(err[0]);
    int status;
    waitpid(pid, &status, 0);
    // A normal exit keeps its 0..255 status, while death by a signal is stored negated, so SIGTERM
    // gives -15 and can't be mistaken for an exit code.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return r;
}

TEST_F(board_image, each_way_a_power_on_ends_is_the_images_exit_code) {
    struct {
        const char *what;
        const char *script;
        int code;
    } cases[] = {
        {"processor reset", "d 10; w 0xFFFFFD00 0xA5000001", 66},
        {"shutdown", "w 0xFFFFFD10 0xA5000001", 64},
        {"watchdog on, never restarted", "w 0xFFFFFD44 0x01002100; d 100000", 67},
        {"reset through PC11",
         "w 0xFFFFFD08 0xA5000001; w 0xFFFFF810 0x800; w 0xFFFFF834 0x800; d 1000", 66},
        {"the firmware stops with nothing left to run", "d 5", 1},
    };
    for (auto &c : cases) {
        // Every case uses the same dir, so each run starts from the state the case before it left.
        image_result r = run_image({"--state", dir, "--virtual-time"}, c.script);
        EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.err;
    }
}

TEST_F(board_image, a_bad_command_line_is_refused_with_its_usage) {
    struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"--virtual-time"}, "--state DIR is required"},
        {{"--state", "/tmp", "--console-fd", "99"}, "--console-fd 99 is no open descriptor"},
        {{"--state", "/tmp", "--control-fd", "x1"}, "--control-fd x1 is no open descriptor"},
        {{"--state", "/tmp", "--power"}, "unknown or incomplete argument '--power'"},
        {{"--state"}, "unknown or incomplete argument '--state'"},
    };
    for (auto &c : cases) {
        image_result r = run_image(c.args, "");
        EXPECT_EQ(r.code, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
}

// The first run ends with a processor reset (66), so the second run still finds the mailbox; the
// second ends with shutdown, so the third reads zeros.
TEST_F(board_image, the_next_image_finds_the_mailbox_after_a_restart_but_not_after_a_power_off) {
    std::vector<std::string> args = {"--state", dir, "--virtual-time", "--console-fd", "1",
                                     "--control-fd", "2", "--boot-key"};
    ASSERT_EQ(run_image(args, "w 0x00327000 0xAABBCCDD; w 0x00327004 0x10100000;"
                              "w 0xFFFFFD00 0xA5000001").code, 66);
    image_result second = run_image(args, "r 0x00327000; r 0x00327004; r 0xFFFFFD04;"
                                          "w 0xFFFFFD10 0xA5000001");
    EXPECT_EQ(second.code, 64);
    EXPECT_EQ(second.out, "r 0x00327000 0xaabbccdd\nr 0x00327004 0x10100000\n"
                          "r 0xfffffd04 0x00010300\n");  // NRST high, software reset
    image_result third = run_image(args, "r 0x00327000; r 0x00327004; w 0xFFFFFD10 0xA5000001");
    EXPECT_EQ(third.out, "r 0x00327000 0x00000000\nr 0x00327004 0x00000000\n");
}

// The counter stands at 3 after the 3000-tick delay, and the next image reads it unchanged even
// though the first ended with shutdown.
TEST_F(board_image, the_clock_and_the_backup_register_go_on_in_the_next_image) {
    std::vector<std::string> args = {"--state", dir, "--virtual-time"};
    ASSERT_EQ(run_image(args, "w 0xFFFFFD20 0x8000; w 0xFFFFFD50 0x61A80000; d 3000;"
                              "w 0xFFFFFD10 0xA5000001").code, 64);
    image_result next = run_image(args, "r 0xFFFFFD28; r 0xFFFFFD50; w 0xFFFFFD10 0xA5000001");
    EXPECT_EQ(next.out, "r 0xfffffd28 0x00000003\nr 0xfffffd50 0x61a80000\n");
}

TEST_F(board_image, korvex_sims_power_off_signal_ends_the_image_as_a_lost_supply) {
    // Without --virtual-time, the long delay is cut short by SIGTERM, which is sent only once the
    // first line shows the read step ran; 68 rather than -15 shows the image turns the signal into
    // an ordinary exit.
    image_result r = run_image({"--state", dir}, "r 0xFFFFFD28; d 100000000",
                               [](pid_t pid) { kill(pid, SIGTERM); });
    EXPECT_EQ(r.code, 68) << r.err;
    EXPECT_EQ(r.out, "r 0xfffffd28 0x00000000\n");
}
