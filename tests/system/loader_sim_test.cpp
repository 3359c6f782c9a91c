// korvex-loader --batch against korvex-sim, as a user runs it: the instrument is found on its
// console link by the port's description, its boot firmware answers, its versions are read
// across the restarts the updater drives, and the update is started; the clean-up removes the
// updater's markers. The pop-ups that ask for a restart into the boot mode are answered by
// loader_hands (power off, power on boot, Enter once the prompt shows).
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "sim_test_util.h"
#include "update_sim_util.h"

namespace {
const std::string BOOT_PROMPT = "mireth#2$ ";
const std::string APP_PROMPT = "mireth#3$ ";
// An updater run's bound: its longest, the failed restore (its waits for the instrument at half
// time), took 318 s on two cores beside the other tests.
constexpr int LOADER_WAIT_S = 1200;

struct loader_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    std::string dir = tmp.path + "/loader";
    sim_process sim;

    void SetUp() override
    {
        setenv("KORVEX_TIME_SCALE", "0.5", 1);
        sim.start({"--state", state, "--off"});
        ASSERT_TRUE(sim.wait_said("control socket")) << sim.said;
        std::string why;
        ASSERT_TRUE(update_make_loader_dir(dir, state, &why)) << why;
    }
    void TearDown() override { unsetenv("KORVEX_TIME_SCALE"); }

    // The updater with these presses, to its end; its standard output and exit status.
    int run_loader(const std::string &presses, std::string *out)
    {
        return loader_batch_run(dir, state, presses, "", tmp.path + "/loader.out", LOADER_WAIT_S,
                                out);
    }

    // The instrument restarted into its boot firmware; its shell's answer to line.
    std::string boot_and_ask(const std::string &line)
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
};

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
}  // namespace

TEST_F(loader_sim, upgrade_finds_the_instrument_reads_its_versions_and_fails_visibly)
{
    // The instrument as the factory left it: serial number 123456, written with btb in the
    // application. The model is the one the manager writes into the setup at every start, that
    // of its board (the type-B RCD board: 6117, stored with its digits as hexadecimal digits).
    boot_and_ask("touch /etc/.no_mdbfsd");
    {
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
    // A sound program that is no application: it goes like any image, and the run fails
    // once the instrument restarts into it.
    std::string app = dir + "/version/korvex-app.elf";
    unlink(app.c_str());
    sim_file_write(app, sim_file_read(SIM_TEST_APP));
    std::string out;
    int status = run_loader("u", &out);
    EXPECT_EQ(status, 3) << out << sim.said;
    // In order: the pop-up answered, the prompt, the boot version, the markers and the
    // restart, the probe of the co-processor's bootloader, the application's readings, the
    // update sequence through the co-processor and the restore phases, which fails when the
    // instrument restarts into the program sent as its application, and its error exit, which
    // asks for the marker back (the boot firmware at the next start), with its one message.
    const std::string failed = "[ERROR] Restoring the instrument : the new application did not "
                               "start\n The new application does not start: start the "
                               "instrument in 'bootloader' mode and run the update again.";
    std::vector<std::string> steps = {
        "[popup-run]", "mireth#", "BootLoader v 3 0 0", "touch /etc/.no_mdbfsd",
        "touch /etc/.prod", "shutdown -r", "m16lsh -r -f -p", "BL", "rm /etc/.prod",
        "The serial number is  123456", "The model is  6117", "Appli v 2 0 20", "Data v 1 0 9",
        "boot -e /dev/hd/hdc", "xmodem -r -k /dev/hd/hdc", "boot -e /dev/hd/hdd",
        "xmodem -r -k /dev/hd/hdd", "m16lsh -r -f -p", "rm /etc/.no_mdbfsd", "mkfs -t ufsx",
        "m16lsh -r -f", "rm /etc/.prod", "shutdown -r", "[popup-run]", "ls -al",
        "touch /etc/.prod", "shutdown -r", failed};
    EXPECT_NE(find_in_order(out, steps), std::string::npos) << out;
    EXPECT_EQ(out.find("[ERROR]", out.find(failed) + 1), std::string::npos) << out;
    EXPECT_EQ(out.find("Transfer interrupted"), std::string::npos) << out;
    sim.read_said();
    EXPECT_NE(sim.said.find("korvex-app: the program written into its partition runs"),
              std::string::npos)
        << sim.said;
    std::string log = dated_log();
    EXPECT_NE(find_in_order(log, {"BootLoader v 3 0 0", "m16lsh -r -f -p", "Appli v 2 0 20",
                                  "##### manual reboot #####", "touch /etc/.prod",
                                  "ERROR : Restoring the instrument : the new application did "
                                  "not start"}),
              std::string::npos)
        << log;
    // The program that runs hears no command: the markers stay as the restore phases left
    // them, gone.
    std::string etc = boot_and_ask("ls -al /etc");
    EXPECT_EQ(etc.find(".prod"), std::string::npos) << etc;
    EXPECT_EQ(etc.find(".no_mdbfsd"), std::string::npos) << etc;
    EXPECT_EQ(etc.find("key.cfg"), std::string::npos) << etc;
}

TEST_F(loader_sim, clean_up_removes_the_three_markers)
{
    {
        sim_control_conn ctl(state);
        ASSERT_EQ(ctl.ask("power on boot").compare(0, 2, "ok"), 0);
        sim_console_conn con(state);
        ASSERT_TRUE(con.wait_for(BOOT_PROMPT)) << con.transcript;
        std::string o;
        for (const char *f : {"/etc/.prod", "/etc/.no_mdbfsd", "/etc/key.cfg"})
            ASSERT_TRUE(con.command(std::string("touch ") + f, BOOT_PROMPT, &o)) << o;
    }
    std::string out;
    EXPECT_EQ(run_loader("c", &out), 0) << out << sim.said;
    EXPECT_NE(find_in_order(out, {"rm /etc/key.cfg", "rm /etc/.no_mdbfsd", "rm /etc/.prod",
                                  "shutdown -r", "[Clean-up]"}),
              std::string::npos)
        << out;
    std::string etc = boot_and_ask("ls -al /etc");
    EXPECT_EQ(etc.find(".prod"), std::string::npos) << etc;
    EXPECT_EQ(etc.find(".no_mdbfsd"), std::string::npos) << etc;
    EXPECT_EQ(etc.find("key.cfg"), std::string::npos) << etc;
}

TEST_F(loader_sim, upgrade_refuses_the_sibling_model)
{
    // A sibling instrument: its setup record holds the family's model number (6110, stored
    // with its digits as hexadecimal digits), the one the updater's settings name as the sibling.
    // The build's numbers are the firmware's and the updater's alike. The supply is cut rather
    // than switched off: this firmware's manager would save its own model over the record.
    boot_and_ask("touch /etc/.no_mdbfsd");
    {
        sim_control_conn ctl(state);
        ctl.ask("power off");
        ASSERT_EQ(ctl.ask("power on").compare(0, 2, "ok"), 0);
        sim_console_conn con(state);
        ASSERT_TRUE(con.wait_for(APP_PROMPT)) << con.transcript;
        // The manager writes the whole record at its first start: a field written before
        // would make a short file, which the next start replaces with the defaults.
        const std::string read = "btb -f /usr/share/btb/.fsetup setup.model";
        auto whole = [](const std::string &answer) {
            return answer.find("setup.model= ") != std::string::npos &&
                   answer.find("setup.model= 0\r") == std::string::npos;
        };
        std::string o;
        for (int i = 0; i < 100 && !whole(o); i++)
            ASSERT_TRUE(con.command(read, APP_PROMPT, &o)) << o;
        ASSERT_TRUE(whole(o)) << o;
        std::string stored = std::to_string(std::stoi(SIBLING_MODEL, nullptr, 16));
        ASSERT_TRUE(con.command(read + "=" + stored, APP_PROMPT, &o)) << o;
        ctl.ask("power cut");
    }
    std::string out;
    EXPECT_EQ(run_loader("u", &out), 3) << out << sim.said;
    EXPECT_NE(find_in_order(out, {"The model is  " SIBLING_MODEL, "Dremal", "shutdown -r"}),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("boot -e"), std::string::npos) << "nothing is programmed: " << out;
    EXPECT_NE(dated_log().find("(Dremal) who not allows"), std::string::npos) << dated_log();
    std::string etc = boot_and_ask("ls -al /etc");
    EXPECT_EQ(etc.find(".no_mdbfsd"), std::string::npos) << etc;
    EXPECT_EQ(etc.find("key.cfg"), std::string::npos) << etc;
}
