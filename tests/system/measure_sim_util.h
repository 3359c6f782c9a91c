// measure_sim_util.h - the rig of the measurement positions' tests through korvex-sim: the
// simulated instrument in a temporary state folder with the factory results memory, screenshots
// and waits on them, keys, and the records of the card image after power-off cut out (mkufs
// extract) and decoded by the independent reader of the test records.
// The including test's target defines MKUFS, PYTHON, RECORD_FIELDS, RECORDS_DIR and MEM_IMAGE.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>
#include "gui_probe.h"
#include "sim_screen.h"

constexpr int WAIT_S = 120;    // a wait's bound in seconds (the host may be busy)
constexpr uint64_t CARD_BANK_RECORD = 0x0C900000;  // "banksd0", a zero byte, the bank's base
constexpr size_t CARD_WINDOW = 8u << 20;

struct measure_instrument {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim_screen screen{tmp.path};

    png_image shot(sim_control_conn &ctl) { return screen.shot(ctl); }
    // Screenshots until pred holds for one, for at most seconds.
    template <typename P> bool until(sim_control_conn &ctl, P pred, int seconds = WAIT_S) {
        return screen.until(ctl, pred, seconds * 1000);
    }
    // A key pressed once, then screenshots until pred holds. The key is pressed only when the
    // screen that takes it is in the state that takes it (the caller has waited for that): a
    // key pressed again would hide a key the instrument did not take.
    template <typename P> bool key_then(sim_control_conn &ctl, const std::string &key, P pred) {
        EXPECT_EQ(ctl.ask("key " + key + " press"), "ok");
        return until(ctl, pred);
    }
    // From the memory tree with Site selected (its build done: the tree takes its keys) down to
    // its first object folder, selected: right opens the selected folder and selects its first
    // child, Site's Room, then Room's Object. Each right waits for the selection it makes.
    void select_object(sim_control_conn &ctl) {
        for (const char *name : {"Room", "Object"}) {
            ASSERT_TRUE(key_then(ctl, "right", [&](const png_image &p) {
                int x, y;
                return p.error.empty() && korvex::gui_probe_find(p, "Terminal", name, 0xFFFFFF, &x, &y);
            })) << "the folder " << name << " selected\n" << sim.said;
        }
    }
    // OK on the folder Object, selected, stores the result and the main screen of the position
    // (main_screen) is back. A family whose records carry a label asks for it first: screen 100
    // lists the labels with the family's own selected (the tree gone, its Exit key kept), and
    // OK there takes it.
    template <typename P> bool store_at_object(sim_control_conn &ctl, P main_screen) {
        auto labels = [](const png_image &p) {
            int x, y;
            return p.error.empty() && korvex::gui_probe_find(p, "Terminal", "Exit", 0, &x, &y) &&
                   !korvex::gui_probe_find(p, "Terminal", "Site", 0, &x, &y) &&
                   !korvex::gui_probe_find(p, "Terminal", "Site", 0xFFFFFF, &x, &y);
        };
        EXPECT_EQ(ctl.ask("key ok press"), "ok");
        png_image last;
        if (!screen.until(ctl, [&](const png_image &p) { return main_screen(p) || labels(p); },
                          WAIT_S * 1000, &last))
            return false;
        return main_screen(last) || key_then(ctl, "ok", main_screen);
    }
    // mem: the results memory a new card gets (default the factory's); more: further options.
    void start(const std::string &mem = MEM_IMAGE, const std::vector<std::string> &more = {}) {
        std::vector<std::string> args = {"--state", state, "--mem", mem};
        args.insert(args.end(), more.begin(), more.end());
        sim.start(args);
        ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    }
    // The results memory as the card holds it: the bank the bank record names, extracted into
    // a folder. "" when that fails. With check, the bank's volume is also checked by mkufs
    // ("" when it is not sound).
    std::string card_files(bool check = false) {
        std::string card = state + "/card.img";
        std::string record = file_part(card, CARD_BANK_RECORD, 12);
        if (record.size() < 12 || record.compare(0, 7, "banksd0"))
            return "";
        const unsigned char *b = (const unsigned char *)record.data() + 8;
        uint64_t base = b[0] | b[1] << 8 | b[2] << 16 | (uint64_t)b[3] << 24;
        std::string bank = tmp.path + "/bank.img", out = tmp.path + "/mem";
        std::string image = file_part(card, base, CARD_WINDOW);
        image.resize(CARD_WINDOW, '\0');  // a sparse end reads as zero
        sim_file_write(bank, image);
        system(("rm -rf " + out).c_str());
        std::string log = " >> " + tmp.path + "/mkufs.txt 2>&1";
        if (check && !run(std::string(MKUFS) + " check " + bank + log))
            return "";
        return run(std::string(MKUFS) + " extract " + bank + " " + out + log) ? out : "";
    }
    static bool run(const std::string &line) {
        int rc = system(line.c_str());
        return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
    }
    // size bytes of a file from offset on (fewer at its end).
    static std::string file_part(const std::string &path, uint64_t offset, size_t size) {
        std::ifstream f(path, std::ios::binary);
        std::string bytes(size, '\0');
        f.seekg((std::streamoff)offset);
        f.read(&bytes[0], (std::streamsize)size);
        bytes.resize(f.gcount() > 0 ? (size_t)f.gcount() : 0);
        return bytes;
    }

    std::string decode(const std::string &file, const std::string &extra) {
        std::string out = tmp.path + "/decoded.txt";
        std::string line = std::string(PYTHON) + " " + RECORD_FIELDS + " " + RECORDS_DIR + " " +
                           file + " " + extra + " > " + out + " 2>&1";
        int rc = system(line.c_str());
        return WIFEXITED(rc) && WEXITSTATUS(rc) == 0 ? sim_file_read(out) : "";
    }
};
