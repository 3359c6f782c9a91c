// The information (63) and setup summary (64) pages from fixture files: the releases of the
// build identifiers and of the co-processor's identity, the R8C's version word and the board
// identifier, the labels of "setupv1.rc" and "setupv2.rc" and the language names of
// "lang_view.rc", with the built-in texts where files are missing, short or unreadable.
#include <cstring>
#include <string>
#include "board.h"
#include "storage/screens/setup_info_screens.h"
#include "storage/setup/setup_screens.h"
#include "setup_screens_util.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using setup_info_test = setup_screens_fixture;

// Looks the id up in the widget list that gui_state holds and returns that widget's text. Any
// widget that is not a label is read as an edit field, so this helper only suits pages built from
// those two kinds.
std::string text_of(int32_t id) {
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    int index = gui_widget_index(id);
    // A negative index means the list has no widget with that id. "(none)" matches none of the
    // expected texts, so a missing widget fails its check without the list being read out of
    // range.
    if (!list || index < 0)
        return "(none)";
    const gui_widget *w = list[index];
    if (w->type == gui_widget_type::label)
        return gui_widget_as<gui_label>(w)->text;
    return gui_widget_as<gui_edit_field>(w)->text;
}

// The folders of the fixture files on the RAM root.
void make_folders() {
    // Each parent comes before its children, so its folder exists when a child is made. The mkdir
    // results are not checked.
    for (const char *d : {"/usr", "/usr/etc", "/mnt", "/mnt/etc", "/mnt/share",
                          "/mnt/share/locale", "/mnt/share/locale/l2", "/mnt/share/locale/l4",
                          "/var"})
        mkdir(d, 0);
}

}  // namespace

// Page 63 is checked twice. The first pass has the build, identity and serial files in place. The
// second spoils the build text, adds the data-image build file, and removes the identity and
// serial files, which brings out the fallback texts.
TEST_F(setup_info_test, the_information_page_shows_releases_hardware_formats_buzzer_and_serial) {
    gui_run(*this, [] {
        // If ss_start fails fatally, the lambda ends here, because ASSERT only returns from the
        // function it is in.
        ASSERT_NO_FATAL_FAILURE(ss_start(false));
        make_folders();
        // After the leading Ma, the fields v0 r0 b17 come out as 0.00.17 on label 101, with the
        // middle number padded to two digits.
        ms_file_put("/usr/etc/.build", "Ma6116v0r0b17_20090205\n");
        // The identity file has a four-byte header before its text. The v3 r4 b5 of that text
        // shows as (M): 3.04.5, read the same way as a build text.
        ms_file_put("/var/.idm16c", std::string("\x01\x07\x00\x01", 4) + "Ma12v3r4b5_x");
        ms_file_put("/etc/.s_num", std::string("\x39\x30\x00\x00", 4));  // 12345
        // The R8C word is shown high byte first: register 1 = 0x01 and register 0 = 0x02 give (R):
        // 1.02.
        ms_state.r8c_regs[0] = 0x02;
        ms_state.r8c_regs[1] = 0x01;
        ms_state.setup_values.date_format = 1;
        // Level 2 shows " ON", and level 1 shows " Off" in the second pass; both texts keep a
        // leading space.
        ms_ctx.click_level = 2;
        gui_switch_screen(&ms_ctx, 63);
        // 0.02.0 is the text shown when a build text is missing or unusable. Here it is shown for
        // (L), and in the second pass for (A).
        EXPECT_EQ(text_of(101), "(A): 0.00.17 / (L): 0.02.0") << "no data-image build file";
        EXPECT_EQ(text_of(102), "(M): 3.04.5 / (R): 1.02");
        EXPECT_EQ(text_of(104), "DD/MM/YY");
        EXPECT_EQ(text_of(105), "1..12 AM/PM");
        EXPECT_EQ(text_of(106), " ON");
        // The serial number is padded with zeros to six digits. Without the file, the line reads
        // 000000.
        EXPECT_EQ(text_of(107), "012345");
        EXPECT_EQ(text_of(120), "Soft release :") << "built-in labels without setupv1.rc";
        EXPECT_EQ(text_of(121), "");
        EXPECT_EQ(text_of(126), "Serial number:");
        // The two characters after "(A): " come from the board straps, which this test does not
        // set, so only the text around them is checked.
        std::string hw = text_of(103);
        EXPECT_EQ(hw.substr(0, 5), "(A): ");
        EXPECT_EQ(hw.substr(7), " / (M): 07");

        // An R8C word 0x1A0F, no identity files, the key click at level 1.
        ms_state.r8c_regs[0] = 0x0F;
        ms_state.r8c_regs[1] = 0x1A;
        remove("/var/.idm16c");
        remove("/etc/.s_num");
        ms_file_put("/usr/etc/.build", "Xa6116v9r9b9_\n");
        // With this data-image build file present, (L) reads v1 r2 b3 as 1.02.3 instead of its
        // fallback.
        ms_file_put("/mnt/etc/.build", "Ma6116v1r2b3_\n");
        ms_ctx.click_level = 1;
        gui_switch_screen(&ms_ctx, 63);
        EXPECT_EQ(text_of(101), "(A): 0.02.0 / (L): 1.02.3") << "a text not beginning with Ma";
        // Without the identity file, (M) shows 0.00.0 here and 00 on the hardware line. The R8C
        // word 0x1A0F shows as 1A.0f, with the high part in upper case and the low part in lower
        // case.
        EXPECT_EQ(text_of(102), "(M): 0.00.0 / (R): 1A.0f");
        EXPECT_EQ(text_of(103).substr(7), " / (M): 00");
        EXPECT_EQ(text_of(106), " Off");
        EXPECT_EQ(text_of(107), "000000");
    });
}

TEST_F(setup_info_test, the_board_identifier_shows_its_low_five_bits) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start(false));
        for (int i = 0; i < 8; i++)  // the identification straps at 0x25
            pio_drive(PIO_A, 17 + i, (0x25 >> i) & 1 ? pio_pull::high : pio_pull::low);
        gui_switch_screen(&ms_ctx, 63);
        // Worked: 0x25 is 0b100101, its low five bits are 0b00101, and so the identifier shows as
        // 05.
        EXPECT_EQ(text_of(103), "(A): 05 / (M): 00");
    });
}

TEST_F(setup_info_test, the_labels_come_from_setupv1_rc_line_by_line) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start(false));
        make_folders();
        ms_state.setup_values.language = 9;  // any other language: the folder l2
        // The fourth line ends in a bare newline, which shows that a lone LF splits lines just as
        // CR LF does.
        ms_file_put("/mnt/share/locale/l2/setupv1.rc",
                    "Firmware releases long\r\nHardware\r\nDates\r\nClock\nBeep\r\nSixth line\r\n"
                    "Serial\r\n");
        gui_switch_screen(&ms_ctx, 63);
        // Lines one to five fill labels 120 and 122 to 125, and line seven fills 126.
        EXPECT_EQ(text_of(120), "Firmware relea") << "cut to 14 characters";
        EXPECT_EQ(text_of(122), "Hardware");
        EXPECT_EQ(text_of(123), "Dates");
        EXPECT_EQ(text_of(124), "Clock");
        EXPECT_EQ(text_of(125), "Beep");
        EXPECT_EQ(text_of(126), "Serial") << "the sixth line is read and not used";

        ms_file_put("/mnt/share/locale/l2/setupv1.rc", "One\r\nTwo\r\n");
        // Going to page 64 and back builds page 63 again, so its labels come from the rewritten
        // two-line file.
        gui_switch_screen(&ms_ctx, 64);
        gui_switch_screen(&ms_ctx, 63);
        EXPECT_EQ(text_of(120), "One");
        EXPECT_EQ(text_of(122), "Two");
        // The lines the file lacks stay empty. They do not take the built-in labels that a missing
        // file would give.
        EXPECT_EQ(text_of(123), "") << "a short file leaves the missing lines empty";
        EXPECT_EQ(text_of(126), "");
    });
}

TEST_F(setup_info_test, the_summary_shows_the_delays_and_the_language_name) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start(false));
        make_folders();
        // Delays are stored in seconds and shown in whole minutes (60 gives 1 min, 1800 gives 30
        // min), and an auto-off delay of 0 shows " --- ". Language n takes line n of lang_view.rc,
        // cut to 12 characters. With no file, or a file with fewer lines, the built-in name is
        // used: 2 gives English, 4 gives Francais, 6 gives User.
        struct {
            int32_t backlight, autooff, language;
            const char *lang_view;  // null: no file
            const char *backlight_text, *autooff_text, *name;
        } cases[] = {
            {120, 0, 2, nullptr, "2 min", " --- ", "English"},
            {60, 600, 4, "Deutsch\r\nEnglish\r\nEspanol\r\n", "1 min", "10 min", "Francais"},
            {300, 1800, 3, "Deutsch\r\nEnglish\r\nCastellano\r\n", "5 min", "30 min",
             "Castellano"},
            {600, 300, 1, "Nederlands-Vlaams\r\n", "10 min", "5 min", "Nederlands-V"},
            {600, 300, 6, "a\nb\nc\nd\ne\n", "10 min", "5 min", "User"},
        };
        for (auto &c : cases) {
            ms_state.setup_values.backlight_delay = c.backlight;
            ms_state.setup_values.autooff_delay = c.autooff;
            ms_state.setup_values.language = c.language;
            // The file is removed before every case so that one written for an earlier case cannot
            // carry over.
            remove("/mnt/share/locale/lang_view.rc");
            if (c.lang_view)
                ms_file_put("/mnt/share/locale/lang_view.rc", c.lang_view);
            gui_switch_screen(&ms_ctx, 64);
            EXPECT_EQ(text_of(101), c.backlight_text);
            EXPECT_EQ(text_of(102), c.autooff_text);
            EXPECT_EQ(text_of(109), c.name) << "language " << c.language;
            // Until setupv2.rc exists in the language folder, these are the built-in labels,
            // padded with spaces up to the colon.
            EXPECT_EQ(text_of(120), "Backlight shutoff    :");
            EXPECT_EQ(text_of(128), "Language             :");
        }
        ms_file_put("/mnt/share/locale/l4/setupv2.rc",
                    "Eclairage\r\nArret\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\nLangue\r\n");
        ms_state.setup_values.language = 4;
        gui_switch_screen(&ms_ctx, 64);
        EXPECT_EQ(text_of(120), "Eclairage");
        EXPECT_EQ(text_of(121), "Arret");
        EXPECT_EQ(text_of(128), "Langue");
    });
}

// From both pages, SOFT4 and TEST return to menu 62. OK does so only from page 64. RIGHT and LEFT
// move between the pages and do nothing at the ends (LEFT on 63, RIGHT on 64).
TEST_F(setup_info_test, the_keys_move_between_the_two_pages_and_back_to_the_menu) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start(false));
        struct {
            int32_t from;
            uint8_t key;
            int32_t to;
        } cases[] = {{63, KB_RIGHT, 64}, {64, KB_LEFT, 63}, {63, KB_SOFT4, 62}, {63, KB_TEST, 62},
                     {64, KB_SOFT4, 62}, {64, KB_OK, 62},   {64, KB_TEST, 62},  {63, KB_OK, 63},
                     {63, KB_LEFT, 63},  {64, KB_RIGHT, 64}};
        for (auto &c : cases) {
            // Each case first switches to its own page, so it does not depend on where the
            // previous case ended.
            gui_switch_screen(&ms_ctx, c.from);
            ms_key(c.key);
            EXPECT_EQ(gui_state.screen, c.to) << c.from << " key " << (int)c.key;
            if (c.to == 62) {
                EXPECT_EQ(gui_focused_index(), 1) << "the menu's first icon";
            }
        }
    });
}

}  // namespace korvex
