// The power and harmonics positions through korvex-sim, by keys, with a clamp of kind 3: the
// power page shows P, U, I and PF, the harmonics page its bars; a result of each is saved with MEM and, after power-off, is on the card as
// the record decoder reads it.
// Values are read off screenshots with the text probe; the records are cut out of the card
// image of the state folder (mkufs extract) and decoded by the independent reader.
#include <gtest/gtest.h>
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

struct instrument : measure_instrument {
    // The one record file in the object folder, "" when there is not exactly one.
    std::string only_record(const std::string &mem) {
        std::string listing = tmp.path + "/names.txt";
        system(("ls " + mem + "/Site/Room/Object > " + listing).c_str());
        std::string names = sim_file_read(listing);
        return names.size() == 8 ? mem + "/Site/Room/Object/" + names.substr(0, 7) : "";
    }
};

bool shows(const png_image &p, const char *font, const char *text, uint32_t ink = BLACK) {
    int x, y;
    return p.error.empty() && gui_probe_find(p, font, text, ink, &x, &y);
}

bool tree_shown(const png_image &p) { return shows(p, "Terminal", "Site", WHITE); }

bool field(const std::string &decoded, const std::string &name, const std::string &value) {
    return decoded.find("\n" + name + " " + value + "\n") != std::string::npos ||
           decoded.rfind(name + " " + value + "\n", 0) == 0;
}

// 230 V of the main screens, large: they open without values, so it is their monitor's, and
// TEST is taken. The loop screen of the position before shows it too: the title tells them
// apart.
bool main_screen(const png_image &p) {
    return shows(p, "ArialDigit32", " 230.0") && (shows(p, "Terminal", "POWER", WHITE) ||
                                                  shows(p, "Terminal", "HARMONICS", WHITE));
}

// MEM from a result page (both take it while they measure: the result as it stands is stored),
// then the tree's folder Object, then OK: saved, back on the main screen of the position.
void save_with_mem(instrument &in, sim_control_conn &ctl) {
    ASSERT_TRUE(in.key_then(ctl, "soft4", tree_shown)) << "the memory tree\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(in.select_object(ctl));
    ASSERT_TRUE(in.store_at_object(ctl, main_screen)) << "back from the memory screens\n"
                                                      << in.sim.said;
}

TEST(harmpow_sim, power_with_p_u_i_and_pf_and_a_saved_record_of_type_19) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    for (const char *line : {"set r8c.clamp 3", "set clamp.i 5", "set load.pf 0.9",
                             "set harmonics.u 0", "switch 11"})
        ASSERT_EQ(ctl.ask(line), "ok") << line;
    ASSERT_TRUE(in.until(ctl, main_screen)) << "the power screen\n" << in.sim.said;
    // the result page: P = 230 x 5 x 0.9, U, I and PF
    auto result = [](const png_image &p) {
        return shows(p, "ArialDigit32", "  1035") && shows(p, "LiberationMono", " 230.0") &&
               shows(p, "LiberationMono", "  5.00") && shows(p, "LiberationMono", "  0.90");
    };
    EXPECT_TRUE(in.key_then(ctl, "test", result)) << "page 58\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(save_with_mem(in, ctl));
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    std::string mem = in.card_files();
    ASSERT_FALSE(mem.empty()) << sim_file_read(in.tmp.path + "/mkufs.txt");
    std::string rec = in.only_record(mem);
    ASSERT_FALSE(rec.empty()) << "one record";
    ASSERT_EQ(sim_file_read(rec).size(), 740u) << rec;
    std::string d = in.decode(rec, "'prm_acq.iv_function@334:B' 'res_watt.pwr_moy@413:<f' "
                                   "'res_watt.cos_phi@403:<f'");
    EXPECT_TRUE(field(d, "test_type", "19")) << d;
    EXPECT_TRUE(field(d, "pass_mark_2", "255")) << d;
    EXPECT_TRUE(field(d, "prm_acq.iv_function", "2")) << d;
    EXPECT_TRUE(field(d, "res_watt.pwr_moy", "1035")) << d;
    EXPECT_TRUE(field(d, "res_watt.cos_phi", "0.9")) << d;
    EXPECT_EQ(rec.substr(rec.size() - 6, 1), "W") << rec;
}

TEST(harmpow_sim, voltage_harmonics_as_bars_and_a_saved_record_of_type_21) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    for (const char *line : {"set harm.u.3 5", "switch 12"})
        ASSERT_EQ(ctl.ask(line), "ok") << line;
    ASSERT_TRUE(in.until(ctl, main_screen)) << "the harmonics screen\n" << in.sim.said;
    // the logarithmic bars (the display at start): h01 10000 is 100 pixels, h03 500 is 67
    auto bars = [](const png_image &p) {
        return p.error.empty() && p.pixel(68, 61) == BLACK && p.pixel(68, 58) != BLACK &&
               p.pixel(85, 160 - 67) == BLACK && p.pixel(88, 160 - 67) == BLACK &&
               p.pixel(88, 160 - 68) == WHITE && p.pixel(88, 160 - 66) == WHITE &&
               shows(p, "Arial", "THDF=   5.0 %");
    };
    EXPECT_TRUE(in.key_then(ctl, "test", bars)) << "page 61\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(save_with_mem(in, ctl));
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    std::string mem = in.card_files();
    ASSERT_FALSE(mem.empty()) << sim_file_read(in.tmp.path + "/mkufs.txt");
    std::string rec = in.only_record(mem);
    ASSERT_FALSE(rec.empty()) << "one record";
    std::string d = in.decode(rec, "'prm_acq.iv_function@334:B' 'res_fft.h01@412:<H' "
                                   "'res_fft.h03@416:<H'");
    EXPECT_TRUE(field(d, "test_type", "21")) << d;
    EXPECT_TRUE(field(d, "prm_acq.iv_function", "3")) << d;
    EXPECT_TRUE(field(d, "res_fft.h01", "10000")) << d;
    EXPECT_TRUE(field(d, "res_fft.h03", "500")) << d;
    EXPECT_EQ(rec.substr(rec.size() - 6, 1), "F") << rec;
}

// The waveform page through korvex-sim: TEST to page 58, soft key 2 to page 56. A 230 V sine
// fills the voltage curve to +95 pixels at its quarter period (column 61 + 64, row 120 - 95);
// the current, 5 A lagging by acos(0.9), peaks 18 samples later at +95, drawn with its two
// shifted copies on rows 24 to 26. The curves keep coming: the page stays, it does not fall
// back to the main screen.
TEST(harmpow_sim, waveform_page_draws_the_voltage_and_the_current_curves) {
    constexpr uint32_t VOLTAGE_INK = 0x0000CE, CURRENT_INK = 0xCE0000;
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    for (const char *line : {"set r8c.clamp 3", "set clamp.i 5", "set load.pf 0.9",
                             "set harmonics.u 0", "switch 11"})
        ASSERT_EQ(ctl.ask(line), "ok") << line;
    ASSERT_TRUE(in.until(ctl, main_screen)) << "the power screen\n" << in.sim.said;
    auto result = [](const png_image &p) { return shows(p, "LiberationMono", "  5.00"); };
    ASSERT_TRUE(in.key_then(ctl, "test", result)) << "page 58\n" << in.sim.said;
    auto page = [](const png_image &p) { return shows(p, "Font6x9", "Umax="); };
    ASSERT_TRUE(in.key_then(ctl, "soft2", page)) << "page 56\n" << in.sim.said;
    auto curves = [&](const png_image &p) {
        return page(p) && shows(p, "Font6x9", "Urms= 230.0 V") &&
               shows(p, "Font6x9", "Umax= 325.3 V") &&
               p.pixel(125, 25) == VOLTAGE_INK && p.pixel(125, 24) == WHITE &&
               p.pixel(143, 24) == CURRENT_INK && p.pixel(143, 26) == CURRENT_INK &&
               p.pixel(143, 23) == WHITE && p.pixel(61, 40) == BLACK &&
               p.pixel(300, 120) == BLACK;
    };
    ASSERT_TRUE(in.until(ctl, curves)) << "both curves\n" << in.sim.said;
    for (int i = 0; i < 300; i++)
        in.shot(ctl);
    png_image later = in.shot(ctl);
    EXPECT_FALSE(main_screen(later)) << "fell back to the power screen";
    EXPECT_TRUE(curves(later)) << "the curves are still drawn";
}

}  // namespace
