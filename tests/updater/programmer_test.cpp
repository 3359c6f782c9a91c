// The M16C programming module: the S-record reader against files made by srec_cat, and the
// serial commands against a scripted chip on a pseudo-terminal.
#include "loader.h"
#include "loader_test_util.h"
#include "pcrt.h"
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {
std::string donnees(size_t n, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, so failures can be repeated.
    std::mt19937 g(seed);
    std::string s(n, 0);
    for (char &c : s)
        c = (char)(g() & 0xFF);
    return s;
}

// srec_cat's Motorola output of `bin` placed at `adresse`, with its options.
std::string srec(const std::string &dir, const std::string &bin, unsigned long adresse,
                 const std::string &options)
{
    std::string in = dir + "/in.bin", out = dir + "/out.mot";
    test_write_file(in, bin);
    char off[32];
    // srec_cat takes the offset in hex, e.g. "0xC100".
    snprintf(off, sizeof off, "0x%lX", adresse);
    std::string cmd = std::string(KORVEX_SREC_CAT) + " " + in + " -binary -offset " + off + " " +
                      options + " -o " + out + " -motorola > /dev/null 2>&1";
    // On a failed command the text is empty, and each caller asserts against that.
    if (system(cmd.c_str()) != 0)
        return "";
    return test_read_file(out);
}

// The sum the reader keeps: per record with data, its count, address and data bytes.
int somme_attendue(const std::string &texte)
{
    std::istringstream in(texte);
    std::string l;
    int total = 0;
    while (std::getline(in, l)) {
        if (l.size() < 4 || l[0] != 'S')
            continue;
        // Address bytes by record type: S0, S1 and S9 have 2, S2 and S8 have 3, S3 and S7 have 4.
        // Other types such as S5 get 0 and are skipped.
        int na = strchr("019", l[1]) ? 2 : strchr("28", l[1]) ? 3 : strchr("37", l[1]) ? 4 : 0;
        int compte = std::stoi(l.substr(2, 2), nullptr, 16);
        // The count covers address, data and checksum, so compte − na − 1 is the number of data
        // bytes. S9030000FC gives 3 − 2 − 1 = 0, and S1058000AABB15 gives 2.
        if (na == 0 || compte - na - 1 <= 0)
            continue;
        for (int i = 0; i < compte; i++)   // count, address and data: all bytes but the checksum
            total += std::stoi(l.substr(2 + 2 * i, 2), nullptr, 16);
    }
    return total;
}

// Each object makes its own temporary folder and removes it when destroyed.
struct fichier_srec {
    std::string dir = test_temp_dir();
    std::string chemin = dir + "/image.mot";
    ~fichier_srec()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
};
}  // namespace

TEST(ReadHexFile, reads_s1_s2_and_s3_files_with_header_and_end_records)
{
    struct cas {
        const char *nom;
        int kind;
        unsigned long debut, adresse;
        std::string options;
    } cas_liste[] = {
        {"S1/S9 into the R8C window", 1, 0xC000, 0xC100,
         "-header HDR -execution-start-address 0xC100 -disable=data-count -address-length=2"},
        {"S2/S8 into the M16C window", 0, 0x80000, 0x81000,
         "-execution-start-address 0x81000 -disable=data-count -address-length=3"},
        {"S3/S7 into the M16C window", 0, 0x80000, 0xFF000,
         "-execution-start-address 0xFF000 -disable=data-count -address-length=4"},
    };
    for (auto &c : cas_liste) {
        fichier_srec f;
        std::string bin = donnees(700, 11);
        std::string texte = srec(f.dir, bin, c.adresse, c.options);
        ASSERT_FALSE(texte.empty()) << c.nom;
        test_write_file(f.chemin, texte);
        // The reader adds into Checksum67 rather than starting it again, so it is set to zero
        // before each file.
        Checksum67 = 0;
        EXPECT_EQ(ReadHexFile(f.chemin.c_str(), c.kind), 0) << c.nom;
        // Buffer[0] is the window's start. In the R8C case 0xC100 − 0xC000 puts the data at 0x100.
        size_t off = c.adresse - c.debut;
        EXPECT_EQ(std::string((char *)Buffer + off, bin.size()), bin) << c.nom;
        // The bytes just before and just after the data keep the blank value 0xFF.
        EXPECT_EQ(Buffer[off - 1], 0xFF) << c.nom;
        EXPECT_EQ(Buffer[off + bin.size()], 0xFF) << c.nom;
        // The header's sum counts too, though nothing of it is stored below the window.
        EXPECT_EQ(Checksum67, somme_attendue(texte)) << c.nom;
    }
}

TEST(ReadHexFile, a_bad_checksum_stops_the_reading_and_keeps_what_came_before)
{
    fichier_srec f;
    std::string bin = donnees(200, 12);
    std::string texte = srec(f.dir, bin, 0x80000, "-disable=data-count -address-length=3");
    // The third line is the second data record: spoil its checksum.
    size_t l1 = texte.find('\n'), l2 = texte.find('\n', l1 + 1), l3 = texte.find('\n', l2 + 1);
    // The last hex digit of the line, before "\r\n" or "\n", is the record's checksum.
    size_t fin = texte[l3 - 1] == '\r' ? l3 - 2 : l3 - 1;
    texte[fin] = texte[fin] == '0' ? '1' : '0';
    test_write_file(f.chemin, texte);
    EXPECT_EQ(ReadHexFile(f.chemin.c_str(), 0), -5);
    // At 0x80000, the start of the M16C window, the first record's 32 bytes are at Buffer[0].
    EXPECT_EQ(std::string((char *)Buffer, 32), bin.substr(0, 32));   // the first record
    // Reading stops at the spoiled record, so the record after it is never stored.
    EXPECT_EQ(Buffer[32 + 32], 0xFF);                                 // nothing after it
}

TEST(ReadHexFile, results_of_unusual_files)
{
    struct cas {
        const char *nom;
        std::string texte;
        int kind, attendu;
    } cas_liste[] = {
        {"record count S5 ends the useful reading", "S1058000AABB15\nS5030001FB\nS9030000FC\n",
         1, -5},
        {"no termination record", "S1058000AABB15\n", 1, -5},
        {"not a record", "X1058000AABB15\n", 1, -2},
        {"line ends anywhere", "S10580\r\n00AABB15\nS9030000FC", 1, 0},
        {"bad hex digit", "S1058000AAZB15\nS9030000FC\n", 1, -5},
        {"unknown kind", "S9030000FC\n", 2, -3},
    };
    for (auto &c : cas_liste) {
        fichier_srec f;
        test_write_file(f.chemin, c.texte);
        EXPECT_EQ(ReadHexFile(f.chemin.c_str(), c.kind), c.attendu) << c.nom;
    }
    // A file that cannot be opened gives -1.
    EXPECT_EQ(ReadHexFile("/nonexistent/x.mot", 0), -1);
}

TEST(ReadHexFile, records_outside_the_window_store_nothing)
{
    fichier_srec f;
    // 0x8000 (below the R8C window) and 0x10000 (above it), then one byte at 0xC000.
    test_write_file(f.chemin, "S1048000116A\nS20501000022D7\nS104C0003308\nS9030000FC\n");
    Checksum67 = 0;
    EXPECT_EQ(ReadHexFile(f.chemin.c_str(), 1), 0);
    EXPECT_EQ(Buffer[0], 0x33);
    for (int i = 1; i < 16 * 1024; i++)
        ASSERT_EQ(Buffer[i], 0xFF) << i;
    // Records outside the window still add to the sum: count, address bytes and data of all three.
    EXPECT_EQ(Checksum67, (4 + 0x80 + 0x11) + (5 + 1 + 0x22) + (4 + 0xC0 + 0x33));
}

TEST(DetectionCodeAppli, compares_the_image_sum_with_the_reference)
{
    fichier_srec f;
    // detection_code_Appli finds the image under RepBuff, in its version folder.
    snprintf(RepBuff, sizeof RepBuff, "%s", f.dir.c_str());
    std::string v = f.dir + "/version";
    ASSERT_EQ(system(("mkdir -p " + v).c_str()), 0);
    std::string texte = "S2060800001122A4\nS804000000FB\n";
    test_write_file(v + "/" + FICHIER_M16C, texte);
    // The reference is the record's sum: count 6, address 08 00 00 and data 0x11 and 0x22. A match
    // gives 0 and any other value gives 2.
    CV1 = 6 + 8 + 0x11 + 0x22;
    EXPECT_EQ(detection_code_Appli(), 0);
    CV1 += 1;
    EXPECT_EQ(detection_code_Appli(), 2);
}

TEST(FlashCommands, frames_and_answers_of_the_serial_commands)
{
    test_loader t;
    // The scripted chip answers with two bytes. The result 32768 = 0x80 × 256 + 0x00 shows the
    // first byte is the high one.
    t.pty.write(std::string("\x80\x00", 2));
    EXPECT_EQ(FlashReadStatusRegister(), 32768);
    // What the chip side reads back is the command frame the call sent.
    EXPECT_EQ(t.pty.read(0.5, 1), "\x70");
    t.pty.write("\x01");
    // A one-byte answer to a two-byte read gives -14.
    EXPECT_EQ(FlashReadStatusRegister(), -14);   // one byte only
    t.pty.read(0.5, 1);
    t.pty.write("V1.00.00");
    EXPECT_EQ(FlashVersionData(), 0);
    EXPECT_EQ(std::string((char *)SerialInputBuffer, 8), "V1.00.00");
    EXPECT_EQ(t.pty.read(0.5, 1), "\xFB");
    t.pty.write("\x42");
    EXPECT_EQ(FlashLockBitStatus(), 0x42);
    EXPECT_EQ(t.pty.read(0.5, 3), "\x71\xFF\x0F");
    const unsigned char id[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(FlashIdCodeCheck(id), 0);
    // The seven ID bytes follow the frame's first five bytes in the order given.
    EXPECT_EQ(t.pty.read(0.5, 12), std::string("\xF5\xDF\xFF\x0F\x07\x01\x02\x03\x04\x05\x06\x07", 12));
    FlashBlockErase(0xFE00);
    EXPECT_EQ(t.pty.read(0.5, 4), "\x20\xFE\x0F\xD0");
    FlashLockBitEnable(1);
    FlashLockBitEnable(0);
    FlashClearStatusRegister();
    FlashEraseAllBlocks();
    // The four calls' frames arrive back to back in the order of the calls, five bytes in all.
    EXPECT_EQ(t.pty.read(0.5, 5), "\x7A\x75\x50\xA7\xD0");
}

TEST(FlashProgram, sends_only_pages_that_are_not_blank_with_the_id_code_in_place)
{
    test_loader t;
    // The whole 16 KiB R8C window is blank, so only pages with data or the ID code are sent.
    memset(Buffer, 0xFF, 16 * 1024);
    // Index 0x100 is address 0xC000 + 0x100 = 0xC100.
    Buffer[0x100] = 0x5A;   // one byte in the second page of the R8C window
    const unsigned char id[7] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    EXPECT_EQ(FlashProgram(id, 1), 0);
    // Each page frame is 259 bytes: a 3-byte header, then the page's 256 bytes.
    std::string envoye = t.pty.read(1.0, 2 * 259);
    ASSERT_EQ(envoye.size(), 2u * 259);
    EXPECT_EQ(envoye.substr(0, 3), std::string("\x41\xC1\x00", 3));   // page 0xC100
    EXPECT_EQ((unsigned char)envoye[3], 0x5A);
    // Page 0xFF00 is blank in Buffer but is still sent, because the ID code is written into it.
    EXPECT_EQ(envoye.substr(259, 3), std::string("\x41\xFF\x00", 3));   // page 0xFF00: the ID code
    std::string page = envoye.substr(262, 256);
    // ID byte i lies recul[i] bytes before the page's end: id[0] is at 256 − 33 = 223, which is
    // address 0xFFDF.
    const int recul[7] = {33, 29, 21, 17, 13, 9, 5};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ((unsigned char)page[256 - recul[i]], id[i]) << i;
    // Nothing more arrives within 0.2 s, so only two pages were sent.
    EXPECT_EQ(t.pty.read(0.2), "");   // no other page
}
