// The continuity, insulation and three-pole earth positions through korvex-sim, by keys: a
// continuity test over a 2 ohm threshold fails, is saved with MEM and, after power-off, is on
// the card as the record decoder reads it; an insulation test held for some seconds is saved
// with its duration; the earth limit set to 100 ohm on its page passes 100.0 and fails 100.1.
// Values are read off screenshots with the text probe; the records are cut out of the card
// image of the state folder (mkufs extract) and decoded by the independent reader.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include "gui_probe.h"
#include "png_read.h"
#include "sim_test_util.h"

namespace {

using korvex::gui_probe_find;

constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;
constexpr int SHOTS = 300;
constexpr uint64_t CARD_BANK_RECORD = 0x0C900000;  // "banksd0", a zero byte, the bank's base
constexpr size_t CARD_WINDOW = 8u << 20;

struct instrument {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    int shots = 0;

    png_image shot(sim_control_conn &ctl) {
        std::string file = tmp.path + "/shot" + std::to_string(shots++ % 2) + ".png";
        EXPECT_EQ(ctl.ask("screenshot " + file), "ok");
        return png_read(sim_file_read(file));
    }
    template <typename P> bool until(sim_control_conn &ctl, P pred, int max = SHOTS) {
        for (int i = 0; i < max; i++)
            if (pred(shot(ctl)))
                return true;
        system(("cp " + tmp.path + "/shot" + std::to_string((shots - 1) % 2) + ".png /tmp/cont_dbg/fail" + std::to_string(shots) + ".png").c_str());
        return false;
    }
    void start() {
        sim.start({"--state", state, "--mem", MEM_IMAGE});
        ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    }

    // The results memory as the card holds it after power-off: the bank the bank record
    // names, extracted into a folder. "" when that fails.
    std::string card_files() {
        std::string card = sim_file_read(state + "/card.img");
        if (card.size() < CARD_BANK_RECORD + 12 || card.compare(CARD_BANK_RECORD, 7, "banksd0"))
            return "";
        const unsigned char *b = (const unsigned char *)card.data() + CARD_BANK_RECORD + 8;
        uint64_t base = b[0] | b[1] << 8 | b[2] << 16 | (uint64_t)b[3] << 24;
        std::string bank = tmp.path + "/bank.img", out = tmp.path + "/mem";
        sim_file_write(bank, card.substr(base, CARD_WINDOW));
        system(("cp " + state + "/card.img /tmp/cont_dbg/card.img").c_str());
        std::string line = std::string(MKUFS) + " extract " + bank + " " + out + " > " +
                           tmp.path + "/mkufs.txt 2>&1";
        int rc = system(line.c_str());
        return WIFEXITED(rc) && WEXITSTATUS(rc) == 0 ? out : "";
    }

    // The fields of a record file, as the independent reader decodes them ("name value"
    // lines), with the block fields named in extra ("name@offset:format ...").
    std::string decode(const std::string &file, const std::string &extra) {
        std::string out = tmp.path + "/decoded.txt";
        std::string line = std::string(PYTHON) + " " + RECORD_FIELDS + " " + RECORDS_DIR + " " +
                           file + " " + extra + " > " + out + " 2>&1";
        int rc = system(line.c_str());
        return WIFEXITED(rc) && WEXITSTATUS(rc) == 0 ? sim_file_read(out) : "";
    }
};

bool shows(const png_image &p, const char *font, const char *text, uint32_t ink = BLACK) {
    int x, y;
    return p.error.empty() && gui_probe_find(p, font, text, ink, &x, &y);
}

// The memory tree with its first folder selected (white on black).
bool tree_shown(const png_image &p) { return shows(p, "Terminal", "Site", WHITE); }

// A red pixel in the box of the verdict icon (widget 180 of the result pages).
bool red_in(const png_image &p, int x0, int y0, int w, int h) {
    if (!p.error.empty())
        return false;
    for (int y = y0; y < y0 + h && y < p.height; y++)
        for (int x = x0; x < x0 + w && x < p.width; x++) {
            uint32_t c = p.pixel(x, y);
            if ((c >> 16 & 0xFF) > 0xC0 && (c >> 8 & 0xFF) < 0x40 && (c & 0xFF) < 0x40)
                return true;
        }
    return false;
}

bool green_in(const png_image &p, int x0, int y0, int w, int h) {
    if (!p.error.empty())
        return false;
    for (int y = y0; y < y0 + h && y < p.height; y++)
        for (int x = x0; x < x0 + w && x < p.width; x++) {
            uint32_t c = p.pixel(x, y);
            if ((c >> 16 & 0xFF) < 0x40 && (c >> 8 & 0xFF) > 0x60 && (c & 0xFF) < 0x40)
                return true;
        }
    return false;
}

// A "name value" line of the decoder's output.
bool field(const std::string &decoded, const std::string &name, const std::string &value) {
    return decoded.find("\n" + name + " " + value + "\n") != std::string::npos ||
           decoded.rfind(name + " " + value + "\n", 0) == 0;
}

// MEM from a result page, then the tree's first object folder, then OK: the record is saved.
void save_with_mem(instrument &in, sim_control_conn &ctl) {
    ASSERT_EQ(ctl.ask("key soft4 press"), "ok");
    ASSERT_TRUE(in.until(ctl, tree_shown)) << "the memory tree\n" << in.sim.said;
    // Right opens a folder, then selects its first child: down to the object "Object".
    const char *steps[][2] = {{"right", "Room"}, {"right", "Room"}, {"right", "Object"},
                              {"right", "Object"}};
    bool at_object = false;
    for (auto &step : steps) {
        const char *name = step[1];
        ASSERT_EQ(ctl.ask(std::string("key ") + step[0] + " press"), "ok");
        in.until(ctl, [&](const png_image &p) { return shows(p, "Terminal", name, WHITE) ||
                                                        shows(p, "Terminal", name); }, 30);
        if ((at_object = in.until(ctl, [](const png_image &p) {
                 return shows(p, "Terminal", "Object", WHITE);
             }, 10))) {
            break;
        }
    }
    ASSERT_TRUE(at_object) << "the folder Object selected\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key ok press"), "ok");
    // Saved: the main screen of the position is back, with the dead circuit's 0 V.
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", "   0.0"); }))
        << "back from the memory screens\n" << in.sim.said;
}

TEST(cont_sim, a_failed_continuity_test_is_saved_and_found_on_the_card_after_power_off) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("set circuit.dead 1"), "ok");
    ASSERT_EQ(ctl.ask("set term.n 0"), "ok");
    ASSERT_EQ(ctl.ask("switch 2"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", "   0.0"); }))
        << "the continuity screen on a dead circuit\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("set continuity.r 2.01"), "ok");
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "ArialDigit32", "  2.01") && red_in(p, 270, 30, 32, 32);
    })) << "2.01 ohm with the fail icon on page 10\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(save_with_mem(in, ctl));
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    std::string mem = in.card_files();
    ASSERT_FALSE(mem.empty()) << sim_file_read(in.tmp.path + "/mkufs.txt");
    std::string rec = mem + "/Site/Room/Object/-C001K1";
    ASSERT_EQ(sim_file_read(rec).size(), 740u) << rec;
    std::string d = in.decode(rec, "'prm_cont.iv_curent@339:<H' 'res_cont.rx@380:<f'");
    EXPECT_TRUE(field(d, "test_type", "1")) << d;
    EXPECT_TRUE(field(d, "limit", "2")) << d;
    EXPECT_TRUE(field(d, "pass_mark_1", "1")) << d;
    EXPECT_TRUE(field(d, "file_name", "-C001K1")) << d;
    EXPECT_TRUE(field(d, "prm_cont.iv_curent", "200")) << "prm_cont at 334\n" << d;
    EXPECT_TRUE(field(d, "res_cont.rx", "2.01")) << "res_cont at 380\n" << d;
}

TEST(cont_sim, an_insulation_test_held_for_seconds_is_saved_with_its_duration) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("set circuit.dead 1"), "ok");
    ASSERT_EQ(ctl.ask("set term.n 0"), "ok");
    ASSERT_EQ(ctl.ask("set insulation.r 250e6"), "ok");
    ASSERT_EQ(ctl.ask("switch 3"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", "   0.0"); }))
        << "the insulation screen\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key test down"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) { return green_in(p, 270, 90, 32, 32); }))
        << "a stable reading passes\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key test up"), "ok");
    ASSERT_NO_FATAL_FAILURE(save_with_mem(in, ctl));
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    std::string mem = in.card_files();
    ASSERT_FALSE(mem.empty()) << sim_file_read(in.tmp.path + "/mkufs.txt");
    std::string rec = mem + "/Site/Room/Object/-M001O1";
    ASSERT_EQ(sim_file_read(rec).size(), 740u) << rec;
    std::string d = in.decode(rec, "'res_mohm.res1@400:<i'");
    EXPECT_TRUE(field(d, "test_type", "3")) << d;
    EXPECT_TRUE(field(d, "pass_mark_1", "2")) << d;
    EXPECT_TRUE(field(d, "file_name", "-M001O1")) << d;
    size_t at = d.find("res_mohm.res1 ");
    ASSERT_NE(at, std::string::npos) << d;
    EXPECT_GE(atoi(d.c_str() + at + 14), 2) << "the test's duration in seconds\n" << d;
}

TEST(cont_sim, the_earth_limit_set_to_100_ohm_passes_100_0_and_fails_100_1) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("set circuit.dead 1"), "ok");
    ASSERT_EQ(ctl.ask("set term.n 1"), "ok");
    ASSERT_EQ(ctl.ask("switch 4"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", "   0.0"); }))
        << "the earth screen\n" << in.sim.said;
    // The limit page: 0050.0 ohm; the caret to the hundreds, up once; the tens, down five times.
    ASSERT_EQ(ctl.ask("key soft3 press"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "LiberationMono_8_16", "0050.0");
    })) << "the limit page\n" << in.sim.said;
    for (const char *k : {"right", "right", "up", "right", "down", "down", "down", "down", "down"})
        ASSERT_EQ(ctl.ask(std::string("key ") + k + " press"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "LiberationMono_8_16", "0100.0");
    })) << "100 ohm\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key ok press"), "ok");
    struct { const char *re, *text; bool fail; } cases[] = {
        {"100.0", " 100.0", false}, {"100.1", " 100.1", true}};
    for (auto &c : cases) {
        ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", "   0.0"); }))
            << "back on the earth screen\n" << in.sim.said;
        ASSERT_EQ(ctl.ask(std::string("set earth.re ") + c.re), "ok");
        ASSERT_EQ(ctl.ask("key test press"), "ok");
        const char *text = c.text;
        bool fail = c.fail;
        EXPECT_TRUE(in.until(ctl, [&](const png_image &p) {
            return shows(p, "ArialDigit32", text) &&
                   (fail ? red_in(p, 270, 30, 32, 32) : green_in(p, 270, 30, 32, 32));
        })) << c.re << "\n" << in.sim.said;
        ASSERT_EQ(ctl.ask("key ok press"), "ok");
    }
}

}  // namespace
