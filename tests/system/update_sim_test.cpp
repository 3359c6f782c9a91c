// A whole update: korvex-loader --batch with the build's version folder (its data image
// replaced by one with the same newer identifier but no language folders, which would take
// most of the run's time on the line) against korvex-sim
// holding an instrument with older images (korvex-app of an earlier build, the co-processor's
// firmware v01r04b19), time-scaled. The user's hands (loader_hands) answer the pop-ups that ask
// for a restart into the boot mode. Afterwards the instrument is looked at as a user would:
// its images, its identifiers, its files, its clock.
#include <gtest/gtest.h>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "sim_test_util.h"

namespace {
const std::string BOOT_PROMPT = "mireth#2$ ";
const std::string APP_PROMPT = "mireth#3$ ";
constexpr int LOADER_WAIT_S = 1500;

size_t find_in_order(const std::string &text, const std::vector<std::string> &parts)
{
    size_t at = 0;
    for (const std::string &p : parts) {
        size_t f = text.find(p, at);
        if (f == std::string::npos)
            return std::string::npos;
        at = f + p.size();
    }
    return at;
}

struct update_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    std::string dir = tmp.path + "/loader";
    sim_process sim;

    // korvex-sim on a new instrument with these factory images; its co-processor carries the
    // firmware v01r04b19.
    void start_instrument(const std::string &app, const std::string &boot)
    {
        setenv("KORVEX_TIME_SCALE", UPDATE_TIME_SCALE, 1);
        mkdir(state.c_str(), 0755);
        sim_file_write(state + "/m16c_flash.bin", sim_file_read(FACTORY_DIR "/m16c_flash.bin"));
        sim.start({"--state", state, "--off", "--app", app, "--boot", boot});
        ASSERT_TRUE(sim.wait_said("control socket")) << sim.said;
        mkdir(dir.c_str(), 0755);
        mkdir((dir + "/c").c_str(), 0755);
        sim_file_write(dir + "/Korvex-loader.uir", sim_file_read(LOADER_UIR));
        sim_file_write(dir + "/Korvex-loader.cfg",
                       "port = Tessar Korvex N | " + state + "/console | 5\n");
        std::string cp = "cp -r '" VERSION_DIR "' '" + dir + "/version'";
        ASSERT_EQ(system(cp.c_str()), 0);
        // The data image with the newer identifier, without the language folders.
        std::string data = dir + "/version/hddimg_k9347_PlEnCsDeSv.bin";
        unlink(data.c_str());
        sim_file_write(data, sim_file_read(FACTORY_DIR "/hddimg_small.bin"));
    }
    void TearDown() override { unsetenv("KORVEX_TIME_SCALE"); }

    // The factory's setup: the serial number written with btb in the application (the model is
    // the one the manager writes at every start).
    void factory_setup()
    {
        ask_in_boot("touch /etc/.no_mdbfsd");
        sim_control_conn ctl(state);
        ctl.ask("power off");
        ASSERT_EQ(ctl.ask("power on").compare(0, 2, "ok"), 0);
        sim_console_conn con(state);
        ASSERT_TRUE(con.wait_for(APP_PROMPT)) << con.transcript;
        std::string o;
        ASSERT_TRUE(con.command("btb -f /usr/share/btb/.fsetup snum.val=123456", APP_PROMPT, &o))
            << o;
        ctl.ask("power off");
    }

    int run_loader(std::string *out)
    {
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
        std::string path = tmp.path + "/loader.out";
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("KORVEX_DRIVE_C", (dir + "/c").c_str(), 1);
            // The updater's pauses and time-outs at their full length: the instrument's
            // restarts take their real time under the emulator whatever its clock's scale.
            setenv("KORVEX_TIME_SCALE", LOADER_TIME_SCALE, 1);
            std::vector<char *> argv;
            for (std::string &s : a)
                argv.push_back(&s[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = -1;
        for (int i = 0; i < LOADER_WAIT_S * 10; i++) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                break;
            usleep(100000);
            if (i == LOADER_WAIT_S * 10 - 1) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                status = -1;
            }
        }
        *out = sim_file_read(path);
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The dated logs of the run.
    std::string dated_log()
    {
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

    // The instrument restarted into its boot firmware; its shell's answer to line.
    std::string ask_in_boot(const std::string &line)
    {
        sim_control_conn ctl(state);
        ctl.ask("power off");
        EXPECT_EQ(ctl.ask("power on boot").compare(0, 2, "ok"), 0);
        sim_console_conn con(state);
        EXPECT_TRUE(con.wait_for(BOOT_PROMPT)) << con.transcript;
        std::string out;
        EXPECT_TRUE(con.command(line, BOOT_PROMPT, &out)) << out;
        return out;
    }
};
}  // namespace

TEST_F(update_sim, a_whole_update_leaves_the_instrument_running_the_new_images)
{
    ASSERT_NO_FATAL_FAILURE(start_instrument(FACTORY_DIR "/korvex-app-early", BOOT_EXE));
    ASSERT_NO_FATAL_FAILURE(factory_setup());
    std::string early_build;
    {
        // The older application's identifier, for the comparison below.
        ask_in_boot("touch /etc/.no_mdbfsd");
        sim_control_conn ctl(state);
        ctl.ask("power off");
        ctl.ask("power on");
        sim_console_conn con(state);
        ASSERT_TRUE(con.wait_for(APP_PROMPT)) << con.transcript;
        ASSERT_TRUE(con.command("cat /usr/etc/.build", APP_PROMPT, &early_build));
        ctl.ask("power off");
    }
    std::string out;
    int status = run_loader(&out);
    sim.read_said();
    ASSERT_EQ(status, 0) << out << sim.said << dated_log();
    EXPECT_NE(find_in_order(out, {"boot -e /dev/hd/hdc", "xmodem -r -k /dev/hd/hdc",
                                  "boot -e /dev/hd/hdd", "xmodem -r -k /dev/hd/hdd",
                                  "m16lsh -r -f -p", "mireth#2", "mkfs -t ufsx",
                                  "m16lsh -r -f", "mkfs -t ufs -n 120", "date ", "[Procedure"}),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("boot -e /dev/hd/hdb"), std::string::npos) << "the boot firmware is new";
    // The instrument now starts the application the updater wrote into hdc.
    sim.read_said();
    EXPECT_NE(sim.said.find("korvex-app: the program written into its partition runs"),
              std::string::npos)
        << sim.said;

    // In the boot firmware: the markers and the setup files, the card.
    std::string etc = ask_in_boot("ls -al /etc");
    EXPECT_EQ(etc.find(".prod"), std::string::npos) << etc;
    EXPECT_EQ(etc.find(".no_mdbfsd"), std::string::npos) << etc;
    EXPECT_NE(etc.find(".setup"), std::string::npos) << etc;
    EXPECT_NE(etc.find(".bsetup"), std::string::npos) << etc;
    std::string df = ask_in_boot("df /mem");
    size_t tabs = df.find("\t\t");
    ASSERT_NE(tabs, std::string::npos) << df;
    EXPECT_GT(atol(df.c_str() + tabs + 2), 8300000) << df;

    // In the application: its banner and identifier, the data image's, the co-processor's.
    ask_in_boot("touch /etc/.no_mdbfsd");
    sim_control_conn ctl(state);
    ctl.ask("power off");
    ctl.ask("power on");
    sim_console_conn con(state);
    std::string banner;
    ASSERT_TRUE(con.wait_for(APP_PROMPT, &banner)) << con.transcript;
    std::string build, data, idm16c, date;
    ASSERT_TRUE(con.command("cat /usr/etc/.build", APP_PROMPT, &build));
    EXPECT_NE(build, early_build);
    EXPECT_NE(build.find("Ma9347v02r00b20_"), std::string::npos) << build;
    // The new build's stamp, "_YYYY-DD-MM_...", in the year the banner's compilation date
    // names ("Mmm DD YYYY"); the earlier build's was 2020.
    size_t date_at = banner.find("compilation date: ");
    ASSERT_NE(date_at, std::string::npos) << banner;
    std::string year = banner.substr(date_at + 18 + 7, 4);
    EXPECT_NE(build.find("b20_" + year + "-"), std::string::npos) << year << "\n" << build;
    EXPECT_NE(early_build.find("b20_2020-13-09"), std::string::npos) << early_build;
    ASSERT_TRUE(con.command("cat /mnt/etc/.build", APP_PROMPT, &data));
    EXPECT_NE(data.find("Ma9347v01r00b10"), std::string::npos) << data;
    ASSERT_TRUE(con.command("cat /var/.idm16c", APP_PROMPT, &idm16c));
    EXPECT_NE(idm16c.find("v01r04b20"), std::string::npos) << idm16c;
}
