// The clamp and phase-rotation positions through korvex-sim, by keys: a 5 A current with a 5 A
// alarm set on the alarm page shows on the clamp page and fails; a
// three-phase supply shows the direct and then the reverse rotation picture. Both results are
// saved with MEM and, after power-off, found on the card as the record decoder reads them.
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
// A point of the rotation picture's arrow ring on page 54 (picture at 67,61).
constexpr int RING_X = 67 + 102, RING_Y = 61 + 32;

using instrument = measure_instrument;

bool shows(const png_image &p, const char *font, const char *text, uint32_t ink = BLACK) {
    int x, y;
    return p.error.empty() && gui_probe_find(p, font, text, ink, &x, &y);
}

bool tree_shown(const png_image &p) { return shows(p, "Terminal", "Site", WHITE); }

// The colour of a pixel: 'r' red, 'g' green, other '?'.
char colour_at(const png_image &p, int x, int y) {
    if (!p.error.empty())
        return '?';
    uint32_t c = p.pixel(x, y);
    int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    if (r > 0xC0 && g < 0x40 && b < 0x40)
        return 'r';
    if (r < 0x40 && g > 0x60 && b < 0x40)
        return 'g';
    return '?';
}

bool red_in(const png_image &p, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h && y < p.height; y++)
        for (int x = x0; x < x0 + w && x < p.width; x++)
            if (colour_at(p, x, y) == 'r')
                return true;
    return false;
}

bool field(const std::string &decoded, const std::string &name, const std::string &value) {
    return decoded.find("\n" + name + " " + value + "\n") != std::string::npos ||
           decoded.rfind(name + " " + value + "\n", 0) == 0;
}

// MEM from a result page (it takes MEM at any time: the result as it stands is stored), the
// tree's folder Object, then OK: saved, the main screen is back.
template <typename P> void save_with_mem(instrument &in, sim_control_conn &ctl, P main_screen) {
    ASSERT_TRUE(in.key_then(ctl, "soft4", tree_shown)) << "the memory tree\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(in.select_object(ctl));
    ASSERT_TRUE(in.store_at_object(ctl, main_screen)) << "saved\n" << in.sim.said;
}

// The name of the record file of the folder Object whose name starts with prefix ("-A"), ""
// when there is none; the memory's files in *names.
std::string record_named(instrument &in, const std::string &mem, const std::string &prefix,
                         std::string *names) {
    std::string listing = in.tmp.path + "/names.txt";
    std::string line = "cd " + mem + " && find . -type f > " + listing;
    *names = system(line.c_str()) == 0 ? sim_file_read(listing) : "";
    size_t at = names->find("./Site/Room/Object/" + prefix);
    if (at != std::string::npos)
        at += 19;
    return at == std::string::npos ? "" : names->substr(at, 7);
}

TEST(clamp_sim, a_5_a_current_fails_a_5_a_alarm_and_is_saved_as_type_17) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("switch 9"), "ok");
    // The main screen opens without values: its 230 V is the monitor's, and TEST is taken. The
    // title tells it from the loop screen of the position before.
    auto main_screen = [](const png_image &p) {
        return shows(p, "Arial", "N-PE") && shows(p, "ArialDigit32", " 230.0") &&
               shows(p, "Terminal", "CURRENT", WHITE);
    };
    ASSERT_TRUE(in.until(ctl, main_screen)) << "the clamp's main screen\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("set r8c.clamp 2"), "ok");
    ASSERT_EQ(ctl.ask("set clamp.i 5"), "ok");

    // The alarm page: the default 200 A threshold opens as the x1000 clamp's 20.00 A, off.
    auto page = [](const char *text) {
        return [text](const png_image &p) { return shows(p, "LiberationMono_8_16", text); };
    };
    ASSERT_TRUE(in.key_then(ctl, "soft3", page(" off"))) << "page 77\n" << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "up", page("20.00"))) << "the alarm on\n" << in.sim.said;
    // The threshold's text with the digit under the caret drawn white on black. To its first
    // digit, then 20.00 -> 10.00 -> 00.00, the second digit up five times: 05.00.
    auto caret = [](const char *before, const char *digit, const char *after) {
        return [before, digit, after](const png_image &p) {
            const char *font = "LiberationMono_8_16";
            int x, y, w, h;
            if (!p.error.empty() || !gui_probe_find(p, font, digit, WHITE, &x, &y))
                return false;
            korvex::gui_probe_size(font, before, &w, &h);
            int digit_w;
            korvex::gui_probe_size(font, digit, &digit_w, &h);
            return korvex::gui_probe_text(p, font, before, x - w, y) &&
                   korvex::gui_probe_text(p, font, after, x + digit_w, y);
        };
    };
    // Each key waits for its step to show before the next.
    ASSERT_TRUE(in.key_then(ctl, "right", caret("", "2", "0.00"))) << "20.00\n" << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "down", caret("", "1", "0.00"))) << "10.00\n" << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "down", caret("", "0", "0.00"))) << "00.00\n" << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "right", caret("0", "0", ".00"))) << "00.00\n" << in.sim.said;
    const char *steps[] = {"1", "2", "3", "4", "5"};
    for (const char *d : steps)
        ASSERT_TRUE(in.key_then(ctl, "up", caret("0", d, ".00"))) << "0" << d << ".00\n"
                                                                     << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "ok", main_screen)) << "the threshold stored\n" << in.sim.said;

    // Page 52 (the two readings it skips after its start are too quick for screenshots: the
    // page's tests show them): 5.00 A against 5 A fails.
    auto failed = [](const png_image &p) {
        return shows(p, "ArialDigit32", "  5.00") && red_in(p, 270, 30, 32, 32);
    };
    ASSERT_TRUE(in.key_then(ctl, "test", failed)) << "5.00 A against 5 A fails\n" << in.sim.said;

    ASSERT_NO_FATAL_FAILURE(save_with_mem(in, ctl, main_screen));
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    std::string mem = in.card_files();
    ASSERT_FALSE(mem.empty()) << sim_file_read(in.tmp.path + "/mkufs.txt");
    std::string names, name = record_named(in, mem, "-A", &names);
    ASSERT_FALSE(name.empty()) << names;
    std::string rec = mem + "/Site/Room/Object/" + name;
    ASSERT_EQ(sim_file_read(rec).size(), 740u) << rec;
    std::string d = in.decode(rec, "'prm_acq.iv_clamp@358:<B' 'res_amp.i_rms@397:<f' "
                                   "'res_amp.freq@389:<f'");
    EXPECT_TRUE(field(d, "test_type", "17")) << d;
    EXPECT_TRUE(field(d, "limit", "5")) << d;
    EXPECT_TRUE(field(d, "pass_mark_1", "1")) << d;
    EXPECT_TRUE(field(d, "file_name", name)) << d;
    EXPECT_TRUE(field(d, "prm_acq.iv_clamp", "2")) << d;
    EXPECT_TRUE(field(d, "res_amp.i_rms", "5")) << d;
    EXPECT_TRUE(field(d, "res_amp.freq", "50")) << d;
}

TEST(clamp_sim, a_three_phase_supply_shows_the_direct_then_the_reverse_order_saved_as_type_18) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("set phases.u 400"), "ok");
    ASSERT_EQ(ctl.ask("switch 10"), "ok");
    // The main screen opens without values: the voltages are the monitor's, and TEST is taken.
    auto main_screen = [](const png_image &p) {
        return shows(p, "Arial", "31") && shows(p, "ArialDigit32", "   400");
    };
    ASSERT_TRUE(in.until(ctl, main_screen)) << "U12, U23, U31 at 400 V\n" << in.sim.said;
    auto ring = [](char c) {
        return [c](const png_image &p) {
            return shows(p, "Arial", "U31") && colour_at(p, RING_X, RING_Y) == c;
        };
    };
    ASSERT_TRUE(in.key_then(ctl, "test", ring('g'))) << "the direct order\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("set phases.order reverse"), "ok");
    ASSERT_TRUE(in.until(ctl, ring('r'))) << "the reverse order\n" << in.sim.said;

    ASSERT_NO_FATAL_FAILURE(save_with_mem(in, ctl, main_screen));
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    std::string mem = in.card_files();
    ASSERT_FALSE(mem.empty()) << sim_file_read(in.tmp.path + "/mkufs.txt");
    std::string names, name = record_named(in, mem, "-P", &names);
    ASSERT_FALSE(name.empty()) << names;
    std::string rec = mem + "/Site/Room/Object/" + name;
    std::string d = in.decode(rec, "'u31@380:<f' 'u23@384:<f' 'info_phase@392:<H' "
                                   "'res_volt.info_phase@224:<B'");
    EXPECT_TRUE(field(d, "test_type", "18")) << d;
    EXPECT_TRUE(field(d, "pass_mark_1", "1")) << "the reverse order fails\n" << d;
    EXPECT_TRUE(field(d, "pass_mark_2", "255")) << d;
    EXPECT_TRUE(field(d, "u31", "400")) << d;
    EXPECT_TRUE(field(d, "u23", "400")) << d;
    EXPECT_TRUE(field(d, "info_phase", "1")) << d;
    EXPECT_TRUE(field(d, "res_volt.info_phase", "1")) << d;
}

}  // namespace
