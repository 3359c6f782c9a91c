// A whole update: korvex-loader --batch with the build's version folder against korvex-sim
// holding an instrument with older images, both time-scaled alike. The user's hands
// (loader_hands) answer the pop-ups that ask for a restart into the boot mode. Afterwards the
// instrument is looked at as a user would: its images, its identifiers, its files, its clock.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>
#include "board_link.h"
#include "m16c_store.h"
#include "update_sim_util.h"

namespace {
// An update's bound: the longest, with the boot firmware too, took 470 s on two cores beside
// the other tests.
constexpr int LOADER_WAIT_S = 1800;

// The co-processor's production store as korvex-sim keeps it in the state folder: volume 0 is
// its hdb (/etc), volume 1 its hdc (/mnt).
m16c_files_file m16c_store(const std::string &state) {
    m16c_files_file f{};
    std::string bytes = sim_file_read(state + "/" + STATE_M16C_FILES);
    memcpy(&f, bytes.data(), bytes.size() < sizeof f ? bytes.size() : sizeof f);
    return f;
}

m16c_file *m16c_store_find(m16c_volume &v, const char *name) {
    for (m16c_file &f : v.files)
        if (!strcmp(f.name, name))
            return &f;
    return nullptr;
}

// Writes one file record of the store in place (korvex-sim maps the file shared).
void m16c_store_put(const std::string &state, const m16c_files_file &f, const m16c_file &file) {
    std::string bytes((const char *)&file, sizeof file);
    sim_file_write(state + "/" + STATE_M16C_FILES, bytes, (const char *)&file - (const char *)&f);
}

std::string m16c_contents(const m16c_file *f) {
    return f ? std::string((const char *)f->data, f->size) : "(no file)";
}

// The batch transcript's progress lines ("\n..... 37 %  12:05\n": the gauge and the elapsed
// time the main panel shows), in order.
struct progress_line {
    int percent, seconds;
    size_t at;
};
std::vector<progress_line> progress_lines(const std::string &out) {
    std::vector<progress_line> lines;
    for (size_t at = out.find("\n..... "); at != std::string::npos;
         at = out.find("\n..... ", at + 1)) {
        int percent, min, sec;
        char end;
        if (sscanf(out.c_str() + at, "\n..... %d %%  %d:%d%c", &percent, &min, &sec, &end) == 4 &&
            end == '\n')
            lines.push_back({percent, min * 60 + sec, at});
    }
    return lines;
}

// The progress lines of a whole update: the elapsed time never goes back; while the
// application's image crosses the line (its step waits all along) a line comes at each further
// tenth of the gauge, each once and in order, and at least every minute of the updater's time.
void expect_progress_lines(const std::string &out, const std::string &all) {
    std::vector<progress_line> lines = progress_lines(out);
    ASSERT_GT(lines.size(), 2u) << all;
    for (size_t i = 1; i < lines.size(); i++)
        EXPECT_GE(lines[i].seconds, lines[i - 1].seconds) << out.substr(lines[i - 1].at, 60);
    size_t from = out.find("xmodem -r -k /dev/hd/hdc");
    ASSERT_NE(from, std::string::npos) << all;
    size_t to = out.find("mireth#", from);
    ASSERT_NE(to, std::string::npos) << all;
    std::vector<progress_line> sending;
    for (const progress_line &l : lines)
        if (l.at > from && l.at < to)
            sending.push_back(l);
    ASSERT_GT(sending.size(), 2u) << out.substr(from, to - from);
    for (size_t i = 1; i < sending.size(); i++) {
        const progress_line &a = sending[i - 1], &b = sending[i];
        std::string both = out.substr(a.at, b.at + 20 - a.at);
        EXPECT_LE(b.seconds - a.seconds, 60) << both;
        if (b.percent / 10 == a.percent / 10)
            EXPECT_EQ(b.seconds - a.seconds, 60) << "a tenth written twice:\n" << both;
        else
            EXPECT_EQ(b.percent / 10, a.percent / 10 + 1) << "a tenth left out:\n" << both;
    }
}

struct update_sim : ::testing::Test {
    update_rig rig;
    void TearDown() override { unsetenv("KORVEX_TIME_SCALE"); }

    // The whole update from an instrument with these factory images: exit 0, the success
    // pop-up; the transcript with the loader's output, korvex-sim's and the dated log.
    // before runs once the instrument is set up, before the updater starts.
    std::string update(const std::string &app, const std::string &boot,
                       const std::function<void()> &before = {})
    {
        std::string why;
        EXPECT_TRUE(rig.start(app, boot, UPDATE_TIME_SCALE, &why)) << why;
        EXPECT_TRUE(rig.factory_setup(&why)) << why;
        if (before)
            before();
        int status = rig.run_loader(LOADER_WAIT_S);
        rig.sim.read_said();
        std::string all = rig.loader_out + "\n" + rig.sim.said + "\n" + rig.dated_log();
        EXPECT_EQ(status, 0) << all;
        EXPECT_NE(rig.loader_out.find("Done with succes."), std::string::npos) << all;
        EXPECT_EQ(rig.loader_out.find("Transfer interrupted"), std::string::npos) << all;
        expect_progress_lines(rig.loader_out, all);
        return all;
    }
};
}  // namespace

TEST_F(update_sim, older_images_are_replaced_and_the_instrument_restored)
{
    // The co-processor's /mnt holds adjustment values of its own (a calibrated instrument),
    // which its /etc's factory copies do not match; /etc holds a stray file besides.
    std::string adjust;
    std::string all = update(FACTORY_DIR "/korvex-app-early", BOOT_EXE, [&] {
        m16c_files_file f = m16c_store(rig.state);
        ASSERT_EQ(f.magic, M16C_FILES_MAGIC);
        m16c_file *mnt = m16c_store_find(f.volumes[1], ".adjust");
        ASSERT_NE(mnt, nullptr);
        for (uint32_t i = 0; i < mnt->size; i++)
            mnt->data[i] = (uint8_t)(0x5A + 7 * i);
        m16c_store_put(rig.state, f, *mnt);
        adjust = m16c_contents(mnt);
        m16c_file *spare = m16c_store_find(f.volumes[0], "");
        ASSERT_NE(spare, nullptr);
        strcpy(spare->name, ".stray");
        spare->size = 1;
        m16c_store_put(rig.state, f, *spare);
        m16c_files_file now = m16c_store(rig.state);
        ASSERT_EQ(m16c_contents(m16c_store_find(now.volumes[1], ".adjust")), adjust);
        ASSERT_NE(m16c_contents(m16c_store_find(now.volumes[0], ".adjust")), adjust);
    });
    const std::string &out = rig.loader_out;
    EXPECT_NE(update_find_in_order(out, {"boot -e /dev/hd/hdc", "xmodem -r -k /dev/hd/hdc",
                                         "boot -e /dev/hd/hdd", "xmodem -r -k /dev/hd/hdd",
                                         "m16lsh -r -f -p", "mireth#2", "mkfs -t ufsx",
                                         "m16lsh -r -f", "mkfs -t ufs -n 120", "date "}),
              std::string::npos)
        << all;
    EXPECT_EQ(out.find("boot -e /dev/hd/hdb"), std::string::npos) << "the boot firmware is new";
    // The instrument now starts the application the updater wrote into hdc (korvex-sim says
    // so as it starts it, which on a loaded host can come after the updater's end).
    EXPECT_TRUE(rig.sim.wait_said("korvex-app: the program written into its partition runs"))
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
    // A fresh card volume of 32768 blocks: df shows more than the 8300000 bytes below which
    // the updater warns of the card, and the updater did not warn.
    std::string df = rig.ask_in_app("df /mem");
    size_t tabs = df.find("\t\t", df.find("bytes)"));
    ASSERT_NE(tabs, std::string::npos) << df;
    EXPECT_GT(atol(df.c_str() + tabs + 2), 8300000) << df;
    EXPECT_EQ(out.find("memory of measurement is not correctly configured"), std::string::npos) << all;
    // The co-processor's /etc made again, holding .adjust and .oldadj equal to its /mnt/.adjust.
    m16c_files_file m16c = m16c_store(rig.state);
    EXPECT_EQ(m16c_contents(m16c_store_find(m16c.volumes[1], ".adjust")), adjust);
    EXPECT_EQ(m16c_contents(m16c_store_find(m16c.volumes[0], ".adjust")), adjust);
    EXPECT_EQ(m16c_contents(m16c_store_find(m16c.volumes[0], ".oldadj")), adjust);
    EXPECT_EQ(m16c_store_find(m16c.volumes[0], ".stray"), nullptr) << "made again";
    EXPECT_EQ(m16c.volumes[0].nodes, 120u);
    EXPECT_EQ(m16c.volumes[0].blocks, 1000u);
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
