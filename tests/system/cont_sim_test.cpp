// The continuity, insulation and three-pole earth positions through korvex-sim, by keys: a
// continuity test over a 2 ohm threshold fails, is saved with MEM and, after power-off, is on
// the card as the record decoder reads it; the same save, which writes the results memory back
// once, cut by a power loss at one of its card writes is not on the card after the restart and
// "stored" was not shown; the memory's messages 205, 206, 207 and 210 read on the LCD say what
// they mean after the keys that raise them (207, shown for a tenth of a second, and 206 on
// korvex-sim's film of the panel); MEM on the main screen opens the memory tree with its own
// soft keys, also after the tree was left through its exit; an insulation test
// held for some seconds is saved with its duration; the earth's default 50 ohm limit passes
// 50.0 and fails 50.1, and a 100 ohm limit set by keys passes 100.0 and fails 100.1.
// Values are read off screenshots with the text probe; the records are cut out of the card
// image of the state folder (mkufs extract) and decoded by the independent reader.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include "gui_probe.h"
#include "measure_sim_util.h"
#include "ufs_host.h"

namespace {

using korvex::gui_probe_find;

constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;

using instrument = measure_instrument;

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
bool arrows_shown(const png_image &p) { return sim_pixels_of(p, BLACK, 285, 150, 315, 166) > 20; }

// A "name value" line of the decoder's output.
bool field(const std::string &decoded, const std::string &name, const std::string &value) {
    return decoded.find("\n" + name + " " + value + "\n") != std::string::npos ||
           decoded.rfind(name + " " + value + "\n", 0) == 0;
}

bool object_selected(const png_image &p) { return shows(p, "Terminal", "Object", WHITE); }

// MEM from a result page that has its result (the caller waited for it: the continuity and
// earth pages draw it as they take it, the insulation page its arrows), then down the tree to
// its first object folder, selected.
void mem_to_object(instrument &in, sim_control_conn &ctl) {
    ASSERT_TRUE(in.key_then(ctl, "soft4", tree_shown)) << "the memory tree\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(in.select_object(ctl));
}

// The main screen of the position, with the dead circuit's 0 V (and not the 230 V of a live
// one).
bool main_screen(const png_image &p) {
    return shows(p, "ArialDigit32", "   0.0") && !shows(p, "ArialDigit32", " 230.0");
}

// The main screen of the position that title names (the bottom status bar's), its monitor
// running on the dead circuit. These main screens draw, as they open, the last voltages the
// instrument read, and their TEST does nothing before their monitor has brought a voltage
// block: the dead circuit's 0 V on a screen just opened proves nothing. So the circuit is live
// for a moment: its 230 V and then 0 V again on the main screen can only be its monitor's.
void monitoring_dead_circuit(instrument &in, sim_control_conn &ctl, const char *title) {
    ASSERT_EQ(ctl.ask("set circuit.dead 0"), "ok");
    ASSERT_TRUE(in.until(ctl, [title](const png_image &p) {
        return shows(p, "Terminal", title, WHITE) && shows(p, "ArialDigit32", " 230.0");
    })) << title << ": the live circuit\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("set circuit.dead 1"), "ok");
    ASSERT_TRUE(in.until(ctl, [title](const png_image &p) {
        return shows(p, "Terminal", title, WHITE) && main_screen(p);
    })) << title << ": the dead circuit\n" << in.sim.said;
}

// MEM from a result page, then the tree's first object folder, then OK (and OK on the first
// label of a family with labels, insulation): the record is saved, the main screen is back.
void save_with_mem(instrument &in, sim_control_conn &ctl) {
    ASSERT_NO_FATAL_FAILURE(mem_to_object(in, ctl));
    ASSERT_TRUE(in.store_at_object(ctl, main_screen)) << "back from the memory screens\n"
                                                      << in.sim.said;
}

TEST(cont_sim, a_failed_continuity_test_is_saved_and_found_on_the_card_after_power_off) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("set circuit.dead 1"), "ok");
    ASSERT_EQ(ctl.ask("set term.n 0"), "ok");
    ASSERT_EQ(ctl.ask("switch 2"), "ok");
    ASSERT_NO_FATAL_FAILURE(monitoring_dead_circuit(in, ctl, "CONTINUITY"));
    ASSERT_EQ(ctl.ask("set continuity.r 2.01"), "ok");
    EXPECT_TRUE(in.key_then(ctl, "test", [](const png_image &p) {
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

// ---------------------------------------------------------------- a save cut by a power loss
const std::string LOST = "korvex-app lost its supply";

// The message of a stored record.
bool stored_shown(const png_image &p) { return shows(p, "Arial", "Information 207"); }

// The card write commands korvex-app has started since its power-on.
unsigned card_writes(sim_control_conn &ctl) {
    unsigned eeprom, card;
    std::string a = ctl.ask("writes");
    return sscanf(a.c_str(), "ok eeprom-write %u card-write %u", &eeprom, &card) == 2 ? card : 0;
}

// A dead circuit on the continuity position, with 2.01 ohm between the leads.
void continuity_ready(instrument &in, sim_control_conn &ctl) {
    for (const char *line : {"set circuit.dead 1", "set term.n 0", "set continuity.r 2.01",
                             "switch 2"})
        ASSERT_EQ(ctl.ask(line), "ok") << line;
    ASSERT_NO_FATAL_FAILURE(monitoring_dead_circuit(in, ctl, "CONTINUITY"));
}

struct cut_save {
    unsigned quiet = 0;        // card writes since power-on when OK was pressed
    bool stored_seen = false;  // the message of a stored record was on the LCD
    bool cut = false;          // the image ended as a power cut
    unsigned writes = 0;       // card writes from OK until the main screen was back (no cut)
};

// Waits, a screenshot between two questions, until the card writes since power-on stay the
// same for ten questions in a row: entering the memory of a new instrument makes its folders
// and writes the results memory back, and a cut armed meanwhile would count that write-back's
// writes. The count; 0 when it did not settle by the bound.
unsigned quiet_card(instrument &in, sim_control_conn &ctl) {
    unsigned last = ~0u;
    int same = 0;
    for (time_t end = time(nullptr) + WAIT_S; time(nullptr) <= end;) {
        unsigned n = card_writes(ctl);
        same = n == last ? same + 1 : 0;
        if (same >= 10)
            return n;
        last = n;
        in.shot(ctl);
    }
    return 0;
}

// From the main screen monitoring the dead circuit: a failed continuity test, MEM down to the
// folder Object, the card quiet, a power cut armed at the card write `at` from there on (0:
// none), and OK: the LCD is watched until the main screen is back or the supply is gone.
void save_cut_at(instrument &in, sim_control_conn &ctl, unsigned at, cut_save *out) {
    ASSERT_TRUE(in.key_then(ctl, "test", [](const png_image &p) {
        return shows(p, "ArialDigit32", "  2.01") && red_in(p, 270, 30, 32, 32);
    })) << "2.01 ohm failed\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(mem_to_object(in, ctl));
    out->quiet = quiet_card(in, ctl);
    ASSERT_NE(out->quiet, 0u) << "the card quiet";
    if (at) {
        ASSERT_EQ(ctl.ask("power cut at card-write " + std::to_string(at)), "ok");
    }
    in.sim.said.clear();
    ASSERT_EQ(ctl.ask("key ok press"), "ok");
    bool back = false;
    time_t end = time(nullptr) + 2 * WAIT_S;
    while (!back && !out->cut && time(nullptr) <= end) {
        std::string file = in.tmp.path + "/cut.png";
        png_image p = ctl.ask("screenshot " + file) == "ok" ? png_read(sim_file_read(file))
                                                            : png_image{};
        if (p.error.empty() && p.width == 0)
            p.error = "no picture";
        out->stored_seen = out->stored_seen || stored_shown(p);
        back = main_screen(p);
        in.sim.read_said();
        out->cut = in.sim.said.find(LOST) != std::string::npos;
    }
    ASSERT_TRUE(back || out->cut) << "the save ended neither way\n" << in.sim.said;
    if (back)
        out->writes = card_writes(ctl) - out->quiet;
}

// Which of the two records the card holds (whole), its volume checked on the way: "" none,
// "1", "2" or "12"; "unsound" when the volume is not.
std::string records_on_card(instrument &in) {
    std::string mem = in.card_files(true);
    if (mem.empty())
        return "unsound";
    std::string held;
    for (const char *index : {"1", "2"})
        if (sim_file_read(mem + "/Site/Room/Object/-C001K" + index).size() == 740)
            held += index;
    return held;
}

TEST(cont_sim, a_save_cut_at_its_card_writes_is_on_the_card_after_restart_exactly_when_stored_was_shown) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_NO_FATAL_FAILURE(continuity_ready(in, ctl));
    // A whole save writes the results memory back once: the image in pieces and the bank
    // record; the screen opened after it has nothing left to write.
    unsigned on = card_writes(ctl);
    cut_save whole;
    ASSERT_NO_FATAL_FAILURE(save_cut_at(in, ctl, 0, &whole));
    unsigned writes = whole.writes;
    ASSERT_GT(writes, 2u) << "the image in pieces and the bank record";
    ASSERT_EQ((whole.quiet - on) % writes, 0u) << "OK came during a write-back: " << on
                                                << " writes at the main screen, " << whole.quiet
                                                << " at OK";
    printf("a write-back of the results memory writes the card %u times\n", writes);
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    EXPECT_EQ(records_on_card(in), "1") << sim_file_read(in.tmp.path + "/mkufs.txt");
    // Cut at the first, a middle and the last write of the image and at the bank record: after
    // each restart the next record is not on the card, and the message was not shown.
    struct { unsigned at; const char *write; bool stored; } cases[] = {
        {1, "the image's first", false},
        {writes / 2, "a middle", false},
        {writes - 1, "the image's last", false},
        {writes, "the bank record", false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string("cut at ") + c.write + " write (" + std::to_string(c.at) + ")");
        ASSERT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u) << in.sim.said;
        ASSERT_NO_FATAL_FAILURE(continuity_ready(in, ctl));
        on = card_writes(ctl);
        cut_save cut;
        ASSERT_NO_FATAL_FAILURE(save_cut_at(in, ctl, c.at, &cut));
        ASSERT_EQ((cut.quiet - on) % writes, 0u) << "OK came during a write-back: " << on
                                                 << " writes at the main screen, " << cut.quiet
                                                 << " at OK";
        ASSERT_TRUE(cut.cut) << in.sim.said;
        EXPECT_EQ(ctl.ask("status"), "ok off: " + LOST);
        EXPECT_EQ(cut.stored_seen, c.stored);
        ASSERT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u) << in.sim.said;
        ASSERT_TRUE(in.until(ctl, main_screen)) << "on again\n" << in.sim.said;
        EXPECT_EQ(records_on_card(in), cut.stored_seen ? "12" : "1")
            << sim_file_read(in.tmp.path + "/mkufs.txt");
        EXPECT_EQ(ctl.ask("power off"), "ok off");
    }
}

// ---------------------------------------------------------------- the memory's messages
// A message read whole on the LCD: its title and its first line.
bool message_shown(const png_image &p, const char *title, const char *words) {
    return shows(p, "Arial", title) && shows(p, "Arial", words);
}

// The pictures korvex-sim's camera filmed of the panel ("film on PREFIX": PREFIX1.png, ...),
// so that a message shown for a tenth of a second is not lost between two screenshots.
struct film {
    std::string prefix;
    unsigned looked = 0;  // pictures already read
};

// The film's pictures read in turn, those filmed meanwhile too, until pred holds for one;
// false when none did by the bound. Without a new picture it asks again a pause later.
template <typename P> bool filmed(sim_control_conn &ctl, film &f, P pred, int seconds = 40) {
    for (time_t end = time(nullptr) + seconds; time(nullptr) <= end;) {
        unsigned count = 0;
        std::string a = ctl.ask("film");
        EXPECT_EQ(sscanf(a.c_str(), "ok film %u", &count), 1) << a;
        if (f.looked == count)
            usleep(SIM_SAME_SHOT_PAUSE_US);
        for (; f.looked < count; f.looked++)
            if (pred(png_read(sim_file_read(f.prefix + std::to_string(f.looked + 1) + ".png"))))
                return true;
    }
    return false;
}

// A key pressed once, on a new film, then its pictures until pred holds for one; the film then
// ends.
template <typename P>
bool key_filmed(instrument &in, sim_control_conn &ctl, const std::string &key, P pred) {
    static int films = 0;
    film f{in.tmp.path + "/film" + std::to_string(++films) + "-"};
    EXPECT_EQ(ctl.ask("film on " + f.prefix), "ok");
    EXPECT_EQ(ctl.ask("key " + key + " press"), "ok");
    bool seen = filmed(ctl, f, pred, WAIT_S);
    EXPECT_EQ(ctl.ask("film off").rfind("ok film ", 0), 0u);
    return seen;
}

// A results memory one save from full: its folder Site/Room/Object holds the failed continuity
// records of the indexes 1 to 8, so the next save takes index 9, the last one, and the folder
// then has no free name left; that save also takes the volume's last free node. The volume has
// 407 nodes; its statistics count 400 of them, and as free also the bit that fills up the
// bitmap's last byte: with 406 nodes taken 2 of 400 are free (99.5 %), with all 407 taken 1
// (above 99.75 %), which the instrument calls full. Empty files in a hidden folder, which the
// memory screens do not show, take the nodes.
std::string memory_one_save_from_full(instrument &in) {
    std::string tree = in.tmp.path + "/memtree", object = tree + "/Site/Room/Object";
    std::string fill = tree + "/.fill";
    EXPECT_TRUE(instrument::run("mkdir -p " + object + " " + fill));
    for (char index = '1'; index <= '8'; index++)
        sim_file_write(object + "/-C001K" + index, std::string(740, '\0'));
    sim_file_write(tree + "/.time", std::string(4, '\0'));
    // Taken: the root, Site, Room, Object, the 8 records, .time, .fill and its 392 files.
    for (int i = 0; i < 392; i++)
        sim_file_write(fill + "/" + std::to_string(i), "");
    std::string image = in.tmp.path + "/mem.ufs";
    std::string make = std::string(MKUFS) + " make -n 407 -b 32768 -s 256 -d 8388608 -t 0 " +
                       image + " " + tree + " >> " + in.tmp.path + "/mkufs.txt 2>&1";
    EXPECT_TRUE(instrument::run(make)) << sim_file_read(in.tmp.path + "/mkufs.txt");
    return image;
}

// The messages of the memory read on the LCD after the keys that raise them, in one run: the
// delete confirmation (205) on soft key 3; "stored" (207) on OK saving a result; "full" (206) on
// MEM once that save took the memory's last node; no free name (210) on a save into the folder
// whose indexes are all taken, and "full" again on the OK that would replace the last record.
TEST(cont_sim, the_memory_screens_messages_say_what_they_mean) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start(memory_one_save_from_full(in)));
    sim_control_conn ctl(in.state);
    ASSERT_NO_FATAL_FAILURE(continuity_ready(in, ctl));
    auto memory = [](const png_image &p) { return tree_shown(p) || object_selected(p); };

    // 205 in the memory opened from the main screen: what OK would delete; soft key 4 keeps
    // it, and leaves the memory screens.
    ASSERT_TRUE(in.key_then(ctl, "soft4", tree_shown)) << "the memory tree\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(in.select_object(ctl));
    ASSERT_TRUE(in.key_then(ctl, "soft3", [](const png_image &p) {
        return message_shown(p, "Information 205", "Delete the selected folder or");
    })) << "205\n" << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "soft4", [](const png_image &p) {
        return object_selected(p) && !shows(p, "Arial", "Information 205");
    })) << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "soft4", main_screen)) << in.sim.said;

    // 207: a failed result saved into Object, the folder the memory screens kept, under index
    // 9. "Stored" shows for a tenth of a second once the card holds the record, then the main
    // screen is back: it is read on the film of the save.
    auto failed = [](const png_image &p) { return shows(p, "ArialDigit32", "  2.01"); };
    ASSERT_NO_FATAL_FAILURE(monitoring_dead_circuit(in, ctl, "CONTINUITY"));
    ASSERT_TRUE(in.key_then(ctl, "test", failed)) << "2.01 ohm measured\n" << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "soft4", memory)) << in.sim.said;
    if (!object_selected(in.shot(ctl))) {
        ASSERT_NO_FATAL_FAILURE(in.select_object(ctl));
    }
    EXPECT_TRUE(key_filmed(in, ctl, "ok", [](const png_image &p) {
        return message_shown(p, "Information 207", "The record is stored");
    })) << "207 on the film of the save\n" << in.sim.said;
    ASSERT_TRUE(in.until(ctl, main_screen)) << "saved\n" << in.sim.said;

    // 206: that save took the memory's last free node. MEM on the main screen says the memory
    // is full, for a second and a half, and then opens the memory all the same.
    auto full = [](const png_image &p) {
        return message_shown(p, "Information 206", "The results memory is full");
    };
    EXPECT_TRUE(key_filmed(in, ctl, "soft4", full)) << "206 on the film of MEM\n" << in.sim.said;
    ASSERT_TRUE(in.until(ctl, memory)) << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "soft4", main_screen)) << in.sim.said;

    // 210: a new result into Object, whose nine indexes are taken. OK once more, which would
    // replace the record of index 9, is refused: the memory is full (206).
    ASSERT_NO_FATAL_FAILURE(monitoring_dead_circuit(in, ctl, "CONTINUITY"));
    ASSERT_TRUE(in.key_then(ctl, "test", failed)) << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "soft4", memory)) << in.sim.said;
    if (!object_selected(in.shot(ctl))) {
        ASSERT_NO_FATAL_FAILURE(in.select_object(ctl));
    }
    ASSERT_TRUE(in.key_then(ctl, "ok", [](const png_image &p) {
        return message_shown(p, "Information 210", "No free name for this label");
    })) << "210\n" << in.sim.said;
    EXPECT_TRUE(key_filmed(in, ctl, "ok", full)) << "206 on the film of the save\n" << in.sim.said;
}

// The tree's own four soft keys: each in its 76 x 18 frame (2 + 79 k, 202) with its caption,
// "Exit" on soft key 4.
bool tree_keys_shown(const png_image &p) {
    static const char *const captions[] = {"New", "New in", "Delete", "Exit"};
    for (int k = 0; k < 4; k++) {
        int x = 2 + 79 * k;
        if (sim_pixels_of(p, BLACK, x, 202, x + 76, 203) != 76 ||
            sim_pixels_of(p, BLACK, x, 219, x + 76, 220) != 76 ||
            !korvex::gui_probe_text(p, "Terminal", captions[k], x + 6, 207))
            return false;
    }
    return true;
}

// MEM on the main screen opens the tree with its own soft keys, on the first visit and on the
// visit after the tree was left through its own exit (which once left the memory key's
// picture and fill in the tree's keys).
TEST(cont_sim, the_memory_tree_opened_from_the_main_screen_shows_its_own_soft_keys) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_NO_FATAL_FAILURE(continuity_ready(in, ctl));
    auto tree = [](const png_image &p) { return tree_shown(p) && tree_keys_shown(p); };
    ASSERT_TRUE(in.key_then(ctl, "soft4", tree)) << "the first visit\n" << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "soft4", main_screen)) << "the tree's exit\n" << in.sim.said;
    EXPECT_TRUE(in.key_then(ctl, "soft4", tree)) << "the visit after the exit\n" << in.sim.said;
}

// The volume the PC updater makes on the card ("mkfs -t ufsx -n 13000 -b 32768 -s 256" on the
// card's capacity, so that its data area runs 937 blocks past the 8 MiB window the instrument
// reaches), holding Site/Room/Object with one record, then filled on the host through the
// window until it takes no more: empty of free blocks, its statistics still count as free the
// blocks past the window and the bits that fill up the bitmap's last byte. The record's bytes go
// to *kept.
std::string updates_card_volume_full(instrument &in, std::string *kept) {
    std::string tree = in.tmp.path + "/cardtree", object = tree + "/Site/Room/Object";
    EXPECT_TRUE(instrument::run("mkdir -p " + object));
    kept->clear();
    for (int i = 0; i < 740; i++)
        kept->push_back((char)(i * 13 + 5));
    sim_file_write(object + "/-C001O1", *kept);
    std::string volume = in.tmp.path + "/card.ufs", error;
    ufs_host::format f{13000, 32768, 256, 64u << 20};
    EXPECT_TRUE(ufs_host::build_volume(volume, &f, tree, {}, &error)) << error;
    EXPECT_EQ(f.blocks, 32768u) << "the count asked for, as on the card";
    EXPECT_EQ(truncate(volume.c_str(), CARD_WINDOW), 0);
    ufs_host::volume_file vf;
    EXPECT_TRUE(ufs_host::open_file(&vf, volume, true, &error)) << error;
    korvex::ufs_volume vol{};
    EXPECT_EQ(korvex::ufs_mount(&vol, &vf.dev, 0), 0);
    // Files in a hidden folder, which the memory screens do not show, take every block.
    int32_t fill = korvex::ufs_create(&vol, 0, ".fill", korvex::UFS_KIND_DIR);
    EXPECT_GE(fill, 0);
    static char piece[256];
    for (int k = 0; fill >= 0 && korvex::ufs_free_blocks(&vol) > 0; k++) {
        int32_t ino = korvex::ufs_create(&vol, uint32_t(fill), std::to_string(k).c_str(),
                                         korvex::UFS_KIND_FILE);
        if (ino < 0)
            break;
        korvex::ufs_file file{};
        file.inode = uint32_t(ino);
        file.device = -1;
        korvex::ufs_load_inode(&vol, &file);
        // until the file is at its largest or no block is left
        while (korvex::ufs_write(&vol, &file, piece, sizeof piece) == long(sizeof piece)) {
        }
        korvex::ufs_store_inode(&vol, &file);
    }
    korvex::ufs_stats st;
    korvex::ufs_statvfs(&vol, &st);
    EXPECT_EQ(st.available_blocks, 0u);
    EXPECT_GT(st.free_blocks, 900u) << "past the window and the bitmap's padding";
    korvex::ufs_umount(&vol);
    return volume;
}

// A memory full on the volume the update makes: MEM says so (206), a save is refused with
// 206 and never shown "stored", and nothing of the record is written; once room is made (a
// filler removed at the console) the save the label screen tries again goes through. The card
// then holds the new record, the earlier one byte for byte, and a sound volume.
TEST(cont_sim, a_full_card_volume_of_the_update_refuses_a_save_with_206_until_room_is_made) {
    instrument in;
    std::string kept;
    ASSERT_NO_FATAL_FAILURE(in.start(updates_card_volume_full(in, &kept), {"--console", "shell"}));
    sim_console_conn con(in.state);
    ASSERT_TRUE(con.shell_ready("$ ")) << con.transcript << in.sim.said;
    sim_control_conn ctl(in.state);
    ASSERT_NO_FATAL_FAILURE(continuity_ready(in, ctl));
    auto full = [](const png_image &p) {
        return message_shown(p, "Information 206", "The results memory is full");
    };
    // MEM on the main screen: the memory is full (206), and opens all the same.
    auto memory = [](const png_image &p) { return tree_shown(p) || object_selected(p); };
    EXPECT_TRUE(key_filmed(in, ctl, "soft4", full)) << "206 on the film of MEM\n" << in.sim.said;
    ASSERT_TRUE(in.until(ctl, memory)) << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "soft4", main_screen)) << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(monitoring_dead_circuit(in, ctl, "CONTINUITY"));
    ASSERT_TRUE(in.key_then(ctl, "test", [](const png_image &p) {
        return shows(p, "ArialDigit32", "  2.01");
    })) << "2.01 ohm measured\n" << in.sim.said;
    ASSERT_TRUE(in.key_then(ctl, "soft4", memory)) << in.sim.said;
    if (!object_selected(in.shot(ctl))) {
        ASSERT_NO_FATAL_FAILURE(in.select_object(ctl));
    }

    // OK: refused with 206, and again at each try of the label screen; never "stored".
    film f{in.tmp.path + "/full-"};
    ASSERT_EQ(ctl.ask("film on " + f.prefix), "ok");
    ASSERT_EQ(ctl.ask("key ok press"), "ok");
    EXPECT_TRUE(filmed(ctl, f, full, WAIT_S)) << "206 on the film of the save\n" << in.sim.said;
    std::string out;
    ASSERT_TRUE(con.command("ls /mem1/Site/Room/Object", "$ ", &out)) << out;
    EXPECT_EQ(out.find("-C001K"), std::string::npos) << "no part of the record\n" << out;
    EXPECT_NE(out.find("-C001O1"), std::string::npos) << out;
    EXPECT_TRUE(filmed(ctl, f, full, WAIT_S)) << "206 at the next try\n" << in.sim.said;

    // Room made: the next try stores the record. No picture before shows "stored".
    unsigned before_room = 0, count = 0;
    std::string a = ctl.ask("film");
    ASSERT_EQ(sscanf(a.c_str(), "ok film %u", &before_room), 1) << a;
    ASSERT_TRUE(con.command("rm /mem1/.fill/0", "$ ", &out)) << out;
    EXPECT_TRUE(filmed(ctl, f, stored_shown, WAIT_S)) << "207 once room is made\n" << in.sim.said;
    a = ctl.ask("film off");
    ASSERT_EQ(sscanf(a.c_str(), "ok film %u", &count), 1) << a;
    for (unsigned n = 1; n <= before_room && n <= count; n++)
        EXPECT_FALSE(stored_shown(png_read(sim_file_read(f.prefix + std::to_string(n) + ".png"))))
            << "picture " << n << " of the film, before room was made";
    ASSERT_TRUE(in.until(ctl, main_screen)) << "the main screen back\n" << in.sim.said;

    EXPECT_EQ(ctl.ask("power off"), "ok off");
    std::string mem = in.card_files(true);
    ASSERT_FALSE(mem.empty()) << "the card's volume sound\n"
                              << sim_file_read(in.tmp.path + "/mkufs.txt");
    EXPECT_EQ(sim_file_read(mem + "/Site/Room/Object/-C001O1"), kept);
    EXPECT_EQ(sim_file_read(mem + "/Site/Room/Object/-C001K2").size(), 740u)
        << "the next index of the name";
}

TEST(cont_sim, an_insulation_test_held_for_seconds_is_saved_with_its_duration) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("set circuit.dead 1"), "ok");
    ASSERT_EQ(ctl.ask("set term.n 0"), "ok");
    ASSERT_EQ(ctl.ask("set insulation.r 250e6"), "ok");
    ASSERT_EQ(ctl.ask("switch 3"), "ok");
    // The insulation screen opens without values: its 0 V is its monitor's, and TEST is taken.
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "Terminal", "INSULATION", WHITE) && main_screen(p);
    })) << "the insulation screen\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key test down"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) { return green_in(p, 270, 90, 32, 32); }))
        << "a stable reading passes\n" << in.sim.said;
    // Released, the test ends and its result is complete: the page shows the arrows to the
    // record views, and takes MEM from then on.
    ASSERT_EQ(ctl.ask("key test up"), "ok");
    ASSERT_TRUE(in.until(ctl, arrows_shown)) << "the test ended\n" << in.sim.said;
    ASSERT_NO_FATAL_FAILURE(save_with_mem(in, ctl));
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    std::string mem = in.card_files();
    ASSERT_FALSE(mem.empty()) << sim_file_read(in.tmp.path + "/mkufs.txt");
    // The record's number is its label's (the first label of the insulation list).
    std::string listing = in.tmp.path + "/names.txt";
    system(("ls " + mem + "/Site/Room/Object > " + listing).c_str());
    std::string names = sim_file_read(listing);
    system(("cd " + mem + " && find . > " + in.tmp.path + "/tree.txt").c_str());
    ASSERT_EQ(names.size(), 8u) << "one record\n" << names << "the results memory:\n"
                                << sim_file_read(in.tmp.path + "/tree.txt");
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
        ASSERT_NO_FATAL_FAILURE(monitoring_dead_circuit(in, ctl, "EARTH 3P"));
        ASSERT_EQ(ctl.ask(std::string("set earth.re ") + c.re), "ok");
        const char *text = c.text;
        bool fail = c.fail;
        EXPECT_TRUE(in.key_then(ctl, "test", [&](const png_image &p) {
            return shows(p, "ArialDigit32", text) &&
                   (fail ? red_in(p, 270, 30, 32, 32) : green_in(p, 270, 30, 32, 32));
        })) << c.re << "\n" << in.sim.said;
        EXPECT_TRUE(in.key_then(ctl, "ok", main_screen)) << "back on the earth screen\n" << in.sim.said;
    }
}

// The limit page's six characters at 80,104: each digit black, the one under the caret white
// on black (caret -1: either).
bool limit_text(const png_image &p, const std::string &text, int caret) {
    if (!p.error.empty())
        return false;
    for (int i = 0; i < (int)text.size(); i++) {
        std::string c(1, text[i]);
        int x = 80 + 8 * i;
        bool black = korvex::gui_probe_text(p, "LiberationMono_8_16", c.c_str(), x, 104, BLACK);
        bool white = korvex::gui_probe_text(p, "LiberationMono_8_16", c.c_str(), x, 104, WHITE);
        if (caret < 0 ? !black && !white : i == caret ? !white : !black)
            return false;
    }
    return true;
}

// Whether the page below the status bar differs between two screenshots.
bool page_changed(const png_image &a, const png_image &b) {
    if (!a.error.empty() || !b.error.empty() || a.width != b.width || a.height != b.height)
        return false;
    for (int y = 40; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            if (a.pixel(x, y) != b.pixel(x, y))
                return true;
    return false;
}

TEST(cont_sim, an_earth_limit_of_100_ohm_set_by_keys_passes_100_0_and_fails_100_1) {
    instrument in;
    ASSERT_NO_FATAL_FAILURE(in.start());
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("set circuit.dead 1"), "ok");
    ASSERT_EQ(ctl.ask("set term.n 1"), "ok");
    ASSERT_EQ(ctl.ask("switch 4"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "Terminal", "EARTH 3P", WHITE) && main_screen(p);
    })) << "the earth screen\n" << in.sim.said;
    // Soft key 3 opens the limit page on the default 50 ohm, the alarm on.
    ASSERT_EQ(ctl.ask("key soft3 press"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return limit_text(p, "0050.0", -1); }))
        << "the limit page\n" << in.sim.said;
    // Right to the unit list: the focus marker moves.
    png_image before = in.shot(ctl);
    ASSERT_EQ(ctl.ask("key right press"), "ok");
    ASSERT_TRUE(in.until(ctl, [&](const png_image &p) { return page_changed(before, p); }))
        << "the focus on the unit list\n" << in.sim.said;
    // Into the edit field, to the hundreds, one up; to the tens, five down: 0100.0. Each key
    // waits for the screen it makes before the next.
    struct { const char *key, *text; int caret; } steps[] = {
        {"right", "0050.0", 0}, {"right", "0050.0", 1}, {"up", "0150.0", 1},
        {"right", "0150.0", 2}, {"down", "0140.0", 2},  {"down", "0130.0", 2},
        {"down", "0120.0", 2},  {"down", "0110.0", 2},  {"down", "0100.0", 2},
    };
    for (auto &st : steps) {
        ASSERT_EQ(ctl.ask(std::string("key ") + st.key + " press"), "ok");
        ASSERT_TRUE(in.until(ctl, [&](const png_image &p) {
            return limit_text(p, st.text, st.caret);
        })) << st.key << " to " << st.text << " with the caret at " << st.caret << "\n"
            << in.sim.said;
    }
    ASSERT_TRUE(in.key_then(ctl, "ok", main_screen)) << "the limit stored\n" << in.sim.said;
    struct { const char *re, *text; bool fail; } cases[] = {
        {"100.0", " 100.0", false}, {"100.1", " 100.1", true}};
    for (auto &c : cases) {
        ASSERT_NO_FATAL_FAILURE(monitoring_dead_circuit(in, ctl, "EARTH 3P"));
        ASSERT_EQ(ctl.ask(std::string("set earth.re ") + c.re), "ok");
        const char *text = c.text;
        bool fail = c.fail;
        EXPECT_TRUE(in.key_then(ctl, "test", [&](const png_image &p) {
            return shows(p, "ArialDigit32", text) &&
                   (fail ? red_in(p, 270, 30, 32, 32) : green_in(p, 270, 30, 32, 32));
        })) << c.re << "\n" << in.sim.said;
        EXPECT_TRUE(in.key_then(ctl, "ok", main_screen)) << "back on the earth screen\n" << in.sim.said;
    }
}

}  // namespace
