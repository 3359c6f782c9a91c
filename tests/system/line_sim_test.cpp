// The line position on a new instrument through korvex-sim, by keys: at 230 V a resistive
// 0.80 ohm line gives Ik 287.5 A on the result screen; with the PE terminal flagged TEST
// still runs a line test, with the board supervisor in its two-wire mode, and the record saved
// with MEM holds the supervisor's registers of that test. Values are read off screenshots with
// the text probe; the record is cut out of the card image of the state folder (mkufs extract)
// and decoded by the independent reader.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include "gui_probe.h"
#include "measure_sim_util.h"
#include "png_read.h"
#include "sim_test_util.h"

namespace {

using korvex::gui_probe_find;

constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;
using instrument = measure_instrument;

bool shows(const png_image &p, const char *font, const char *text, uint32_t ink = BLACK) {
    int x, y;
    return p.error.empty() && gui_probe_find(p, font, text, ink, &x, &y);
}

bool tree_shown(const png_image &p) { return shows(p, "Terminal", "Site", WHITE); }

// The main screen at 230 V (its L-N row), not the result screen of 287.5 A, and not the loop
// screen of the position before (its title in the bottom status bar).
bool main_screen(const png_image &p) {
    return shows(p, "ArialDigit32", " 230.0") && !shows(p, "ArialDigit32", " 287.5") &&
           shows(p, "Terminal", "ZLINE Zi", WHITE);
}

bool field(const std::string &decoded, const std::string &name, const std::string &value) {
    return decoded.find("\n" + name + " " + value + "\n") != std::string::npos ||
           decoded.rfind(name + " " + value + "\n", 0) == 0;
}

// The arrows to the record views (widget 130 at 295,100): the result page draws them once it
// has taken the result into the record, at the first voltage block after the measurement. The
// result shows before that, and MEM does nothing until then.
bool arrows_shown(const png_image &p) {
    if (!p.error.empty())
        return false;
    int black = 0;
    for (int y = 100; y < 130; y++)
        for (int x = 295; x < 315; x++)
            black += p.pixel(x, y) == BLACK;
    return black > 20;
}

// MEM from the result screen once it has taken its result, then the tree's first object folder,
// then OK (and OK on its label): the record is saved and the main screen is back.
void save_with_mem(instrument &in, sim_control_conn &ctl) {
    ASSERT_TRUE(in.until(ctl, arrows_shown)) << "the result taken\n" << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "soft4", tree_shown)) << "the memory tree\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(in.select_object(ctl));
    ASSERT_TRUE(in.store_at_object(ctl, main_screen)) << "back from the memory screens\n"
                                                      << in.sim.said;
}

TEST(line_sim, a_line_test_runs_also_two_wire_and_its_record_keeps_the_supervisors_mode) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("set line.r 0.8"), "ok");
    ASSERT_EQ(ctl.ask("switch 6"), "ok");
    // the main screen opens without values: its 230 V is the monitor's, and TEST is taken
    ASSERT_TRUE(in.until(ctl, main_screen)) << "the L-N voltage on the line screen\n" << in.sim.said;
    EXPECT_TRUE(in.key_then(ctl, "test", [](const png_image &p) {
        return shows(p, "ArialDigit32", " 287.5") && shows(p, "ArialDigit32", " 0.800") &&
               shows(p, "ArialDigit32", "   0.0");
    })) << "Ik, Zi and Ri, Li on screen 36\n" << in.sim.said;

    // The PE terminal flagged: OK back to screen 32, and TEST runs a 0.46 ohm line two-wire.
    ASSERT_EQ(ctl.ask("set fault.res_volt.warning 8"), "ok");
    ASSERT_EQ(ctl.ask("set line.r 0.46"), "ok");
    ASSERT_TRUE(in.key_then(ctl, "ok", main_screen)) << "screen 32 again\n" << in.sim.said;
    EXPECT_TRUE(in.key_then(ctl, "test", [](const png_image &p) {
        return shows(p, "ArialDigit32", "   500") && shows(p, "ArialDigit32", " 0.460");
    })) << "500 A with PE flagged\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(save_with_mem(in, ctl));
    EXPECT_EQ(ctl.ask("power off"), "ok off");

    std::string mem = in.card_files();
    ASSERT_FALSE(mem.empty()) << sim_file_read(in.tmp.path + "/mkufs.txt");
    // The one line record (letter I), in whichever folder the tree's keys reached.
    std::string listing = in.tmp.path + "/names.txt";
    system(("cd " + mem + " && find . -type f -name '-I*' > " + listing).c_str());
    std::string found = sim_file_read(listing);
    ASSERT_EQ(std::count(found.begin(), found.end(), '\n'), 1) << "one record\n" << found;
    std::string rec = mem + "/" + found.substr(0, found.size() - 1);
    std::string name = rec.substr(rec.rfind('/') + 1);
    ASSERT_EQ(name.size(), 7u) << rec;
    ASSERT_EQ(sim_file_read(rec).size(), 740u) << rec;
    std::string d = in.decode(rec, "'res_loop.zln@388:<f' 'res_volt.warning@154:<i' "
                                   "'r8c.enable_interrupt@576:<B' 'r8c.deuxfils@592:<H' "
                                   "'prm_loop.iv_function@336:<h'");
    EXPECT_TRUE(field(d, "test_type", "10")) << d;
    EXPECT_TRUE(field(d, "file_name", name)) << d;
    EXPECT_TRUE(field(d, "res_loop.zln", "0.46")) << d;
    EXPECT_TRUE(field(d, "prm_loop.iv_function", "2")) << d;
    EXPECT_TRUE(field(d, "r8c.enable_interrupt", "241")) << "the two-wire start\n" << d;
    EXPECT_TRUE(field(d, "r8c.deuxfils", "1")) << d;
    size_t at = d.find("res_volt.warning ");
    ASSERT_NE(at, std::string::npos) << d;
    EXPECT_TRUE(atoi(d.c_str() + at + 17) & 8) << "PE flagged in the stored voltages\n" << d;
}

}  // namespace
