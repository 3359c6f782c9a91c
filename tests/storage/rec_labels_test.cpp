// The label lists and folder names read from the language folder's ".rc" files: lines cut to
// a label's 14 characters, a character outside ' ' to 'z' ending the list, at most 15 usable
// labels, the built-in lists without a file, and words cut to a folder name's 20 characters.
#include <cstring>
#include <string>
#include "fs/vfs.h"
#include "setup_test_util.h"
#include "storage/records/rec_labels.h"
#include "storage/screens/mem_screens.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using rec_labels_test = setup_fixture;

// A small volume on /mnt (the RAM root keeps only short names) holding language folder 2.
void language_folder() {
    ASSERT_GE(sd_stack(), 0);
    mkfs_params p = {64, 1000, 512, 1u << 20};
    ASSERT_EQ(mkfs(FS_UFSX, "/dev/hd/sd0", &p), 0);
    mkdir("/mnt", 0);
    ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mnt"), 0);
    for (const char *d : {"/mnt/share", "/mnt/share/locale", "/mnt/share/locale/l2"})
        ASSERT_EQ(mkdir(d, 0), 0);
}

}  // namespace

TEST_F(rec_labels_test, label_files_are_cut_to_fourteen_characters_and_end_at_a_foreign_character) {
    setup_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(language_folder());
        rec_load_labels(3, 2);  // no file: the built-in insulation labels
        EXPECT_EQ(rec_label_count, 13);
        EXPECT_STREQ(rec_label_text_of(18, 3), "INSULAT. L-PE ") << "index 2 of the list";
        EXPECT_STREQ(rec_label_text_of(1, 3), "INSULAT. LN-PE") << "label 1: slot 0";

        std::string lines = std::string(300, 'A') + "\r\nsecond\r\n\r\nthird{fourth\r\nfifth\r\n";
        put_file("/mnt/share/locale/l2/imohm.rc", lines);
        rec_load_labels(3, 2);
        EXPECT_EQ(rec_label_count, 3) << "the list ends at '{'";
        EXPECT_STREQ(rec_labels[0], "AAAAAAAAAAAAAA") << "a long line keeps 14 characters";
        EXPECT_STREQ(rec_labels[1], "second");
        EXPECT_STREQ(rec_labels[2], "third");
        EXPECT_STREQ(rec_labels[3], "");

        std::string twenty;
        for (int i = 0; i < 20; i++)
            twenty += "L" + std::to_string(i) + "\n";
        put_file("/mnt/share/locale/l2/imohm.rc", twenty);
        rec_load_labels(3, 2);
        EXPECT_EQ(rec_label_count, 15) << "15 usable labels";
        EXPECT_STREQ(rec_labels[15], "L15") << "a sixteenth line is read, never shown";
        EXPECT_STREQ(rec_label_text_of(16 + 15, 3), rec_labels[0]) << "past the usable ones";

        rec_load_labels(20, 2);  // power, second option: no file, the built-in list
        EXPECT_STREQ(rec_label_text_of(1, 20), rec_labels[0]);
    });
}

TEST_F(rec_labels_test, folder_name_files_give_four_words_cut_to_twenty_characters) {
    setup_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(language_folder());
        char table[MEM_LEVEL_NAMES][MEM_NAME_MAX] = {"Root", "Site", "Room", "Object", ""};
        EXPECT_EQ(mem_load_level_names(2, table), -1) << "no file: the table stays";
        EXPECT_EQ(std::string(table[1], 4), "Site");
        put_file("/mnt/share/locale/l2/dflt_tree.rc",
                 "R  ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\nRaum\r\n");
        EXPECT_EQ(mem_load_level_names(2, table), 0);
        EXPECT_EQ(std::string(table[1], MEM_NAME_MAX), "ABCDEFGHIJKLMNOPQRST");
        EXPECT_STREQ(table[2], "Raum");
        EXPECT_STREQ(table[3], "Object") << "a missing word keeps its name";
        EXPECT_STREQ(table[4], "") << "the table still ends";
        EXPECT_EQ(mem_load_level_names(0, table), 0) << "language 0: nothing";
    });
}

}  // namespace korvex
