// A host that stalls the simulated instrument: korvex-sim's image stopped (SIGSTOP) and
// continued (SIGCONT) while a file pasted on the console is written to a volume, and again
// while files are shown on the console. The wall clock runs on during a stall, so the image's
// clock, its serial lines and its EEPROM and flash timers all fall behind it and catch up
// after; the console must lose no byte either way, every file written reads back whole, and
// the volumes still hold them after the instrument is switched off and on.
//
// Each stall lasts until the test has seen every thread of the image stopped and has done its
// part meanwhile (typed on, read what was on the line, asked korvex-sim's control socket):
// no wait here is a fixed time.
#include <gtest/gtest.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>
#include "sim_test_util.h"

namespace {

const std::string PROMPT = "mireth#3$ ";
// cat writes the file a byte at a time (a carriage return before each line feed), each byte
// an EEPROM write cycle on /etc: the files stay small.
constexpr int FILE_SIZE = 256;
constexpr int CHUNK = 64;   // the paste is typed in pieces, the image stopped after each
// cat > /etc/... writes what it reads as it comes: some three EEPROM write transactions a byte
// typed (KORVEX_TRACE=eeprom counts them), most of them still to go once cat has its end.
constexpr int EEPROM_WRITES_A_BYTE = 4;

// Text of `size` bytes in numbered lines of 64 (the last byte of each a line feed).
std::string stall_text(int size, char tag) {
    std::string t;
    for (int line = 0; (int)t.size() < size; line++) {
        char l[80];
        snprintf(l, sizeof l, "%c%04d pasted before, during and after a stall of the host 0123456",
                 tag, line);
        t += std::string(l, 63) + "\n";
    }
    t.resize((size_t)size);
    return t;
}

// A text pasted into `cat > FILE` as `cat FILE` shows it: cat puts a carriage return before
// each line feed both times.
std::string stall_shown(const std::string &text) {
    std::string shown;
    for (char c : text)
        shown += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
    return shown;
}

// Console output without the shell's reports of background jobs ending ("error: +[5]
// done(255)"): the start-up script's last steps end whenever they do in real time.
std::string stall_no_job_ends(const std::string &out) {
    static const std::regex job_end("error: \\+?\\[[0-9]+\\] done\\([0-9]+\\)\r\n");
    return std::regex_replace(out, job_end, "");
}

// The children of a process.
std::vector<pid_t> stall_children(pid_t pid) {
    std::vector<pid_t> kids;
    std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    if (FILE *f = fopen(path.c_str(), "r")) {
        int k;
        while (fscanf(f, "%d", &k) == 1)
            kids.push_back(k);
        fclose(f);
    }
    return kids;
}

// Whether every thread of a process is stopped (state T in /proc/PID/task/*/stat).
bool stall_all_stopped(pid_t pid) {
    std::string task = "/proc/" + std::to_string(pid) + "/task";
    DIR *d = opendir(task.c_str());
    if (!d)
        return false;
    bool stopped = true, any = false;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        char text[512] = "";
        if (FILE *f = fopen((task + "/" + e->d_name + "/stat").c_str(), "r")) {
            size_t n = fread(text, 1, sizeof text - 1, f);
            text[n] = 0;
            fclose(f);
        }
        const char *p = strrchr(text, ')');  // the command name may hold spaces
        any = true;
        stopped = stopped && p && p[1] == ' ' && p[2] == 'T';
    }
    closedir(d);
    return any && stopped;
}

struct stall_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    std::unique_ptr<sim_console_conn> con;
    std::unique_ptr<sim_control_conn> ctl;
    pid_t image = 0;   // the image's process, the leader of its own group
    int stalls = 0;

    // A fresh instrument switched on, at its prompt, its image known.
    void boot() {
        sim.start({"--state", state});
        ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
        con.reset(new sim_console_conn(state));
        ASSERT_GE(con->fd, 0);
        ctl.reset(new sim_control_conn(state));
        ASSERT_GE(ctl->fd, 0);
        ASSERT_TRUE(con->wait_for(PROMPT)) << con->transcript << sim.said;
        std::vector<pid_t> kids = stall_children(sim.pid);
        ASSERT_EQ(kids.size(), 1u) << "korvex-sim should run one image";
        image = kids[0];
    }

    // The image stopped; `meanwhile` done once all its threads are; then it goes on.
    template <typename F> void stall(F meanwhile) {
        ASSERT_EQ(kill(-image, SIGSTOP), 0);
        bool seen = false;
        for (int i = 0; i < SIM_WAIT_MS * 10 && !(seen = stall_all_stopped(image)); i++)
            sched_yield();
        EXPECT_TRUE(seen) << "the image's threads did not all stop";
        // korvex-sim itself answers while its image stands still.
        EXPECT_EQ(ctl->ask("status").rfind("ok on: korvex-app", 0), 0u);
        meanwhile();
        ASSERT_EQ(kill(-image, SIGCONT), 0);
        stalls++;
    }

    // Pastes text into `cat > path`, the image stopped after each piece is typed (while the
    // line still brings the piece and cat writes what came before), then ends cat.
    void paste_stalled(const std::string &path, const std::string &text) {
        ASSERT_TRUE(con->type("cat > " + path + "\r"));
        ASSERT_TRUE(con->wait_for("cat > " + path + "\r\n")) << con->transcript;
        for (size_t at = 0; at < text.size(); at += CHUNK) {
            ASSERT_TRUE(con->type(text.substr(at, CHUNK)));
            ASSERT_NO_FATAL_FAILURE(stall([] {}));
        }
        // The end of cat typed while the image stands: it waits on the line.
        ASSERT_NO_FATAL_FAILURE(stall([&] { ASSERT_TRUE(con->type("\x18")); }));
        std::string out;
        ASSERT_TRUE(con->wait_for(PROMPT, &out,
                                  sim_eeprom_wait_ms(EEPROM_WRITES_A_BYTE * (int)text.size())))
            << out << sim.said;
    }

    // What the line holds now, taken into the transcript without waiting.
    void take_waiting() {
        char b[4096];
        for (pollfd p{con->fd, POLLIN, 0}; poll(&p, 1, 0) == 1 && (p.revents & POLLIN);) {
            ssize_t n = read(con->fd, b, sizeof b);
            if (n <= 0)
                break;
            con->transcript.append(b, (size_t)n);
        }
    }

    // cat of a file, the image stopped each time another piece of its output has come (and
    // what was on the line then read during the stall); what the console showed before the
    // prompt, less the command's echo.
    std::string show_stalled(const std::string &path, size_t size) {
        std::string line = "cat " + path;
        EXPECT_TRUE(con->type(line + "\r"));
        EXPECT_TRUE(con->wait_for(line + "\r\n")) << con->transcript;
        size_t from = con->at;
        for (size_t got = CHUNK; got < size; got += CHUNK) {
            while (con->transcript.size() - from < got)
                if (!con->wait_for("\n"))
                    return "the output stopped at " + std::to_string(con->transcript.size() - from);
            stall([&] { take_waiting(); });
        }
        std::string out;
        EXPECT_TRUE(con->wait_for(PROMPT, &out)) << out << sim.said;
        return con->transcript.substr(from, con->at - from - PROMPT.size());
    }
    // The card write commands korvex-sim has seen started in this power-on.
    unsigned card_writes() {
        unsigned e = 0, c = 0;
        std::string a = ctl->ask("writes");
        EXPECT_EQ(sscanf(a.c_str(), "ok eeprom-write %u card-write %u", &e, &c), 2) << a;
        return c;
    }

    // Runs `line`, the image stopped for `stall_ms` of the wall clock each time another card
    // write has started (at most `most` times), until the prompt comes back.
    int run_stalling_card_writes(const std::string &line, int stall_ms, int most) {
        int hits = 0;
        unsigned seen = card_writes();
        EXPECT_TRUE(con->type(line + "\r"));
        while (con->transcript.find(PROMPT, con->at) == std::string::npos) {
            take_waiting();
            unsigned now = card_writes();
            if (now == seen || hits >= most)
                continue;
            seen = now;
            hits++;
            stall([&] {
                // Longer than the card driver allows a block: the host held the image, the
                // card did not.
                pollfd none{-1, 0, 0};
                poll(&none, 0, stall_ms);
                take_waiting();
            });
        }
        std::string out;
        EXPECT_TRUE(con->wait_for(PROMPT, &out)) << out << sim.said;
        return hits;
    }
};

// A file written before any stall and two pasted through stalls into /etc (the EEPROM), all
// read back through stalls, and again after the instrument was switched off and on.
TEST_F(stall_sim, a_stalled_image_loses_no_console_byte_and_every_file_reads_back_whole) {
    ASSERT_NO_FATAL_FAILURE(boot());
    const struct {
        std::string path;
        std::string text;
        bool stalled;   // pasted through stalls
    } files[] = {
        {"/etc/before", stall_text(FILE_SIZE / 2, 'b'), false},
        {"/etc/stalled", stall_text(FILE_SIZE, 'e'), true},
        {"/etc/stalled2", stall_text(FILE_SIZE, 'f'), true},
    };
    for (auto &f : files) {
        SCOPED_TRACE(f.path);
        if (f.stalled) {
            ASSERT_NO_FATAL_FAILURE(paste_stalled(f.path, f.text));
        } else {
            ASSERT_TRUE(con->type("cat > " + f.path + "\r"));
            ASSERT_TRUE(con->wait_for("cat > " + f.path + "\r\n")) << con->transcript;
            ASSERT_TRUE(con->type(f.text + "\x18"));
            ASSERT_TRUE(con->wait_for(PROMPT, nullptr,
                                      sim_eeprom_wait_ms(EEPROM_WRITES_A_BYTE * (int)f.text.size())))
                << con->transcript;
        }
    }
    EXPECT_GE(stalls, 2 * FILE_SIZE / CHUNK);
    for (auto &f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(stall_no_job_ends(show_stalled(f.path, f.text.size())), stall_shown(f.text));
    }

    // The volumes hold them whole at the next power-on.
    EXPECT_EQ(ctl->ask("power off"), "ok off");
    EXPECT_EQ(ctl->ask("power on").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    ASSERT_TRUE(con->wait_for("mireth shell\r\n")) << con->transcript << sim.said;
    ASSERT_TRUE(con->wait_for(PROMPT)) << con->transcript << sim.said;
    for (auto &f : files) {
        SCOPED_TRACE(f.path);
        std::string out;
        ASSERT_TRUE(con->command("cat " + f.path, PROMPT, &out)) << out;
        EXPECT_EQ(stall_no_job_ends(out), "cat " + f.path + "\r\n" + stall_shown(f.text));
    }
}

// A file written to the card while the host stops the image longer than the card driver waits
// for a block: every write still completes, the file is on the card at the next power-on, and
// the card takes commands after the stalls.
TEST_F(stall_sim, a_stall_during_a_card_write_loses_nothing_on_the_card) {
    ASSERT_NO_FATAL_FAILURE(boot());
    std::string out;
    int hits = run_stalling_card_writes("mkfs -t ufsx -n 1000 -b 32768 -s 256 -d /dev/hd/sd0",
                                        700, 3);
    ASSERT_TRUE(con->command("mount -t ufsx /dev/hd/sd0 /mem", PROMPT, &out)) << out;
    const std::string text = stall_text(2 * FILE_SIZE, 'c');
    ASSERT_TRUE(con->type("cat > /mem/stalled\r"));
    ASSERT_TRUE(con->wait_for("cat > /mem/stalled\r\n")) << con->transcript;
    ASSERT_TRUE(con->type(text + "\x18"));
    ASSERT_TRUE(con->wait_for(PROMPT)) << con->transcript;
    hits += run_stalling_card_writes("sync; cp /mem/stalled /mem/copy; sync", 700, 3);
    EXPECT_GE(hits, 1) << "no card write was seen";
    ASSERT_TRUE(con->command("cat /mem/copy", PROMPT, &out)) << out;
    EXPECT_EQ(stall_no_job_ends(out), "cat /mem/copy\r\n" + stall_shown(text)) << con->transcript;

    EXPECT_EQ(ctl->ask("power off"), "ok off");
    EXPECT_EQ(ctl->ask("power on").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    ASSERT_TRUE(con->wait_for("mireth shell\r\n")) << con->transcript << sim.said;
    ASSERT_TRUE(con->wait_for(PROMPT)) << con->transcript << sim.said;
    ASSERT_TRUE(con->command("mount -t ufsx /dev/hd/sd0 /mem", PROMPT, &out)) << out;
    for (const char *f : {"/mem/stalled", "/mem/copy"}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(con->command(std::string("cat ") + f, PROMPT, &out)) << out;
        EXPECT_EQ(stall_no_job_ends(out), std::string("cat ") + f + "\r\n" + stall_shown(text));
    }
}

}  // namespace
