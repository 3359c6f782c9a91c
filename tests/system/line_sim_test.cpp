// The line position on a new instrument through korvex-sim, by keys: at 230 V a resistive
// 0.80 ohm line gives Ik 287.5 A on the result screen; with the PE terminal flagged TEST
// still runs a line test, with the board supervisor in its two-wire mode, and the record saved
// with MEM holds the supervisor's registers of that test. With the RCD type-B board, the
// voltage-drop pages keep their names through the record views. Values are read off
// screenshots with the text probe; the record is cut out of the card image of the state folder
// (mkufs extract) and decoded by the independent reader.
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
using korvex::gui_probe_text;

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
bool arrows_shown(const png_image &p) { return sim_pixels_of(p, BLACK, 295, 100, 315, 130) > 20; }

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

// Soft key 2's caption and picture, but for the caption's top rows, which soft key 1's picture
// overlaps; with released, whether it is drawn released (a pressed key is drawn inverted: its
// picture nearly all black).
std::string key2_area(const png_image &p, bool *released = nullptr) {
    std::string a;
    int black = 0;
    for (int y = 70; y < 126 && p.error.empty(); y++)
        for (int x = 0; x < 50; x++) {
            a += std::to_string(p.pixel(x, y)) + ",";
            black += p.pixel(x, y) == BLACK;
        }
    if (released)
        *released = p.error.empty() && black < 500;
    return a;
}

// Page 129 with its reference of 0.35 ohm (Ik of 230 V over it) taken into the record, at a
// voltage block of the monitoring that follows the measurement: from then on one of its two
// hints shows at (130, 183).
bool reference_taken(const png_image &p) {
    return shows(p, "ArialDigit32", "657") && shows(p, "Arial", "0.350") &&
           sim_pixels_of(p, BLACK, 130, 183, 210, 204) > 20;
}

// A drop page (130 or 135) showing dv with its arrows: on 130 the result taken into the record.
auto drop_of(const char *dv) {
    return [dv](const png_image &p) { return shows(p, "ArialDigit32", dv) && arrows_shown(p); };
}

// The voltage-drop main screen 128 (its title), monitoring.
bool drop_main(const png_image &p) {
    return shows(p, "Terminal", "LOOP dv", WHITE) && shows(p, "ArialDigit32", " 230.0");
}

// The large row's name on the drop pages, drawn before their value in the same pass.
bool dv_named(const png_image &p) {
    return p.error.empty() && gui_probe_text(p, "ArialUnit32", "dV", 55, 40);
}

// The voltage-drop pages on a new instrument with the RCD type-B board (which brings them): a
// reference of 0.35 ohm kept, then a drop measured on 130 shows "dV" with its value; the
// record views 133 and 135 and the next drop measured from 135 still show it (the view once
// blanked the large row's name, the lists' fixed text, for good). Each name is looked for on
// the picture that showed its page's value, painted after the name.
TEST(line_sim, the_drop_pages_keep_the_name_dv_through_the_record_views) {
    instrument in;
    in.sim.start({"--state", in.state, "--off"});
    ASSERT_TRUE(in.sim.wait_said("korvex-sim: state folder")) << in.sim.said;
    sim_file_write(in.state + "/scenario", "rcdb 1\nline.r 0.35\n");
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("power on").rfind("ok", 0), 0u) << in.sim.said;
    ASSERT_EQ(ctl.ask("switch 6"), "ok");
    ASSERT_TRUE(in.until(ctl, main_screen)) << "the line screen\n" << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "soft1", drop_main)) << "screen 128\n" << in.sim.said;
    // no reference chosen: TEST measures it on 129
    png_image last;
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    ASSERT_TRUE(in.screen.until(ctl, reference_taken, WAIT_S * 1000, &last))
        << "the reference on 129\n" << in.sim.said;
    // soft key 2 twice keeps it (zero, then the reference): each press, once released, leaves
    // the key with another caption or picture
    for (const char *choice : {"zero", "the measured one"}) {
        std::string was = key2_area(last);
        ASSERT_EQ(ctl.ask("key soft2 press"), "ok");
        ASSERT_TRUE(in.screen.until(ctl, [&](const png_image &p) {
            bool released;
            return reference_taken(p) && key2_area(p, &released) != was && released;
        }, WAIT_S * 1000, &last)) << "the reference chosen: " << choice << "\n" << in.sim.said;
    }

    // 0.95 ohm at the circuit's end: dV = 0.60 x 100 x 2 A / 230 V = 0.52 %
    ASSERT_EQ(ctl.ask("set line.r 0.95"), "ok");
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    ASSERT_TRUE(in.screen.until(ctl, drop_of("0.52"), WAIT_S * 1000, &last))
        << "the drop on 130\n" << in.sim.said;
    EXPECT_TRUE(dv_named(last)) << "130 names its row";
    ASSERT_TRUE(in.key_then(ctl, "right", [](const png_image &p) {
        return shows(p, "ArialDigit32", " 230.0") && !shows(p, "ArialDigit32", "0.52");
    })) << "the record's voltages on 133\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key right press"), "ok");
    ASSERT_TRUE(in.screen.until(ctl, drop_of("0.52"), WAIT_S * 1000, &last))
        << "the drop's record view 135\n" << in.sim.said;
    EXPECT_TRUE(dv_named(last)) << "135 names its row";

    // TEST on the live view measures the next drop on 130 once the monitoring it restarted as
    // it opened has brought a voltage block; before that it opens 128, where TEST measures it.
    // 1.35 ohm gives 0.87 %.
    ASSERT_EQ(ctl.ask("set line.r 1.35"), "ok");
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    auto next_drop = drop_of("0.87");
    ASSERT_TRUE(in.screen.until(ctl, [&](const png_image &p) {
        return next_drop(p) || drop_main(p);
    }, WAIT_S * 1000, &last)) << "130 or 128 after 135\n" << in.sim.said;
    if (!next_drop(last)) {
        ASSERT_EQ(ctl.ask("key test press"), "ok");
        ASSERT_TRUE(in.screen.until(ctl, next_drop, WAIT_S * 1000, &last))
            << "the next drop on 130\n" << in.sim.said;
    }
    EXPECT_TRUE(dv_named(last)) << "130 after 135 names its row";
}

}  // namespace
