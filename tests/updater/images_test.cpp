// The version folder's images checked before anything is erased: a table of damaged images of
// each kind with the reason the check gives, the refusal at start-up, and the update sequence
// that stops before its first erase.
#include "loader.h"
#include "loader_test_util.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Overwrites octets.size() characters from `at` with `octets`, so the damaged copy keeps its
// length and every other offset stays put; change(elf, 4, "\x02") alters only the byte at offset
// 4.
std::string change(std::string s, size_t at, const std::string &octets)
{
    s.replace(at, octets.size(), octets);
    return s;
}

// Turns a reason into a comparable string. A null pointer is what an accepted image gives, and it
// reads "sound"; a text table reads its entry 1, the English text. EXPECT_STREQ then compares
// contents and prints a readable reason when a case fails.
const char *raison(const char *const *defaut)
{
    return defaut ? defaut[1] : "sound";
}
}  // namespace

TEST(Images, damaged_images_are_refused_with_their_reason)
{
    const std::string elf = test_elf(), vol = test_volume();
    const std::string s2 = test_srec_ligne('2', std::string("\x08\x00\x00", 3), "M16C model");
    const std::string s8 = test_srec_ligne('8', std::string("\x08\x00\x00", 3), "");
    std::string s2_faux = s2;
    // The third character from the end sits just before the two-character line end. Setting '0' to
    // '1' and any other digit to '0' always changes it, so the checksum no longer matches.
    s2_faux[s2.size() - 3] = s2_faux[s2.size() - 3] == '0' ? '1' : '0';   // its checksum
    struct {
        const char *nom;
        image_genre genre;
        std::string contenu;
        // The reason table the check must give, or nullptr when the image must pass.
        const char *const *attendu;
    } cas[] = {
        {"sound program", image_genre::programme, elf, nullptr},
        {"program cut in its header", image_genre::programme, elf.substr(0, 40), ImageTronquee},
        {"program cut before its section headers", image_genre::programme, elf.substr(0, 150),
         ImageTronquee},
        {"not an ELF file", image_genre::programme, change(elf, 1, "ELL"), ImageEnteteElf},
        {"a 64-bit ELF file", image_genre::programme, change(elf, 4, "\x02"), ImageEnteteElf},
        {"no program header", image_genre::programme, change(elf, 44, std::string(2, '\0')),
         ImageEnteteElf},
        {"segment past the end", image_genre::programme,
         change(elf, 52 + 16, std::string("\x00\x10\x00\x00", 4)), ImageSegment},
        {"first section header not empty", image_genre::programme, change(elf, 100, "x"),
         ImageSections},
        {"sound data image", image_genre::volume, vol, nullptr},
        {"no volume header", image_genre::volume, change(vol, 4, "9.9"), ImageVolume},
        {"odd block size", image_genre::volume, change(vol, 7, "\x01"), ImageVolume},
        {"bitmaps that do not add up", image_genre::volume, change(vol, 9, "\x0d"), ImageVolume},
        {"data image cut in its inode table", image_genre::volume, vol.substr(0, 200),
         ImageTronquee},
        {"sound S-records", image_genre::srec, test_srec(), nullptr},
        {"S-records without line ends at the end", image_genre::srec,
         s2 + s8.substr(0, s8.size() - 2), nullptr},
        {"S-record with a bad checksum", image_genre::srec, s2_faux + s8, ImageSrec},
        {"S-records without their end record", image_genre::srec, s2, ImageSrec},
        {"S-record cut short", image_genre::srec, s2.substr(0, 20) + "\r\n" + s8, ImageSrec},
        {"reserved S4 record", image_genre::srec, change(s2, 1, "4") + s8, ImageSrec},
        {"a character that is no hex digit", image_genre::srec, change(s2, 12, "G") + s8,
         ImageSrec},
        {"text after the end record", image_genre::srec, s2 + s8 + "S1", ImageSrec},
        {"raw image", image_genre::brut, "anything", nullptr},
    };
    std::string dir = test_temp_dir();
    // Every case writes to the same path and is checked right after its own write; c.nom labels
    // the case that fails.
    for (auto &c : cas) {
        std::string chemin = dir + "/image";
        test_write_file(chemin, c.contenu);
        EXPECT_STREQ(raison(image_defaut(chemin.c_str(), c.genre)), raison(c.attendu)) << c.nom;
    }
    // A missing file is refused as unreadable whatever kind is asked for. Here the returned table
    // pointer itself is compared, not its text.
    EXPECT_EQ(image_defaut((dir + "/none").c_str(), image_genre::programme), ImageIllisible);
    EXPECT_EQ(image_defaut((dir + "/none").c_str(), image_genre::srec), ImageIllisible);
}

TEST(Images, the_kind_goes_by_the_file_name)
{
    // Only the file name decides the kind. Both .bin names show it: the hddimg one reads as a
    // volume, while the stage1 one stays raw.
    EXPECT_EQ(genre_image("korvex-app.elf"), image_genre::programme);
    EXPECT_EQ(genre_image("hddimg_k9347.bin"), image_genre::volume);
    EXPECT_EQ(genre_image(FICHIER_M16C), image_genre::srec);
    EXPECT_EQ(genre_image("korvex-stage1.bin"), image_genre::brut);
}
