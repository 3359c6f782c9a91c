// A whole update: korvex-loader --batch with the build's version folder against korvex-sim
// holding an instrument with older images, both time-scaled alike. The user's hands
// (loader_hands) answer the pop-ups that ask for a restart into the boot mode. Afterwards the
// instrument is looked at as a user would: its images, its identifiers, its files, its clock.
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <string>
#include "update_sim_util.h"

namespace {
constexpr int LOADER_WAIT_S = 1800;

struct update_sim : ::testing::Test {
    update_rig rig;
    void TearDown() override { unsetenv("KORVEX_TIME_SCALE"); }

    // The whole update from an instrument with these factory images: exit 0, the success
    // pop-up; the transcript with the loader's output, korvex-sim's and the dated log.
    std::string update(const std::string &app, const std::string &boot)
    {
        std::string why;
        EXPECT_TRUE(rig.start(app, boot, UPDATE_TIME_SCALE, &why)) << why;
        EXPECT_TRUE(rig.factory_setup(&why)) << why;
        int status = rig.run_loader(LOADER_WAIT_S);
        rig.sim.read_said();
        std::string all = rig.loader_out + "\n" + rig.sim.said + "\n" + rig.dated_log();
        EXPECT_EQ(status, 0) << all;
        EXPECT_NE(rig.loader_out.find("Done with succes."), std::string::npos) << all;
        EXPECT_EQ(rig.loader_out.find("Transfer interrupted"), std::string::npos) << all;
        return all;
    }
};
}  // namespace

TEST_F(update_sim, older_images_are_replaced_and_the_instrument_restored)
{
    std::string all = update(FACTORY_DIR "/korvex-app-early", BOOT_EXE);
    const std::string &out = rig.loader_out;
    EXPECT_NE(update_find_in_order(out, {"boot -e /dev/hd/hdc", "xmodem -r -k /dev/hd/hdc",
                                         "boot -e /dev/hd/hdd", "xmodem -r -k /dev/hd/hdd",
                                         "m16lsh -r -f -p", "mireth#2", "mkfs -t ufsx",
                                         "m16lsh -r -f", "mkfs -t ufs -n 120", "date "}),
              std::string::npos)
        << all;
    EXPECT_EQ(out.find("boot -e /dev/hd/hdb"), std::string::npos) << "the boot firmware is new";
    // The instrument now starts the application the updater wrote into hdc.
    EXPECT_NE(rig.sim.said.find("korvex-app: the program written into its partition runs"),
              std::string::npos)
        << rig.sim.said;

    // In the boot firmware: the markers, the setup files re-created, the card made afresh.
    std::string etc = rig.ask_in_boot("ls -al /etc");
    EXPECT_EQ(etc.find(".prod"), std::string::npos) << etc;
    EXPECT_EQ(etc.find(".no_mdbfsd"), std::string::npos) << etc;
    EXPECT_NE(etc.find(".setup"), std::string::npos) << etc;
    EXPECT_NE(etc.find(".bsetup"), std::string::npos) << etc;
    // In the application: its banner and identifier, the data image's, the co-processor's,
    // the card, the clock.
    rig.ask_in_boot("touch /etc/.no_mdbfsd");
    std::string banner;
    std::string build = rig.ask_in_app("cat /usr/etc/.build", &banner);
    EXPECT_NE(build.find("Ma9347v02r00b20_"), std::string::npos) << build;
    // The new build's stamp "_YYYY-DD-MM_..." in the year of the banner's compilation date
    // ("Mmm DD YYYY"); the earlier build's was 2020-13-09.
    size_t date_at = banner.find("compilation date: ");
    ASSERT_NE(date_at, std::string::npos) << banner;
    std::string year = banner.substr(date_at + 18 + 7, 4);
    EXPECT_NE(build.find("b20_" + year + "-"), std::string::npos) << year << "\n" << build;
    EXPECT_EQ(build.find("b20_2020-13-09"), std::string::npos) << build;
    std::string data = rig.ask_in_app("cat /mnt/etc/.build");
    EXPECT_NE(data.find("Ma9347v01r00b10"), std::string::npos) << data;
    // The manager writes the co-processor's identifier once it has asked for it.
    std::string idm16c = rig.ask_in_app("cat /var/.idm16c", nullptr, "v01r04b20");
    EXPECT_NE(idm16c.find("v01r04b20"), std::string::npos) << idm16c;
    // A fresh card volume: all of the card's 8 MiB window but the tables of 13000 nodes is
    // free (8153088 bytes: the updater warns below 8300000, which a window of this size never
    // reaches).
    std::string df = rig.ask_in_app("df /mem");
    size_t tabs = df.find("\t\t", df.find("bytes)"));
    ASSERT_NE(tabs, std::string::npos) << df;
    EXPECT_EQ(atol(df.c_str() + tabs + 2), 8153088) << df;
    // The clock was set from the PC's, to the minute (the seconds are not sent).
    std::string date = rig.ask_in_app("date");
    struct tm t = {};
    size_t day = date.find_first_of("MTWFS");
    ASSERT_NE(day, std::string::npos) << date;
    ASSERT_NE(strptime(date.c_str() + day, "%a %b %d %H:%M:%S %Y", &t), nullptr) << date;
    t.tm_isdst = -1;
    EXPECT_LT(labs((long)(mktime(&t) - time(nullptr))), 600) << date;
}

TEST_F(update_sim, an_old_boot_firmware_is_replaced_and_started_from_hdb)
{
    std::string all = update(FACTORY_DIR "/korvex-app-early", FACTORY_DIR "/korvex-boot-v2555");
    const std::string &out = rig.loader_out;
    // V2.55.5 needs no interim boot image: the first-stage loader, then the boot firmware,
    // then "shutdown" and the manual restart before the application.
    EXPECT_NE(update_find_in_order(out, {"boot -e /dev/hd/hdf", "xmodem -r -k /dev/hd/hdf",
                                         "boot -e /dev/hd/hdb", "xmodem -r -k /dev/hd/hdb",
                                         "shutdown\r", "..................",
                                         "[popup-run]", "boot -e /dev/hd/hdc"}),
              std::string::npos)
        << all;
    EXPECT_EQ(out.find("korvex-interim-boot.elf"), std::string::npos) << all;
    // korvex-sim then starts the boot firmware the updater wrote into hdb.
    rig.sim.read_said();
    std::string said = rig.sim.said;
    rig.ask_in_boot("ls");
    rig.sim.read_said();
    EXPECT_NE(rig.sim.said.find("korvex-boot: the program written into its partition runs"),
              std::string::npos)
        << rig.sim.said;
    std::string version = rig.ask_in_boot("cat /usr/etc/.build");
    EXPECT_NE(version.find("V3.00.0"), std::string::npos) << version;
}
