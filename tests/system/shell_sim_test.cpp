// The instrument's console as a terminal program on the PC meets it: korvex-sim boots the real
// korvex-app (or korvex-boot) from a fresh state folder, initd prints its banner and starts the
// shell on the start-up script, whose steps that have no program yet fail visibly, and the
// shell's prompt then answers commands. Each session is compared with its golden transcript in
// tests/system/golden; what changes from run to run (the build's date and time, the time of day)
// is masked first. A fresh instrument leaves the factory with its clock set to the host's date
// and time, so the banner's date and the day name `date` shows are masked too; the banner's
// date is checked against the host's.
//
// The boot is slow under the emulator and a loaded host: every wait is bounded by SIM_WAIT_MS
// and waits for the next step the console shows, never for the whole start at once.
#include <gtest/gtest.h>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <vector>
#include "sim_test_util.h"

namespace {

// The console shell's prompt: initd is process 1 and starts the shell; in korvex-app the
// kernel's second boot program (memd) took process 2 before it.
const std::string APP_PROMPT = "mireth#3$ ";
const std::string BOOT_PROMPT = "mireth#2$ ";

// The texts of a transcript that differ between builds and runs, made fixed.
std::string shell_masked(const std::string &text) {
    static const struct {
        const char *pattern;
        const char *with;
    } masks[] = {
        // the kernel's compile date and time: banner ("Dec 14 2026 - 19:46:57"), uname -a
        {"[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}( - |-)[0-9]{2}:[0-9]{2}:[0-9]{2}", "MMM DD YYYY$1hh:mm:ss"},
        // the build time in /usr/etc/.build
        {"_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}h[0-9]{2}m[0-9]{2}s", "_YYYY-DD-MM_hhhmmmsss"},
        // the clock on the banner's line ("Mon Dec 14 21:04:12 2026"): the host's date
        {"\n[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n",
         "\nWww Mmm DD hh:mm:ss YYYY\n"},
        // setting the clock shows the day name of the day it is set on
        {"(date [0-9]{12}\n)[A-Z][a-z]{2} ", "$1Www "},
        // the clock's time of day on date's lines ("Sun Jun 15 09:30:04  2025")
        {"([A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} )[0-9]{2}:[0-9]{2}:[0-9]{2}", "$1hh:mm:ss"},
        // the start times of ps's rows
        {"(\n *[0-9]+ +[0-9]+ +[0-9]+  )[0-9]{2}:[0-9]{2}:[0-9]{2}", "$1hh:mm:ss"},
    };
    std::string out = text;
    for (auto &m : masks)
        out = std::regex_replace(out, std::regex(m.pattern), m.with);
    return out;
}

// How the instrument shows the host's time t ("Mon Dec 14 21:04:12 2026"): its local time is
// universal time.
std::string shell_clock_text(time_t t, const char *format = "%a %b %d %H:%M:%S %Y") {
    tm parts;
    gmtime_r(&t, &parts);
    char text[64];
    strftime(text, sizeof text, format, &parts);
    return text;
}

struct shell_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    std::unique_ptr<sim_console_conn> con;

    void open_console() {
        con.reset(new sim_console_conn(state));
        ASSERT_GE(con->fd, 0);
    }

    // Waits for each text in turn, each within the bound.
    void wait_steps(const std::vector<std::string> &steps) {
        for (auto &s : steps)
            ASSERT_TRUE(con->wait_for(s)) << "waiting for " << s << "\n"
                                          << con->transcript << sim.said;
    }

    time_t started = 0;  // the host's time when korvex-sim was started

    // A fresh instrument switched on: korvex-app, its banner, its start-up script (what its
    // steps print is in the golden transcripts), its prompt.
    void boot_app() {
        started = time(nullptr);
        sim.start({"--state", state});
        ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
        ASSERT_NO_FATAL_FAILURE(open_console());
        ASSERT_NO_FATAL_FAILURE(wait_steps({"mireth start!\r\n", "mireth shell\r\n", APP_PROMPT}));
    }

    // Types each line at the prompt and waits for the prompt again.
    void commands(const std::vector<std::string> &lines, const std::string &prompt) {
        for (auto &l : lines) {
            std::string out;
            ASSERT_TRUE(con->command(l, prompt, &out)) << l << ":\n" << out << sim.said;
        }
    }

    // The session's transcript from byte from on, as text and masked.
    std::string text_from(size_t from) {
        return shell_masked(sim_transcript_text(con->transcript.substr(from)));
    }
};

TEST_F(shell_sim, korvex_app_boots_through_its_start_up_script_to_the_shell_and_the_file_utilities_answer) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    // The banner shows the clock the new instrument left the factory with: the host's time.
    std::smatch banner;
    ASSERT_TRUE(std::regex_search(con->transcript, banner,
                                  std::regex("\n([A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} "
                                             "[0-9:]{8} [0-9]{4})\r?\n")))
        << con->transcript;
    bool host_time = false;
    for (time_t t = started - 1; t <= time(nullptr) + 1 && !host_time; t++)
        host_time = banner[1] == shell_clock_text(t);
    EXPECT_TRUE(host_time) << banner[1] << " started at " << shell_clock_text(started);
    ASSERT_NO_FATAL_FAILURE(commands({"ls /usr/etc", "ls -a /usr/etc", "cat /usr/etc/.build",
                                      "echo a b > /etc/f", "cat /etc/f", "ls | more",
                                      "mkdir /etc/d", "ls -a /etc/d", "rmdir /etc/d", "rmdir /etc/d",
                                      "rm /etc/f", "rm /etc/f", "ls -a /etc", "nosuch"},
                                     APP_PROMPT));
    // The longest line the editor takes (63 characters) runs, one of 48 as well; the 64th
    // character drops the line with the error line and a new prompt.
    std::string digits = "0123456789012345678901234567890123456789012345678901234567";
    ASSERT_NO_FATAL_FAILURE(commands({"echo " + digits.substr(0, 43), "echo " + digits}, APP_PROMPT));
    ASSERT_TRUE(con->type("echo " + digits + "8"));
    ASSERT_NO_FATAL_FAILURE(wait_steps({"error: command line is too long (60 char max).\r\n", APP_PROMPT}));
    EXPECT_EQ(text_from(0), sim_golden("shell_app_files.txt"));
}

TEST_F(shell_sim, korvex_app_runs_scripts_background_jobs_and_the_process_and_clock_programs) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    size_t from = con->at;

    // A script written through cat from the console (ctrl-x ends cat), then run by its name
    // with an argument: the shell starts itself on it.
    std::string out;
    ASSERT_TRUE(con->type("cat > /etc/s\r"));
    ASSERT_TRUE(con->wait_for("cat > /etc/s\r\n"));
    ASSERT_TRUE(con->type("echo hi $1\nexit 4\n"));
    ASSERT_TRUE(con->type("\x18"));
    ASSERT_TRUE(con->wait_for(APP_PROMPT, &out)) << out;

    ASSERT_NO_FATAL_FAILURE(commands({"/etc/s x", "cat /etc/s", "touch /etc/bg &", "nosuch &",
                                      "ls /etc", "cd /usr/etc", "pwd", "cat .build", "cd /", "pwd",
                                      "ps", "uname -a"},
                                     APP_PROMPT));
    // The clock set from twelve digits: the line shows the fields as given, with the day name
    // of the day the command was given (the host's: a fresh instrument has its clock); then
    // the new clock.
    time_t before = time(nullptr);
    ASSERT_TRUE(con->command("date 061509302025", APP_PROMPT, &out)) << out;
    std::string answer = " Jun 15 09:30:00  2025\n\r\n";
    EXPECT_TRUE(out == "date 061509302025\r\n" + shell_clock_text(before, "%a") + answer ||
                out == "date 061509302025\r\n" + shell_clock_text(time(nullptr), "%a") + answer)
        << out;
    ASSERT_NO_FATAL_FAILURE(commands({"date"}, APP_PROMPT));
    EXPECT_EQ(text_from(from), sim_golden("shell_app_jobs.txt"));
}

TEST_F(shell_sim, korvex_boot_started_by_power_on_boot_reaches_its_shell) {
    sim.start({"--state", state, "--off"});
    ASSERT_TRUE(sim.wait_said("control socket")) << sim.said;
    ASSERT_NO_FATAL_FAILURE(open_console());
    sim_control_conn ctl(state);
    ASSERT_EQ(ctl.ask("power on boot"), "ok on: korvex-boot (boot-mode keys held)") << sim.said;
    ASSERT_NO_FATAL_FAILURE(wait_steps({"mireth start!\r\n", "mireth shell\r\n", BOOT_PROMPT}));
    ASSERT_NO_FATAL_FAILURE(commands({"cat /usr/etc/.build", "ls /usr/bin/sh", "pwd"}, BOOT_PROMPT));

    // The script runs clean: the splash is drawn, the card linked, and the last step's
    // bootloader runs on in the background, printing nothing.
    std::string text = text_from(0);
    EXPECT_EQ(text, sim_golden("shell_boot.txt"));
    EXPECT_EQ(ctl.ask("power off"), "ok off");
}

}  // namespace
