// The update sequence's steps against a scripted instrument shell, on the run-time's virtual
// clock: the erase and its "ok", the bridge's bootloader that never answers, the restore's
// co-processor lines that wait for the bridge's relay, and the card's free size.
#include "loader.h"
#include "loader_test_util.h"
#include "pcrt.h"
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {
void attendre_reel(double s)
{
    // Real time, not the virtual clock: the peer's writes need real gaps to arrive in separate
    // reads.
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

bool contient_ligne(const std::vector<std::string> &lignes, const std::string &debut)
{
    for (const std::string &l : lignes)
        if (l.compare(0, debut.size(), debut) == 0)
            return true;
    return false;
}

// A run on the virtual clock: its virtual duration.
struct horloge {
    // The virtual clock stays on for the object's lifetime, and the run-time's waits count on it
    // instead of taking real time.
    horloge() { pcrt_virtual_clock(true); }
    ~horloge() { pcrt_virtual_clock(false); }
    double secondes() const { return pcrt_virtual_now(); }
};
}  // namespace

TEST(flash_DATA, the_wait_for_ok_after_the_erase_is_bounded_and_sees_all_its_reads_brought)
{
    const std::string ligne = "erase device /dev/hd/hdd 4194304 bytes ....\r\n";
    struct {
        const char *nom;
        std::function<void(const test_pty &)> apres;   // what follows the erase line
        bool xmodem;     // the transfer's command line was sent
        double borne;    // virtual seconds of the call at most
    } cas[] = {
        {"ok", [](const test_pty &p) { p.write("ok\r\n"); }, true, 60},
        {"Ok in capitals", [](const test_pty &p) { p.write("OK\r\n"); }, true, 60},
        {"ok split across two reads",
         [](const test_pty &p) {
             p.write("o");
             // 0.6 s of real time between "o" and "k\r\n" makes the answer come in two reads,
             // which the wait must join.
             attendre_reel(0.6);
             p.write("k\r\n");
         },
         true, 60},
        {"error", [](const test_pty &p) { p.write("error: cannot erase device\r\n"); }, false, 20},
        {"silence", [](const test_pty &) {}, false, 3 * 60 + 3 + 20},
    };
    // Each case gets its own loader, pty and shell, so no input from one case is left for the
    // next.
    for (auto &c : cas) {
        test_loader t;
        mkdir((t.dir + "/version").c_str(), 0755);
        // The data image must exist for flash_DATA to reach the erase.
        test_write_file(t.dir + "/version/hddimg_k9347.bin", "data image");
        // The rule answers the erase command with no fixed text. Its action writes the erase line,
        // then the case's follow-up.
        test_shell sh(t.pty, {shell_rule("boot -e /dev/hd/hdd", "", false,
                                         [&](const test_pty &p) {
                                             p.write(ligne);
                                             c.apres(p);
                                         })});
        horloge h;
        int r = flash_DATA();
        double duree = h.secondes();
        // With no receiver, every case fails. Only the "ok" cases go on to send the transfer's
        // command.
        EXPECT_EQ(r, -1) << c.nom;   // no receiver answers the transfer here
        EXPECT_EQ(contient_ligne(sh.lines(), "xmodem -r -k /dev/hd/hdd"), c.xmodem) << c.nom;
        EXPECT_LE(duree, c.borne) << c.nom;
        // flag_transfert is back at 0 after each run, failures included.
        EXPECT_EQ(flag_transfert, 0) << c.nom;
    }
}

TEST(flash_Appli, an_erase_without_its_erase_line_fails_before_any_transfer)
{
    test_loader t;
    // The erase answers with an error message in place of its erase line.
    test_shell sh(t.pty, {shell_rule("boot -e /dev/hd/hdc", "boot: cannot open /dev/hd/hdc.\r\n")});
    horloge h;
    EXPECT_EQ(flash_Appli(), -1);
    EXPECT_FALSE(contient_ligne(sh.lines(), "xmodem"));
}

TEST(flash_M16C, a_bootloader_that_never_answers_ends_within_its_bound)
{
    test_loader t;
    // After the prepare line the bootloader is silent, so every later read ends by its time-out.
    test_shell sh(t.pty, {shell_rule("m16lsh -r -f -p",
                                     "prepare m16c to switch in prog mode...\r\n", false)});
    testing::internal::CaptureStdout();
    horloge h;
    int r = flash_M16C();
    double duree = h.secondes();
    std::string sortie = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, -1);
    // The echo's 5 s, 1 s, five reads of the 3-s time-out.
    EXPECT_LE(duree, 5 + 3 + 1 + 5 * 3 + 1);
    EXPECT_NE(sortie.find("support"), std::string::npos) << sortie;   // MsgErreurUserBoot
    EXPECT_FALSE(contient_ligne(sh.lines(), "8"));
}

TEST(EnvoiRS_restauration, the_co_processor_lines_wait_for_the_bridge_to_relay)
{
    // The bridge did not start: the instrument's own shell answers. Nothing of the
    // co-processor's volume rebuild may reach it; the run ends through the error exit.
    test_loader t;
    // The bridge command is answered by the shell's "not found", and df reports 8300001 free.
    test_shell sh(t.pty, {shell_rule("m16lsh -r -f", "m16lsh: not found\r\n"),
                          shell_rule("df /mem", "Filesystem free\r\n2000\t\t8300001\r\n")});
    testing::internal::CaptureStdout();
    horloge h;
    EnvoiRS_restauration();
    std::string sortie = testing::internal::GetCapturedStdout();
    std::vector<std::string> l = sh.lines();
    EXPECT_TRUE(contient_ligne(l, "m16lsh -r -f"));
    for (const char *interdit : {"umount /etc", "mkfs -t ufs -n 120", "mount -t ufs /dev/hd/hdb",
                                 "rm /etc/.adjust"})
        EXPECT_FALSE(contient_ligne(l, interdit)) << interdit;
    EXPECT_TRUE(contient_ligne(l, "rm /etc/.prod"));   // the error exit's clean-up
    // After the error exit, finTrans is 1 and EnvoiActif is 0.
    EXPECT_EQ(finTrans, 1);
    EXPECT_EQ(EnvoiActif, 0);
    EXPECT_NE(t.transcript().find("END ..."), std::string::npos) << t.transcript();
    EXPECT_EQ(sortie.find("memory of measurement"), std::string::npos) << sortie;   // 8300001: enough
}

TEST(EnvoiRS_restauration, a_df_answer_without_numbers_or_too_little_room_shows_the_card_warning)
{
    // The failing answers are 8300000, one below the 8300001 that passed above, and a df answer
    // with no number at all.
    for (const char *df : {"Filesystem free\r\nno numbers here\r\n",
                           "Filesystem free\r\n2000\t\t8300000\r\n"}) {
        test_loader t;
        test_shell sh(t.pty, {shell_rule("m16lsh -r -f", "m16lsh: not found\r\n"),
                              shell_rule("df /mem", df)});
        testing::internal::CaptureStdout();
        horloge h;
        EnvoiRS_restauration();
        std::string sortie = testing::internal::GetCapturedStdout();
        EXPECT_NE(sortie.find("memory of measurement"), std::string::npos) << df << sortie;
    }
}

namespace {
// A run of the whole sequence on a folder of sound images, with `abime` damaged; the lines the
// instrument received and the updater's output.
struct sequence_complete {
    test_loader t;
    std::string sortie;
    std::vector<std::string> lignes;
    sequence_complete(const char *abime, std::vector<shell_rule> regles)
    {
        mkdir((t.dir + "/version").c_str(), 0755);
        // All three images are written sound; one can then be cut short.
        for (const char *im : {"korvex-app.elf", "hddimg_k9347.bin", FICHIER_M16C})
            test_write_file(t.dir + "/version/" + im, test_image_saine(im));
        if (abime)
            test_write_file(t.dir + "/version/" + abime, test_image_saine(abime).substr(0, 150));
        // These globals outlive a test, so each run starts them from known values.
        ProgBoot = 0;
        flag_key_cfg = 0;
        flag_mdbfs = 1;
        flag_err = 0;
        // The shell lives only while the constructor runs, so its lines are copied before it goes
        // away.
        test_shell sh(t.pty, std::move(regles));
        testing::internal::CaptureStdout();
        horloge h;
        EnvoiRS(nullptr);
        sortie = testing::internal::GetCapturedStdout();
        lignes = sh.lines();
    }
    size_t fois(const std::string &motif) const
    {
        size_t n = 0;
        // The search starts again one byte after each match, so matches that overlap are counted
        // too.
        for (size_t p = sortie.find(motif); p != std::string::npos; p = sortie.find(motif, p + 1))
            n++;
        return n;
    }
};
}  // namespace

TEST(EnvoiRS, a_damaged_image_stops_the_run_before_the_first_erase)
{
    sequence_complete s("korvex-app.elf", {});
    EXPECT_FALSE(contient_ligne(s.lignes, "boot -e"));
    // The erase was never reached, so the application is still there and its clean-up line is
    // sent.
    EXPECT_TRUE(contient_ligne(s.lignes, "rm /etc/.prod"));   // the application is intact
    EXPECT_EQ(s.fois("[ERROR] Preparing the update : the file is truncated (korvex-app.elf)\n "
                     "Close the application.\n"),
              1u)
        << s.sortie;
    EXPECT_EQ(s.fois("[ERROR]"), 1u) << s.sortie;
    // The log names the full path of the damaged file.
    EXPECT_NE(test_read_file(TitreLog).find("the file is truncated on " + s.t.dir +
                                            "/version/korvex-app.elf"),
              std::string::npos);
    EXPECT_EQ(finTrans, 1);
    EXPECT_EQ(echec_run, 1);
}

TEST(EnvoiRS, a_failure_after_the_applications_erase_keeps_the_instrument_in_its_boot_firmware)
{
    // The erase goes; the receiver never starts.
    auto effacement = [](const test_pty &p) {
        p.write("erase device /dev/hd/hdc 4194304 bytes ....\r\n");
        p.write("ok\r\n");
    };
    sequence_complete s(nullptr, {shell_rule("boot -e /dev/hd/hdc", "", false, effacement)});
    EXPECT_TRUE(contient_ligne(s.lignes, "xmodem -r -k /dev/hd/hdc"));
    // The failure after the application's erase ends the run before the data erase.
    EXPECT_FALSE(contient_ligne(s.lignes, "boot -e /dev/hd/hdd"));
    // The clean-up line is not sent and the instrument is restarted, so it comes up in its boot
    // firmware.
    EXPECT_FALSE(contient_ligne(s.lignes, "rm /etc/.prod"));
    EXPECT_TRUE(contient_ligne(s.lignes, "shutdown -r"));
    EXPECT_EQ(s.fois("[ERROR] Application : the instrument did not start receiving\n The "
                     "instrument's application is erased: it starts into its boot firmware. Run "
                     "the update again.\n"),
              1u)
        << s.sortie;
    EXPECT_EQ(s.fois("[ERROR]"), 1u) << s.sortie;
    // The failure is reported once, in its own words, with no general message of an interrupted
    // transfer.
    EXPECT_EQ(s.sortie.find("Transfer interrupted"), std::string::npos) << s.sortie;
}
