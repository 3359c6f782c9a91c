// The data image korvex-data.ufs as the build made it, read with the firmware's own ufs layer
// (as mkufs reads volumes) and its pictures with a BMP reader of the test's own: every file the
// message pages, error pages, help pages, status bar and charging screen name is in each of the
// six language folders; every picture is a BMP the graphics layer takes (gui_read_bmp_info: a
// width that is a multiple of 8, at most 320 x 240) and fits the box it is drawn in, text at
// one bit a pixel; every line of "fct_msg.rc" keeps to 14 characters from ' ' to 'z'; and the
// texts are those of their languages, read off the pictures with the text probe.
#include <gtest/gtest.h>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "gui_probe.h"
#include "ufs_host.h"

namespace korvex {
namespace {

const char *const FOLDERS[] = {"l1", "l2", "l3", "l4", "l5", "usr"};

// The message pictures of the message codes: r/ for 1 to 10, p/ for 41 to 76, m/ for 101 to
// 129 and the information codes 201 to 210.
const char *const MESSAGES[] = {
    "r/Ebx", "r/E60", "r/E46", "r/E62", "r/E13", "r/Esd", "r/E88", "r/E89", "r/E92", "r/Eix",
    "p/E30", "p/E29", "p/E28", "p/E17", "p/E18", "p/E20", "p/E21", "p/E08", "p/E09", "p/E10",
    "p/E51", "p/E52", "p/E02", "p/E04", "p/E05", "p/E03", "p/E07", "p/E11", "p/E12", "p/E14",
    "p/E15", "p/E16", "p/E47", "p/E48", "p/E50", "p/E33", "p/E39", "p/E76", "p/E75", "p/E77",
    "p/E79", "p/E80", "p/E23", "p/E27", "p/E24", "p/E06",
    "m/E19", "m/E22", "m/E81", "m/E53", "m/E54", "m/E55", "m/E56", "m/E59", "m/E58", "m/E26",
    "m/E43", "m/E42", "m/E49", "m/E40", "m/E41", "m/ENULL", "m/E31", "m/E32", "m/E34",
    "m/E44", "m/E45", "m/E25", "m/E64", "m/E84", "m/E85", "m/E87", "m/E90",
    "m/E78", "m/E63", "m/E38", "m/E65", "m/E66", "m/E69", "m/E68", "m/E73", "m/E70", "m/E91"};

const char *const ERROR_FOLDERS[] = {"c", "M", "e", "l", "d", "v"};

// The help pages: the first name of a set and its page count ("loop_prm.bmp",
// "loop_prm2.bmp" ...).
const struct {
    const char *stem;
    int pages;
} HELP_SETS[] = {{"cont_prm", 1},  {"hlprdelta", 2}, {"mohm_prm", 1},  {"earth_prm", 1},
                 {"rearthprm", 5}, {"loop_prm", 5},  {"line_prm", 6},  {"rcddt_prm", 6},
                 {"clamp_prm", 1}, {"phrot_prm", 1}, {"pwr_prm", 2},   {"fft_prm", 2},
                 {"setup_mnu", 5}, {"memory_h", 5},  {"dv_prm", 6}};

// What a picture must be: the box it is drawn in (at most that wide and high, or exactly so)
// and the most bits a pixel it may use.
struct box {
    int width, height;
    bool exact;
    int max_bpp;
};
// Pictures drawn centred in a box must be strictly smaller than it: the message box is 272 x 192
// at x 48, y 24 of the screen, the charging screen's cell is centred on the whole screen.
constexpr box MESSAGE_BOX = {264, 184, false, 1};
constexpr box HELP_PAGE = {320, 240, true, 1};
constexpr box WHOLE_SCREEN = {312, 232, false, 1};
constexpr box ARROW_BOX = {320 - 84, 240 - 72, false, 4};  // drawn at 84, 72 in colour
// The insulation screens' press-TEST icon at 73, 183: left of the voltage-present icon at 225,
// above the status bar at 219.
constexpr box PRESS_TEST_ICON = {225 - 73, 219 - 183, false, 1};

// Every file these folders must hold, with the box of each picture (no box: a text file).
std::map<std::string, const box *> expected_files() {
    std::map<std::string, const box *> want;
    for (const char *folder : FOLDERS) {
        std::string f = std::string("/share/locale/") + folder + "/";
        for (const char *m : MESSAGES)
            want[f + m + ".bmp"] = &MESSAGE_BOX;
        for (const char *e : ERROR_FOLDERS) {
            char name[32];
            for (int bit = 0; bit < 32; bit++)
                for (const char *kind : {"error", "warn"})
                    for (const char *ext : {"bmp", "bmh"}) {
                        snprintf(name, sizeof name, "%s/%s/%02d.%s", e, kind, bit, ext);
                        want[f + name] = &MESSAGE_BOX;
                    }
            for (const char *ext : {"bmp", "bmh"})
                want[f + e + "/msg/31." + ext] = &MESSAGE_BOX;
        }
        for (auto &h : HELP_SETS)
            for (int page = 1; page <= h.pages; page++)
                want[f + h.stem + (page > 1 ? std::to_string(page) : "") + ".bmp"] = &HELP_PAGE;
        want[f + "fct_msg.rc"] = nullptr;
        want[f + "shutdwn.bmp"] = &MESSAGE_BOX;
        want[f + "M/press_tst.bmp"] = &PRESS_TEST_ICON;
        for (const char *cell : {"cell_on.bmp", "cellend.bmp", "cell_hs.bmp"})
            want[f + cell] = &WHOLE_SCREEN;
    }
    for (int i = 1; i <= 6; i++)
        want["/share/locale/arrow" + std::to_string(i) + ".bmp"] = &ARROW_BOX;
    want["/share/locale/fnotfound.bmp"] = &MESSAGE_BOX;
    want["/share/locale/iefnfound.bmp"] = &MESSAGE_BOX;
    return want;
}

// The volume, mounted once for the whole suite.
struct image {
    ufs_host::volume_file vf;
    ufs_volume vol{};
    std::map<std::string, ufs_host::node> nodes;
    std::string error;
    bool ok = false;

    image() {
        if (!ufs_host::open_file(&vf, KORVEX_DATA_IMAGE, false, &error))
            return;
        if (ufs_mount(&vol, &vf.dev, 0) < 0) {
            error = "not a ufs volume";
            return;
        }
        std::vector<ufs_host::node> list;
        if (!ufs_host::list_volume(&vol, &list, &error))
            return;
        for (auto &n : list)
            nodes[n.path] = n;
        ok = true;
    }
    std::string read(const std::string &path) {
        std::string data, err;
        EXPECT_TRUE(ufs_host::read_node(&vol, path, &data, &err)) << err;
        return data;
    }
};

image &data_image() {
    static image img;
    return img;
}

uint32_t le(const std::string &b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = v << 8 | (uint8_t)b[at + i];
    return v;
}

// A BMP as the graphics layer reads it: its header, then its pixels as red, green and blue
// bytes row by row from the top. Empty rgb and the reason in why when it is not one.
struct bmp {
    int32_t width = 0, height = 0;
    int bpp = 0;
    std::vector<uint8_t> rgb;
    std::string why;
};

bmp bmp_decode(const std::string &b) {
    bmp p;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        p.why = "no BMP header";
        return p;
    }
    uint32_t offset = le(b, 10, 4), info = le(b, 14, 4);
    p.width = (int32_t)le(b, 18, 4);
    int32_t h = (int32_t)le(b, 22, 4);
    p.bpp = (int)le(b, 28, 2);
    uint32_t compression = le(b, 30, 4), colours = le(b, 46, 4);
    bool top_down = h < 0;
    p.height = top_down ? -h : h;
    if (info != 40 || le(b, 26, 2) != 1 || compression != 0 ||
        (p.bpp != 1 && p.bpp != 4 && p.bpp != 8)) {
        p.why = "not an uncompressed 1, 4 or 8-bit BMP";
        return p;
    }
    if (colours == 0)
        colours = 1u << p.bpp;
    size_t row = ((size_t)p.width * p.bpp + 31) / 32 * 4;
    if (p.width <= 0 || p.height <= 0 || colours > (1u << p.bpp) ||
        54 + colours * 4 > offset || offset + row * p.height > b.size()) {
        p.why = "sizes outside the file";
        return p;
    }
    for (int y = 0; y < p.height; y++) {
        size_t line = offset + row * (top_down ? y : p.height - 1 - y);
        for (int x = 0; x < p.width; x++) {
            uint8_t byte = (uint8_t)b[line + (size_t)x * p.bpp / 8];
            unsigned v = byte >> (8 - p.bpp - x * p.bpp % 8) & ((1u << p.bpp) - 1);
            if (v >= colours) {
                p.why = "a pixel outside the palette";
                p.rgb.clear();
                return p;
            }
            size_t c = 54 + v * 4;
            p.rgb.push_back((uint8_t)b[c + 2]);
            p.rgb.push_back((uint8_t)b[c + 1]);
            p.rgb.push_back((uint8_t)b[c]);
        }
    }
    return p;
}

// Expects the picture at path to show each of texts in black, as the text probe reads it; a
// failure names what (the message code or the folder) and the text.
void expect_picture_shows(image &img, const std::string &path,
                          std::initializer_list<const char *> texts, const std::string &what) {
    bmp p = bmp_decode(img.read(path));
    ASSERT_FALSE(p.rgb.empty()) << what << ": " << path << ": " << p.why;
    gui_probe_picture shot{p.rgb.data(), p.width, p.height};
    int x, y;
    for (const char *text : texts)
        EXPECT_TRUE(gui_probe_find(shot, "Arial", text, 0x000000, &x, &y))
            << what << ": " << path << " does not show \"" << text << "\"";
}

// A message of the English folder: its code, its picture, and two texts the picture shows
// (its number or title, and its first words).
struct message_texts {
    int code;
    const char *picture, *number, *words;
};

void expect_messages_show(image &img, std::initializer_list<message_texts> cases) {
    for (auto &c : cases)
        expect_picture_shows(img, std::string("/share/locale/l2/") + c.picture + ".bmp",
                             {c.words, c.number}, std::to_string(c.code));
}

TEST(locale_image_test, every_file_the_screens_name_is_in_each_of_the_six_folders) {
    image &img = data_image();
    ASSERT_TRUE(img.ok) << KORVEX_DATA_IMAGE << ": " << img.error;
    int missing = 0;
    for (auto &[path, b] : expected_files()) {
        auto n = img.nodes.find(path);
        bool there = n != img.nodes.end() && n->second.kind == UFS_KIND_FILE && n->second.size > 0;
        if (!there && ++missing <= 20)
            ADD_FAILURE() << path << " is missing";
    }
    EXPECT_EQ(missing, 0);
}

TEST(locale_image_test, every_picture_is_a_bmp_the_graphics_layer_takes_and_fits_its_box) {
    image &img = data_image();
    ASSERT_TRUE(img.ok) << img.error;
    auto want = expected_files();
    int pictures = 0;
    for (auto &[path, n] : img.nodes) {
        bool picture = path.size() > 4 && (path.compare(path.size() - 4, 4, ".bmp") == 0 ||
                                           path.compare(path.size() - 4, 4, ".bmh") == 0);
        if (!picture)
            continue;
        pictures++;
        bmp p = bmp_decode(img.read(path));
        ASSERT_FALSE(p.rgb.empty()) << path << ": " << p.why;
        // gui_read_bmp_info's rules
        EXPECT_EQ(p.width % 8, 0) << path;
        EXPECT_LE(p.width, 320) << path;
        EXPECT_LE(p.height, 240) << path;
        auto w = want.find(path);
        if (w == want.end() || !w->second)
            continue;  // a picture no screen names here: the graphics layer's rules only
        const box &b = *w->second;
        if (b.exact) {
            EXPECT_EQ(p.width, b.width) << path;
            EXPECT_EQ(p.height, b.height) << path;
        } else {
            EXPECT_LE(p.width, b.width) << path;
            EXPECT_LE(p.height, b.height) << path;
        }
        EXPECT_LE(p.bpp, b.max_bpp) << path;
    }
    EXPECT_GE(pictures, (int)want.size() - 6);
}

TEST(locale_image_test, every_title_line_keeps_to_14_characters_from_blank_to_z) {
    image &img = data_image();
    ASSERT_TRUE(img.ok) << img.error;
    for (const char *folder : FOLDERS) {
        std::string path = std::string("/share/locale/") + folder + "/fct_msg.rc";
        std::string text = img.read(path);
        int lines = 0;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find_first_of("\r\n", at);
            ASSERT_NE(end, std::string::npos) << path << ": the last line has no end";
            std::string line = text.substr(at, end - at);
            EXPECT_LE(line.size(), 14u) << path << ": \"" << line << "\"";
            for (char c : line)
                EXPECT_TRUE(c >= ' ' && c <= 'z') << path << ": \"" << line << "\"";
            EXPECT_FALSE(line.empty()) << path << ": an empty title keeps the default";
            lines++;
            at = text.find_first_not_of("\r\n", end);
            if (at == std::string::npos)
                break;
        }
        EXPECT_EQ(lines, 18) << path;
    }
}

// The folders in the setup's order of languages: German, English, Spanish, French, Italian,
// then the user's folder with the English set.
TEST(locale_image_test, the_folders_hold_the_setups_languages_in_its_order) {
    image &img = data_image();
    ASSERT_TRUE(img.ok) << img.error;
    struct {
        const char *folder, *first_title, *low_battery;
    } cases[] = {
        {"l1", "   DURCHGANG  ", "Batterie schwach."},
        {"l2", "  CONTINUITY  ", "Battery low."},
        {"l3", "  CONTINUIDAD ", "Bater\xED" "a baja."},
        {"l4", "  CONTINUITE  ", "Batterie faible."},
        {"l5", "  CONTINUITA  ", "Batteria scarica."},
        {"usr", "  CONTINUITY  ", "Battery low."},
    };
    for (auto &c : cases) {
        std::string f = std::string("/share/locale/") + c.folder + "/";
        std::string rc = img.read(f + "fct_msg.rc");
        EXPECT_EQ(rc.substr(0, rc.find('\r')), c.first_title) << c.folder;
        expect_picture_shows(img, f + "r/E62.bmp", {c.low_battery, "62"}, c.folder);
    }
}

// The messages the impedance measurements raise say what went wrong: the pre-test refusals, the
// loop screen's own refusals, the co-processor's error words and the reading below zero, each
// under its displayed number (English folder; every language holds the same keys).
TEST(locale_image_test, the_impedance_messages_say_what_refused_the_test) {
    image &img = data_image();
    ASSERT_TRUE(img.ok) << img.error;
    expect_messages_show(img, {
        {3, "r/E46", "1046", "The instrument is too hot"},
        {10, "r/Eix", "10", "The measurement gave no valid"},
        {41, "p/E30", "1030", "Network frequency too low"},
        {42, "p/E29", "1029", "Network frequency out of range"},
        {53, "p/E02", "1002", "The line conductor (L)"},
        {54, "p/E04", "1004", "The neutral conductor (N)"},
        {56, "p/E03", "1003", "Connection fault at the"},
        {58, "p/E11", "1011", "Supply voltage too low"},
        {59, "p/E12", "1012", "Supply voltage too high"},
        {62, "p/E16", "16", "Touch voltage on the earth rod"},
        {63, "p/E47", "1047", "A current clamp is connected"},
        {67, "p/E39", "1039", "Earth rod resistance too"},
        {69, "p/E75", "1075", "The fault voltage UFk is"},
        {111, "m/E43", "1043", "Loop impedance at the low"},
        {112, "m/E42", "1042", "Loop impedance: no valid"},
        {113, "m/E49", "1049", "Selective earth resistance"},
        {122, "m/E44", "1044", "Impedance at high current"},
        {123, "m/E45", "1045", "Earth resistance at the low"},
        {128, "m/E87", "1087", "The test at high current"},
        {129, "m/E90", "1090", "The measurement gave no valid"},
        {202, "m/E63", "63", "The result is below zero"},
    });
}

// The loop position's lead compensation and clamp refusals (English folder).
TEST(locale_image_test, the_lead_and_clamp_messages_say_what_to_do) {
    image &img = data_image();
    ASSERT_TRUE(img.ok) << img.error;
    expect_messages_show(img, {
        {44, "p/E17", "1017", "Voltage between L and PE"},
        {45, "p/E18", "1018", "Voltage between N and PE"},
        {64, "p/E48", "1048", "With a current clamp the earth"},
    });
}

// The messages that had only their number say what they mean (English folder): the voltage
// refusals of the insulation and continuity tests, the card, the RCD's information, and the
// results memory's confirmations and reports, a confirmation saying what OK does.
TEST(locale_image_test, the_memory_card_and_voltage_messages_say_what_they_mean) {
    image &img = data_image();
    ASSERT_TRUE(img.ok) << img.error;
    expect_messages_show(img, {
        {6, "r/Esd", "Error 6", "The memory card is missing or"},
        {46, "p/E20", "Error 1020", "Voltage on the terminals: the"},
        {47, "p/E21", "Error 1021", "This test runs between L and PE:"},
        {203, "m/E38", "Information 38", "Trip time below the lower limit:"},
        {204, "m/E65", "Information 204", "The folder cannot be created: a"},
        {205, "m/E66", "Information 205", "Delete the selected folder or"},
        {206, "m/E69", "Information 206", "The results memory is full."},
        {207, "m/E68", "Information 207", "The record is stored on the"},
        {208, "m/E73", "Information 208", "Erase every record of the"},
        {209, "m/E70", "Information 209", "Records are stored in object"},
        {210, "m/E91", "Information 210", "No free name for this label in"},
    });
}

TEST(locale_image_test, the_users_folder_starts_as_the_english_set) {
    image &img = data_image();
    ASSERT_TRUE(img.ok) << img.error;
    const std::string en = "/share/locale/l2/", usr = "/share/locale/usr/";
    int compared = 0;
    for (auto &[path, n] : img.nodes) {
        if (path.compare(0, en.size(), en) != 0 || n.kind != UFS_KIND_FILE)
            continue;
        std::string twin = usr + path.substr(en.size());
        ASSERT_TRUE(img.nodes.count(twin)) << twin;
        EXPECT_EQ(img.read(twin), img.read(path)) << twin;
        compared++;
    }
    int in_usr = 0;
    for (auto &[path, n] : img.nodes)
        in_usr += path.compare(0, usr.size(), usr) == 0 && n.kind == UFS_KIND_FILE;
    EXPECT_EQ(in_usr, compared);
    EXPECT_GT(compared, 900);
}

// The setup position's files: the information and summary labels of every folder, as the pages
// read them (lines of at most 14 and 22 characters), and the language names in the order of
// the setup's languages 1 to 5, each in its own language.
TEST(locale_image_test, the_setup_pages_find_their_labels_and_the_language_names) {
    image &img = data_image();
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.read("/share/locale/lang_view.rc"),
              "Deutsch\r\nEnglish\r\nEspanol\r\nFrancais\r\nItaliano\r\n");
    struct {
        const char *file;
        size_t width, lines;
    } files[] = {{"setupv1.rc", 14, 7}, {"setupv2.rc", 22, 9}};
    for (const char *folder : FOLDERS)
        for (auto &f : files) {
            std::string path = std::string("/share/locale/") + folder + "/" + f.file;
            std::string text = img.read(path);
            size_t lines = 0;
            for (size_t at = 0; at < text.size(); lines++) {
                size_t end = text.find("\r\n", at);
                ASSERT_NE(end, std::string::npos) << path << ": the last line has no end";
                std::string line = text.substr(at, end - at);
                EXPECT_FALSE(line.empty()) << path;
                EXPECT_LE(line.size(), f.width) << path << ": \"" << line << "\"";
                for (char c : line)
                    EXPECT_TRUE(c >= ' ' && c <= 'z') << path << ": \"" << line << "\"";
                at = end + 2;
            }
            EXPECT_EQ(lines, f.lines) << path;
        }
    EXPECT_EQ(img.read("/share/locale/l2/setupv1.rc").substr(0, 16), "Soft release :\r\n");
}

}  // namespace
}  // namespace korvex
