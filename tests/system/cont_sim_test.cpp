// The continuity, insulation and three-pole earth positions through korvex-sim, by keys: a
// continuity test over a 2 ohm threshold fails, is saved with MEM and, after power-off, is on
// the card as the record decoder reads it; an insulation test held for some seconds is saved
// with its duration; the earth's default 50 ohm limit passes 50.0 and fails 50.1.
// Values are read off screenshots with the text probe; the records are cut out of the card
// image of the state folder (mkufs extract) and decoded by the independent reader.
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include "gui_probe.h"
#include "png_read.h"
#include "sim_test_util.h"

namespace {

using korvex::gui_probe_find;

constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;
constexpr int SHOTS = 3000;
constexpr int WAIT_S = 120;    // a wait's bound in seconds (the host may be busy)
constexpr int KEY_SHOTS = 4;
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
    // Screenshots until pred holds: at most max of them and at most WAIT_S seconds.
    template <typename P> bool until(sim_control_conn &ctl, P pred, int max = SHOTS,
                                     int seconds = WAIT_S) {
        time_t end = time(nullptr) + seconds;
        for (int i = 0; i < max && time(nullptr) <= end; i++)
            if (pred(shot(ctl)))
                return true;
        return false;
    }
    // TEST pressed until pred holds: a start can be ignored while the monitoring restarts,
    // as on the instrument, where the user presses again.
    template <typename P> bool test_until(sim_control_conn &ctl, P pred) {
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(ctl.ask("key test press"), "ok");
            if (until(ctl, pred, SHOTS, 40))
                return true;
        }
        return false;
    }
    // A key pressed and released, then a few screenshots' time for the instrument to take it
    // before the next one (keys sent faster than the keypad is scanned merge).
    void press(sim_control_conn &ctl, const std::string &key) {
        ASSERT_EQ(ctl.ask("key " + key + " press"), "ok");
        for (int i = 0; i < KEY_SHOTS; i++)
            shot(ctl);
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

// The arrows to the record views on the insulation page (widget 133 at 285,150).
bool arrows_shown(const png_image &p) {
    if (!p.error.empty())
        return false;
    int black = 0;
    for (int y = 150; y < 166; y++)
        for (int x = 285; x < 315; x++)
            black += p.pixel(x, y) == BLACK;
    return black > 20;
}

// A "name value" line of the decoder's output.
bool field(const std::string &decoded, const std::string &name, const std::string &value) {
    return decoded.find("\n" + name + " " + value + "\n") != std::string::npos ||
           decoded.rfind(name + " " + value + "\n", 0) == 0;
}

// MEM from a result page, then the tree's first object folder, then OK: the record is saved.
void save_with_mem(instrument &in, sim_control_conn &ctl) {
    // MEM acts once the result is complete (a held test ends at the next co-processor data).
    auto memory = [](const png_image &p) { return tree_shown(p) || shows(p, "Terminal", "Exit"); };
    bool tree = false;
    for (int i = 0; i < 5 && !tree; i++) {
        ASSERT_EQ(ctl.ask("key soft4 press"), "ok");
        tree = in.until(ctl, memory, SHOTS, 40);
    }
    tree = tree && in.until(ctl, tree_shown);
    ASSERT_TRUE(tree) << "the memory tree\n" << in.sim.said;
    // Right opens a folder, then selects its first child: down to the object "Object".
    const char *steps[][2] = {{"right", "Room"}, {"right", "Room"}, {"right", "Object"},
                              {"right", "Object"}};
    bool at_object = false;
    for (auto &step : steps) {
        const char *name = step[1];
        ASSERT_NO_FATAL_FAILURE(in.press(ctl, step[0]));
        in.until(ctl, [&](const png_image &p) { return shows(p, "Terminal", name, WHITE) ||
                                                        shows(p, "Terminal", name); }, 30);
        if ((at_object = in.until(ctl, [](const png_image &p) {
                 return shows(p, "Terminal", "Object", WHITE);
             }, 10))) {
            break;
        }
    }
    ASSERT_TRUE(at_object) << "the folder Object selected\n" << in.sim.said;
    // OK stores here; the families with labels (insulation) then choose the first label with
    // OK. Saved: the main screen of the position is back, with the dead circuit's 0 V.
    auto main_screen = [](const png_image &p) { return shows(p, "ArialDigit32", "   0.0"); };
    bool saved = false;
    for (int i = 0; i < 3 && !saved; i++) {
        ASSERT_EQ(ctl.ask("key ok press"), "ok");
        saved = in.until(ctl, main_screen, SHOTS, 40);
    }
    ASSERT_TRUE(saved) << "back from the memory screens\n" << in.sim.said;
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
    EXPECT_TRUE(in.test_until(ctl, [](const png_image &p) {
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
    // Released, the test ends and its result is complete: the page shows the arrows to the
    // record views (a release lost by a busy host is sent again).
    bool done = false;
    for (int i = 0; i < 5 && !done; i++) {
        ASSERT_EQ(ctl.ask("key test up"), "ok");
        done = in.until(ctl, arrows_shown, SHOTS, 30);
    }
    ASSERT_TRUE(done) << "the test ended\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(save_with_mem(in, ctl));
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    std::string mem = in.card_files();
    ASSERT_FALSE(mem.empty()) << sim_file_read(in.tmp.path + "/mkufs.txt");
    // The record's number is its label's (the first label of the insulation list).
    std::string listing = in.tmp.path + "/names.txt";
    system(("ls " + mem + "/Site/Room/Object > " + listing).c_str());
    std::string names = sim_file_read(listing);
    ASSERT_EQ(names.size(), 8u) << "one record\n" << names;
    ASSERT_EQ(names.substr(0, 2), "-M") << names;
    std::string rec = mem + "/Site/Room/Object/" + names.substr(0, 7);
    ASSERT_EQ(sim_file_read(rec).size(), 740u) << rec;
    std::string d = in.decode(rec, "'res_mohm.res1@400:<i'");
    EXPECT_TRUE(field(d, "test_type", "3")) << d;
    EXPECT_TRUE(field(d, "pass_mark_1", "2")) << d;
    EXPECT_TRUE(field(d, "file_name", names.substr(0, 7))) << d;
    EXPECT_EQ(names[5], 'O') << "the pass mark in the name";
    size_t at = d.find("res_mohm.res1 ");
    ASSERT_NE(at, std::string::npos) << d;
    EXPECT_GE(atoi(d.c_str() + at + 14), 2) << "the test's duration in seconds\n" << d;
}

TEST(cont_sim, the_default_earth_limit_of_50_ohm_passes_50_0_and_fails_50_1) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("set circuit.dead 1"), "ok");
    ASSERT_EQ(ctl.ask("set term.n 1"), "ok");
    ASSERT_EQ(ctl.ask("switch 4"), "ok");
    struct { const char *re, *text; bool fail; } cases[] = {
        {"50.0", "  50.0", false}, {"50.1", "  50.1", true}};
    for (auto &c : cases) {
        ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", "   0.0"); }))
            << "back on the earth screen\n" << in.sim.said;
        ASSERT_EQ(ctl.ask(std::string("set earth.re ") + c.re), "ok");
        const char *text = c.text;
        bool fail = c.fail;
        EXPECT_TRUE(in.test_until(ctl, [&](const png_image &p) {
            return shows(p, "ArialDigit32", text) &&
                   (fail ? red_in(p, 270, 30, 32, 32) : green_in(p, 270, 30, 32, 32));
        })) << c.re << "\n" << in.sim.said;
        ASSERT_EQ(ctl.ask("key ok press"), "ok");
    }
}

}  // namespace
