// korvex-loader's terminal front end while it updates korvex-sim: the screen, read from the
// pseudo-terminal the updater draws on, shows the application group's erase indicator, then
// its write indicator with the progress bar filling, then the data group's erase indicator; a
// close of the main panel meanwhile is ignored. The update is stopped once the screens are
// seen.
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "sim_test_util.h"
#include "update_sim_util.h"

namespace {

constexpr int SCREEN_WAIT_S = 400;
const std::string FRAME_START = "\x1b[H\x1b[2J";
const std::string FRAME_END = "ctrl-c: close";

// What one drawn screen shows of the update.
struct screen {
    bool seen = false;
    bool appli_erase = false, appli_write = false, data_erase = false, data_write = false;
    int percent = -1;   // the gauge's label
    std::string text;
};

// The row of an image group: its label at column 2, the erase indicator at 18, the write
// indicator at 44 ("(*) " when on).
bool group_row(const std::string &text, const std::string &label, bool *erase, bool *write) {
    std::string head = "\n  " + label + " ";
    size_t at = text.find(head);
    if (at == std::string::npos)
        return false;
    std::string row = text.substr(at + 1, text.find('\r', at + 1) - at - 1);
    *erase = row.size() > 21 && row.compare(18, 3, "(*)") == 0;
    *write = row.size() > 47 && row.compare(44, 3, "(*)") == 0;
    return true;
}

screen read_screen(const std::string &frame) {
    screen s;
    s.text = frame;
    bool a = group_row(frame, "Appli", &s.appli_erase, &s.appli_write);
    bool d = group_row(frame, "Data", &s.data_erase, &s.data_write);
    std::smatch m;
    if (std::regex_search(frame, m, std::regex("[#.]\\] ([0-9]{1,3}) %")))
        s.percent = std::stoi(m[1]);
    s.seen = a && d && s.percent >= 0;
    return s;
}

// The updater on a terminal of its own, its output gathered frame by frame.
struct term_run {
    int master = -1;
    pid_t pid = 0;
    std::string out;
    size_t frames_at = 0;   // next unparsed byte of out

    void start(const std::vector<std::string> &args, const std::string &err_path,
               const std::string &drive_c) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        std::string slave = ptsname(master);
        pid = fork();
        if (pid == 0) {
            setsid();
            int fd = open(slave.c_str(), O_RDWR);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(err, 2);
            setenv("KORVEX_DRIVE_C", drive_c.c_str(), 1);
            std::vector<char *> argv;
            for (const std::string &s : args)
                argv.push_back(const_cast<char *>(s.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    void read_some(int ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return;
        char b[16384];
        ssize_t n;
        while ((n = read(master, b, sizeof b)) > 0)
            out.append(b, (size_t)n);
    }
    // Reads until text shows after position from; false at the bound.
    bool wait_text(const std::string &text, size_t from) {
        for (int i = 0; i < SCREEN_WAIT_S * 10; i++) {
            if (out.find(text, from) != std::string::npos)
                return true;
            read_some(100);
        }
        return false;
    }
    void press(const std::string &keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size());
    }
    // The next whole frame drawn, read on until one is complete; s.seen false at the bound.
    screen next_screen() {
        for (int i = 0; i < SCREEN_WAIT_S * 10; i++) {
            size_t start = out.find(FRAME_START, frames_at);
            size_t end = start == std::string::npos ? start : out.find(FRAME_END, start);
            if (end != std::string::npos) {
                frames_at = end;
                screen s = read_screen(out.substr(start, end - start));
                if (s.seen)
                    return s;
                continue;
            }
            read_some(100);
        }
        return screen{};
    }
    ~term_run() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
    }
};

TEST(update_term_sim, the_groups_indicators_and_the_progress_bar_advance_on_the_screen) {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state", dir = tmp.path + "/loader";
    setenv("KORVEX_TIME_SCALE", "0.5", 1);
    sim_process sim;
    sim.start({"--state", state, "--off"});
    ASSERT_TRUE(sim.wait_said("control socket")) << sim.said;
    std::string why;
    ASSERT_TRUE(update_make_loader_dir(dir, state, &why)) << why;
    // An application image long enough for the bar to move while it goes (about 40 s on the
    // line), yet far shorter than the build's: a small sound program with bytes after its
    // end, which the image checks let pass. The update is stopped before it would start.
    std::string app = sim_file_read(SIM_TEST_APP);
    app.resize(std::max(app.size(), (size_t)400 * 1024), '\0');
    unlink((dir + "/version/korvex-app.elf").c_str());
    sim_file_write(dir + "/version/korvex-app.elf", app);
    std::vector<std::string> args, hands;
    if (KORVEX_I386_RUNNER[0]) {
        args.push_back(KORVEX_I386_RUNNER);
        hands.push_back(KORVEX_I386_RUNNER);
    }
    args.insert(args.end(), {LOADER_EXE, "--dir", dir});
    hands.insert(hands.end(), {LOADER_HANDS, state});

    term_run t;
    t.start(args, tmp.path + "/err.txt", dir + "/c");
    ASSERT_TRUE(t.wait_text("[u] Upgrade of Korvex ...", 0)) << t.out;
    size_t n = t.out.size();
    t.press("u");
    ASSERT_TRUE(t.wait_text("Do you want however to launch", n)) << t.out;
    n = t.out.size();
    t.press("\r");
    ASSERT_TRUE(t.wait_text("[n] Next...", n)) << t.out;
    // The user starts the instrument in its boot mode, then presses "Next...".
    std::string line;
    for (const std::string &w : hands)
        line += "'" + w + "' ";
    ASSERT_EQ(system(line.c_str()), 0) << sim.said;
    n = t.out.size();
    t.press("n");
    for (int i = 0; i < 2; i++) {   // the two warnings before the port is opened
        ASSERT_TRUE(t.wait_text("[Enter] OK", n)) << t.out;
        n = t.out.size();
        t.press("\r");
    }
    t.frames_at = n;

    // First: the application's partition is being erased. A close of the main panel now is
    // ignored: the update goes on.
    screen first;
    do
        first = t.next_screen();
    while (first.seen && !first.appli_erase);
    ASSERT_TRUE(first.seen) << t.out.substr(n) << sim.said;
    EXPECT_FALSE(first.appli_write) << first.text;
    EXPECT_FALSE(first.data_erase) << first.text;
    size_t closed_at = t.out.size();
    t.press("\x03");
    // Then the application is written, the bar filling as its packets go (one percent every
    // 12 s of the transfer's 20-minute scale).
    screen writing = first;
    while (writing.seen && !writing.appli_write)
        writing = t.next_screen();
    ASSERT_TRUE(writing.seen) << t.out.substr(closed_at) << sim.said;
    int most = writing.percent;
    screen later = writing;
    while (later.seen && !later.data_erase) {
        most = std::max(most, later.percent);
        later = t.next_screen();
    }
    EXPECT_GT(most, writing.percent) << "the bar stood still while the image went: "
                                     << writing.text;
    // Then the data image's partition is erased, the application's group done.
    ASSERT_TRUE(later.seen) << t.out.substr(t.out.size() > 8000 ? t.out.size() - 8000 : 0)
                            << sim.said;
    EXPECT_TRUE(later.appli_erase && later.appli_write) << later.text;
    EXPECT_FALSE(later.data_write) << later.text;
    EXPECT_EQ(t.out.find("Transfer interrupted", closed_at), std::string::npos);
    unsetenv("KORVEX_TIME_SCALE");
}

}  // namespace
