// Faults during an update of korvex-sim by korvex-loader --batch: the console's cable pulled
// while the application image goes, and the supply cut while korvex-boot writes that image into
// its partition. Each run ends in the updater's failure (the interruption message, its entry
// in the dated log, a non-zero exit), never in its success; the instrument's boot firmware
// still answers afterwards. The pop-ups that ask for a restart into the boot mode are answered
// by loader_hands (the cable plugged in, power off, power on boot, Enter at the prompt).
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "sim_test_util.h"

namespace {

const std::string BOOT_PROMPT = "mireth#2$ ";
constexpr int LOADER_WAIT_S = 600;
constexpr int LOADER_FAILED = 3;   // the exit status of a run that ended without the update
#ifndef TIME_SCALE
#define TIME_SCALE "0.1"
#endif

struct update_fault : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    std::string dir = tmp.path + "/loader";
    std::string out_path = tmp.path + "/loader.out";
    sim_process sim;
    pid_t loader = 0;

    void SetUp() override {
        setenv("KORVEX_TIME_SCALE", TIME_SCALE, 1);
        sim.start({"--state", state, "--off"});
        ASSERT_TRUE(sim.wait_said("control socket")) << sim.said;
        mkdir(dir.c_str(), 0755);
        mkdir((dir + "/c").c_str(), 0755);
        sim_file_write(dir + "/Korvex-loader.uir", sim_file_read(LOADER_UIR));
        sim_file_write(dir + "/Korvex-loader.cfg",
                       "port = Tessar Korvex N | " + state + "/console | 5\n");
        // The images this build made for the updater: the application is long enough on the
        // line for a fault to fall inside its transfer.
        ASSERT_EQ(system(("cp -r '" VERSION_DIR "' '" + dir + "/version'").c_str()), 0);
    }
    void TearDown() override {
        if (loader > 0) {
            kill(loader, SIGKILL);
            waitpid(loader, nullptr, 0);
        }
        unsetenv("KORVEX_TIME_SCALE");
    }

    // The updater started with the upgrade pressed, its output going to out_path.
    void start_loader() {
        std::vector<std::string> a;
        if (KORVEX_I386_RUNNER[0])
            a.push_back(KORVEX_I386_RUNNER);
        a.insert(a.end(), {LOADER_EXE, "--batch", "--dir", dir, "--press", "u"});
        std::vector<std::string> hands;
        if (KORVEX_I386_RUNNER[0])
            hands.push_back(KORVEX_I386_RUNNER);
        hands.insert(hands.end(), {LOADER_HANDS, state});
        for (const std::string &w : hands)
            a.insert(a.end(), {"--popup-run", w});
        loader = fork();
        if (loader == 0) {
            int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("KORVEX_DRIVE_C", (dir + "/c").c_str(), 1);
            std::vector<char *> argv;
            for (std::string &s : a)
                argv.push_back(&s[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // Waits until the updater's output holds the texts in this order; false at the bound or
    // when the updater ended first.
    bool wait_output(const std::vector<std::string> &texts) {
        for (int i = 0; i < LOADER_WAIT_S * 10; i++) {
            std::string out = sim_file_read(out_path);
            size_t at = 0;
            bool all = true;
            for (const std::string &t : texts) {
                size_t f = out.find(t, at);
                if (f == std::string::npos) {
                    all = false;
                    break;
                }
                at = f + t.size();
            }
            if (all)
                return true;
            if (waitpid(loader, nullptr, WNOHANG) == loader) {
                loader = 0;
                return false;
            }
            usleep(100000);
        }
        return false;
    }
    // The updater's exit status at its end (-1: still running at the bound, then killed).
    int wait_loader() {
        int status = -1;
        for (int i = 0; i < LOADER_WAIT_S * 10; i++) {
            if (waitpid(loader, &status, WNOHANG) == loader) {
                loader = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(100000);
        }
        return -1;
    }
    std::string dated_log() {
        std::string all;
        FILE *p = popen(("cat '" + dir + "'/c/Temp_Loader/*.log").c_str(), "r");
        char buf[4096];
        size_t n;
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
            all.append(buf, n);
        if (p)
            pclose(p);
        return all;
    }
    // The run ended as a failure: the interruption shown and logged, no success anywhere.
    void expect_failure_reported(int status) {
        std::string out = sim_file_read(out_path);
        EXPECT_EQ(status, LOADER_FAILED) << out << sim.said;
        EXPECT_NE(out.find("[ERROR] Transfer interrupted !\n Close the application."),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("Done with succes"), std::string::npos) << out;
        std::string log = dated_log();
        EXPECT_NE(log.find("ERROR : Transfer interrupted !"), std::string::npos) << log;
        EXPECT_EQ(log.find("Done with succes"), std::string::npos) << log;
    }
    // The instrument, started in its boot mode, still answers on its console.
    void expect_boot_shell() {
        sim_control_conn ctl(state);
        ctl.ask("cable plug");
        ctl.ask("power off");
        ASSERT_EQ(ctl.ask("power on boot").compare(0, 2, "ok"), 0) << sim.said;
        sim_console_conn con(state);
        std::string o;
        EXPECT_TRUE(con.shell_ready(BOOT_PROMPT)) << con.transcript << sim.said;
        EXPECT_TRUE(con.command("echo alive", BOOT_PROMPT, &o)) << o;
        EXPECT_NE(o.find("alive\r\n"), std::string::npos) << o;
        ctl.ask("power off");
    }
    // A second run, the instrument started in its boot mode by the pop-up's hands, completes
    // the update: success shown, and korvex-sim then runs the application the run wrote.
    void expect_second_run_completes() {
        size_t said_before = sim.said.size();
        start_loader();
        int status = wait_loader();
        std::string out = sim_file_read(out_path);
        sim.read_said();
        EXPECT_EQ(status, 0) << out << sim.said.substr(said_before);
        EXPECT_NE(out.find("Done with succes."), std::string::npos) << out;
        EXPECT_EQ(out.find("Transfer interrupted"), std::string::npos) << out;
        EXPECT_NE(sim.said.find("korvex-app: the program written into its partition runs",
                                said_before),
                  std::string::npos)
            << sim.said.substr(said_before);
    }
};

// The application's transfer has begun: its command went and the receiver's "C" came back.
const std::vector<std::string> APPLI_TRANSFER = {"boot -e /dev/hd/hdc", "xmodem -r -k /dev/hd/hdc",
                                                 "C\n"};

TEST_F(update_fault, a_cable_pulled_during_the_application_transfer_ends_in_failure) {
    start_loader();
    ASSERT_TRUE(wait_output(APPLI_TRANSFER)) << sim_file_read(out_path) << sim.said;
    usleep(2000000);   // packets under way
    sim_control_conn ctl(state);
    ASSERT_EQ(ctl.ask("cable pull"), "ok");
    expect_failure_reported(wait_loader());
    // Nothing after the pull reached the instrument: the data image's partition was never
    // erased.
    std::string out = sim_file_read(out_path);
    EXPECT_EQ(out.find("boot -e /dev/hd/hdd"), std::string::npos) << out;
    expect_boot_shell();
    expect_second_run_completes();
}

TEST_F(update_fault, a_power_cut_while_korvex_boot_writes_the_application_ends_in_failure) {
    start_loader();
    ASSERT_TRUE(wait_output(APPLI_TRANSFER)) << sim_file_read(out_path) << sim.said;
    usleep(2000000);   // packets under way, korvex-boot writing them into /dev/hd/hdc
    {
        sim_control_conn ctl(state);
        ASSERT_EQ(ctl.ask("status").rfind("ok on: korvex-boot", 0), 0u) << sim.said;
        ASSERT_EQ(ctl.ask("power cut"), "ok off");
    }
    expect_failure_reported(wait_loader());
    std::string out = sim_file_read(out_path);
    EXPECT_EQ(out.find("boot -e /dev/hd/hdd"), std::string::npos) << out;
    // The restart pop-up of the error exit brought the boot firmware back, and the markers
    // went with the clean-up.
    EXPECT_NE(out.find("[popup-run]", out.find("xmodem -r -k /dev/hd/hdc")), std::string::npos)
        << out;
    expect_boot_shell();
    expect_second_run_completes();
}

}  // namespace
