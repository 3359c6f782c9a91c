// Faults during an update of korvex-sim by korvex-loader --batch, on an instrument with the
// older application: the console's cable pulled while the application image goes, and the
// supply cut while korvex-boot writes that image into its partition. The run ends in the
// updater's failure (the step and the interruption in one message, its entry in the dated log,
// a non-zero exit), never in its success; the instrument, its application erased, then starts
// into its boot firmware at a plain power-on. A truncated application image in the version
// folder is refused before the updater touches the instrument. The pop-ups that ask for a
// restart into the boot mode are answered by loader_hands (the cable plugged in, power off,
// power on boot, Enter at the prompt).
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "update_sim_util.h"

namespace {

// An updater run's bound: a second run after a fault, the application sent again, took 390 s on
// two cores beside the other tests.
constexpr int LOADER_WAIT_S = 1800;
constexpr int LOADER_FAILED = 3;   // the exit status of a run that ended without the update
constexpr int LOADER_REFUSED = 1;  // the exit status of a run refused at its start
const char INTERRUPTED[] = "[ERROR] Application : Transfer interrupted !\n The instrument's "
                           "application is erased: it starts into its boot firmware. Run the "
                           "update again.";

size_t count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        n++;
    return n;
}

// Whether the application's partition (/dev/hd/hdc: chip 0 from 0x500000, which flash0.bin
// keeps inverted), erased by the run, starts with an ELF header again: korvex-boot has
// written the transfer's first packet into it, and the packets after it are under way.
bool appli_written_from_start(const std::string &state) {
    constexpr off_t HDC = 0x500000;
    const unsigned char elf[4] = {0x7F, 'E', 'L', 'F'};
    unsigned char head[4] = {0, 0, 0, 0};
    int fd = open((state + "/flash0.bin").c_str(), O_RDONLY | O_CLOEXEC);
    bool written = fd >= 0 && pread(fd, head, sizeof head, HDC) == (ssize_t)sizeof head;
    if (fd >= 0)
        close(fd);
    for (int i = 0; written && i < 4; i++)
        written = (unsigned char)~head[i] == elf[i];
    return written;
}

struct update_fault : ::testing::Test {
    update_rig rig;
    std::string out_path = rig.tmp.path + "/fault.out";
    pid_t loader = 0;

    void SetUp() override {
        std::string why;
        ASSERT_TRUE(rig.start(FACTORY_DIR "/korvex-app-early", BOOT_EXE, UPDATE_TIME_SCALE, &why))
            << why;
        ASSERT_TRUE(rig.factory_setup(&why)) << why;
    }
    void TearDown() override {
        if (loader > 0) {
            kill(loader, SIGKILL);
            waitpid(loader, nullptr, 0);
        }
        unsetenv("KORVEX_TIME_SCALE");
    }

    // The updater started with the upgrade pressed, its output going to out_path, while the
    // test goes on.
    void start_loader() {
        std::vector<std::string> a;
        if (KORVEX_I386_RUNNER[0])
            a.push_back(KORVEX_I386_RUNNER);
        a.insert(a.end(), {LOADER_EXE, "--batch", "--dir", rig.dir, "--press", "u"});
        std::vector<std::string> hands;
        if (KORVEX_I386_RUNNER[0])
            hands.push_back(KORVEX_I386_RUNNER);
        hands.insert(hands.end(), {LOADER_HANDS, rig.state});
        for (const std::string &w : hands)
            a.insert(a.end(), {"--popup-run", w});
        loader = fork();
        if (loader == 0) {
            int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("KORVEX_DRIVE_C", (rig.dir + "/c").c_str(), 1);
            std::vector<char *> argv;
            for (std::string &s : a)
                argv.push_back(&s[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // Waits until done() holds; false at the bound or when the updater ended first.
    template <typename F> bool wait_while_running(F done) {
        for (int i = 0; i < LOADER_WAIT_S * 10; i++) {
            if (done())
                return true;
            if (waitpid(loader, nullptr, WNOHANG) == loader) {
                loader = 0;
                return false;
            }
            usleep(100000);
        }
        return false;
    }
    // Waits until the application's first packet is in its partition.
    bool wait_appli_writing() {
        return wait_while_running([&] { return appli_written_from_start(rig.state); });
    }
    // Waits until the updater's output holds the texts in this order.
    bool wait_output(const std::vector<std::string> &texts) {
        return wait_while_running([&] {
            return update_find_in_order(sim_file_read(out_path), texts) != std::string::npos;
        });
    }
    // The updater's exit status at its end (-1: still running at the bound).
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
    // The run ended as a failure: the step and the interruption shown once and logged, no
    // success anywhere, nothing sent past the application (the data image's partition never
    // erased), and the boot marker kept.
    void expect_failure_reported(int status) {
        std::string out = sim_file_read(out_path);
        rig.sim.read_said();
        EXPECT_EQ(status, LOADER_FAILED) << out << rig.sim.said;
        EXPECT_EQ(count(out, INTERRUPTED), 1u) << out;
        EXPECT_EQ(count(out, "Transfer interrupted"), 1u) << out;
        EXPECT_EQ(out.find("Done with succes"), std::string::npos) << out;
        EXPECT_EQ(out.find("boot -e /dev/hd/hdd"), std::string::npos) << out;
        EXPECT_EQ(out.find("rm /etc/.prod", out.find("boot -e /dev/hd/hdc")), std::string::npos)
            << out;
        std::string log = rig.dated_log();
        EXPECT_NE(log.find("ERROR : Application : Transfer interrupted !"), std::string::npos)
            << log;
        EXPECT_EQ(log.find("Done with succes"), std::string::npos) << log;
    }
    // A plain power-on, no key held, starts the boot firmware: the instrument can be switched
    // on and updated again.
    void expect_plain_power_on_starts_the_boot_firmware() {
        sim_control_conn ctl(rig.state);
        ctl.ask("power off");
        std::string on = ctl.ask("power on");
        rig.sim.read_said();
        EXPECT_EQ(on.rfind("ok on: korvex-boot", 0), 0u) << on << rig.sim.said;
    }
    // A second run, the instrument started in its boot mode by the pop-up's hands, completes
    // the update: success shown, and korvex-sim then runs the application the run wrote.
    void expect_second_run_completes() {
        rig.sim.read_said();
        size_t said_before = rig.sim.said.size();
        start_loader();
        int status = wait_loader();
        rig.sim.read_said();
        std::string out = sim_file_read(out_path);
        EXPECT_EQ(status, 0) << out << rig.sim.said.substr(said_before);
        EXPECT_NE(out.find("Done with succes."), std::string::npos) << out;
        EXPECT_EQ(out.find("Transfer interrupted"), std::string::npos) << out;
        EXPECT_NE(update_find_in_order(out, {"boot -e /dev/hd/hdc", "xmodem -r -k /dev/hd/hdc",
                                             "boot -e /dev/hd/hdd", "m16lsh -r -f -p",
                                             "mkfs -t ufsx", "date "}),
                  std::string::npos)
            << out;
        EXPECT_NE(rig.sim.said.find("korvex-app: the program written into its partition runs",
                                    said_before),
                  std::string::npos)
            << rig.sim.said.substr(said_before);
        rig.ask_in_boot("touch /etc/.no_mdbfsd");   // the application's console a shell
        std::string build = rig.ask_in_app("cat /usr/etc/.build");
        EXPECT_NE(build.find("Ma9347v02r00b20_"), std::string::npos) << build;
        EXPECT_EQ(build.find("b20_2020-13-09"), std::string::npos)
            << "still the older application: " << build;
    }
};

// The application's transfer has begun: its command went and the receiver's "C" came back.
const std::vector<std::string> APPLI_TRANSFER = {"boot -e /dev/hd/hdc", "xmodem -r -k /dev/hd/hdc",
                                                 "C\n"};


TEST_F(update_fault, a_cable_pulled_during_the_application_transfer_then_a_second_run) {
    start_loader();
    ASSERT_TRUE(wait_output(APPLI_TRANSFER)) << sim_file_read(out_path) << rig.sim.said;
    ASSERT_TRUE(wait_appli_writing()) << "packets under way\n" << sim_file_read(out_path)
                                      << rig.sim.said;
    {
        sim_control_conn ctl(rig.state);
        ASSERT_EQ(ctl.ask("cable pull"), "ok");
    }
    expect_failure_reported(wait_loader());
    expect_plain_power_on_starts_the_boot_firmware();
    expect_second_run_completes();
}

TEST_F(update_fault, a_power_cut_while_korvex_boot_writes_the_application_then_a_second_run) {
    start_loader();
    ASSERT_TRUE(wait_output(APPLI_TRANSFER)) << sim_file_read(out_path) << rig.sim.said;
    ASSERT_TRUE(wait_appli_writing()) << "korvex-boot writing the packets into /dev/hd/hdc\n"
                                      << sim_file_read(out_path) << rig.sim.said;
    {
        sim_control_conn ctl(rig.state);
        ASSERT_EQ(ctl.ask("status").rfind("ok on: korvex-boot", 0), 0u) << rig.sim.said;
        ASSERT_EQ(ctl.ask("power cut"), "ok off");
    }
    expect_failure_reported(wait_loader());
    // The error exit's restart pop-up brought the boot firmware back for its clean-up.
    std::string out = sim_file_read(out_path);
    EXPECT_NE(out.find("[popup-run]", out.find("xmodem -r -k /dev/hd/hdc")), std::string::npos)
        << out;
    expect_plain_power_on_starts_the_boot_firmware();
    expect_second_run_completes();
}

TEST_F(update_fault, a_truncated_application_image_is_refused_before_anything_is_erased) {
    std::string app = rig.dir + "/version/korvex-app.elf";
    std::string whole = sim_file_read(app);
    unlink(app.c_str());
    sim_file_write(app, whole.substr(0, whole.size() / 2));
    start_loader();
    int status = wait_loader();
    std::string out = sim_file_read(out_path);
    EXPECT_EQ(status, LOADER_REFUSED) << out;
    EXPECT_EQ(count(out, "[ERROR] Image refused korvex-app.elf : the file is truncated"), 1u)
        << out;
    EXPECT_EQ(out.find("boot -e"), std::string::npos) << out;
    EXPECT_EQ(out.find("Transfer interrupted"), std::string::npos) << out;
    std::string log = rig.dated_log();
    EXPECT_NE(log.find("Image refused korvex-app.elf : the file is truncated on " + app),
              std::string::npos)
        << log;
    // The application's partition still holds the older application, which starts.
    std::string build = rig.ask_in_app("cat /usr/etc/.build");
    EXPECT_NE(build.find("b20_2020-13-09"), std::string::npos) << build;
}

}  // namespace
