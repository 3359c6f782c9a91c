// The version readings against a scripted instrument shell: the boot firmware's identifier
// through btb, the application's and data image's identifiers, the co-processor's
// identification through od, and the serial number and model; each with the decision it gives.
#include "loader.h"
#include "loader_test_util.h"
#include "pcrt.h"
#include <gtest/gtest.h>

namespace {
// od -hc of an identification file holding `ident`, as the instrument's od prints it: offset,
// hexadecimal words, then the characters spread out.
std::string od_hc(const std::string &ident)
{
    // Packs the characters in pairs into 16-bit words with the first character as the low byte, as
    // od -h does on a little-endian machine. For example, "M1" gives 'M' = 0x4d low and '1' = 0x31
    // high, so " 314d". An odd last character gets a zero high byte.
    std::string hex, car;
    for (size_t i = 0; i < ident.size(); i += 2) {
        unsigned lo = (unsigned char)ident[i];
        unsigned hi = i + 1 < ident.size() ? (unsigned char)ident[i + 1] : 0;
        char w[8];
        snprintf(w, sizeof w, " %04x", hi << 8 | lo);
        hex += w;
    }
    for (char c : ident)
        car += std::string("   ") + c;
    // The hexadecimal and character rows end with CRLF as the pty carries them. The closing offset
    // line is the same whatever the identifier's length.
    return "0000000" + hex + "\r\n       " + car + "\r\n0000020\r\n";
}
}  // namespace

// Each case checks the three numbers and both flags together, so one table row fixes the whole
// decision for one boot identifier.
TEST(LectNumBootloader, reads_the_boot_version_and_decides)
{
    const struct {
        const char *ident;
        int v, r, b, prog, sans555;
    } cas[] = {
        {"V3.00.0", 3, 0, 0, 0, 0},
        {"V2.55.5", 2, 55, 5, 1, 1},
        {"V1.02.3", 1, 2, 3, 1, 0},
        {"V3.0.0", 7, 7, 7, 1, 9},   // a letter at position 15: flag set, numbers untouched
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.ident);
        test_loader t;
        test_shell sh(t.pty, {{"btb -f /usr/share/btb/.boot boot.version",
                               std::string("boot.version= ") + c.ident + "\r\n"}});
        // The sentinels 7, 0 and 9 differ from every expected value except where a field is meant
        // to stay untouched, so an unwritten field is caught.
        versBootV = versBootR = versBootB = 7;
        ProgBoot = 0;
        ProgSans555 = 9;
        EXPECT_EQ(Lect_Num_Bootloader(), 0);
        EXPECT_EQ(versBootV, c.v);
        EXPECT_EQ(versBootR, c.r);
        EXPECT_EQ(versBootB, c.b);
        EXPECT_EQ(ProgBoot, c.prog);
        EXPECT_EQ(ProgSans555, c.sans555);
        // v == 7 only in the malformed row, where nothing is parsed and so no "BootLoader v" line
        // is expected.
        if (c.v != 7) {
            EXPECT_NE(t.transcript().find("BootLoader v " + std::to_string(c.v) + " " +
                                          std::to_string(c.r) + " " + std::to_string(c.b)),
                      std::string::npos);
        }
    }
}

// Both an error reply and total silence must give -1 and leave ProgBoot and versBootV exactly as
// preset.
TEST(LectNumBootloader, without_an_answer_leaves_the_flags_and_fails)
{
    // A responder that writes nothing to the pty, used to keep both the command and the prompt
    // probe unanswered.
    auto muet = [](const test_pty &) {};
    const std::vector<shell_rule> cas[] = {
        {{"btb -f /usr/share/btb/.boot boot.version", "error: cannot open .boot\r\n"}},
        // Silent from the command on, the prompt probe included: the line sent is never read
        // back as if it were the answer.
        {{"btb -f /usr/share/btb/.boot boot.version", "", false, muet, false},
         {"", "", false, muet, false}},
    };
    for (const auto &regles : cas) {
        test_loader t;
        test_shell sh(t.pty, regles);
        ProgBoot = 5;
        versBootV = 8;
        EXPECT_EQ(Lect_Num_Bootloader(), -1);
        EXPECT_EQ(ProgBoot, 5);
        EXPECT_EQ(versBootV, 8);
    }
}

// The same check covers the application read (/usr/etc/.build) and the data read
// (/mnt/etc/.build). Only the file and the variables read back differ.
TEST(LectNumIdent, application_and_data_identifiers_give_their_decisions)
{
    const struct {
        bool appli;
        const char *ident;
        int v, r, b, prog;
    } cas[] = {
        {true, "Ma9347v02r01b07_2024-05-18", 2, 1, 7, 1},
        {true, "Ma9347v02r05b00", 2, 5, 0, 1},
        {true, "Ma9347v02r02b00", 2, 2, 0, 0},
        {true, "Ma9347v03r00b00", 3, 0, 0, 0},
        {false, "Ma9347v01r00b09", 1, 0, 9, 0},
        {false, "Ma9347v01r00b08", 1, 0, 8, 1},
        {false, "Ma9347v00r09b99", 0, 9, 99, 1},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.ident);
        test_loader t;
        const char *cat = c.appli ? "cat /usr/etc/.build" : "cat /mnt/etc/.build";
        test_shell sh(t.pty, {{cat, std::string(c.ident) + "\r\n"}});
        // Both flags start at 7, a value neither read writes, so the expected 0 or 1 proves the
        // flag was set by this call.
        ProgAppli = ProgData = 7;
        int r = c.appli ? Lect_Num_Appli() : Lect_Num_Data();
        EXPECT_EQ(r, 0);
        int v = c.appli ? versAppliV : versDataV, rr = c.appli ? versAppliR : versDataR,
            b = c.appli ? versAppliB : versDataB;
        EXPECT_EQ(v, c.v);
        EXPECT_EQ(rr, c.r);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(c.appli ? ProgAppli : ProgData, c.prog);
        std::string montre = std::string(c.appli ? "Appli v " : "Data v ") +
                             std::to_string(c.v) + " " + std::to_string(c.r) + " " +
                             std::to_string(c.b);
        // The numbers must appear both on the transcript and in the log.
        EXPECT_NE(t.transcript().find(montre), std::string::npos);
        EXPECT_NE(t.log().find(montre), std::string::npos);
    }
}

TEST(LectNumIdent, a_missing_file_keeps_the_flag_and_no_prompt_fails)
{
    {
        test_loader t;
        test_shell sh(t.pty, {{"cat /usr/etc/.build", "error: cannot open /usr/etc/.build\r\n"}});
        ProgAppli = 1;
        // A missing identification file still counts as a successful read, returning 0, and leaves
        // the flag unchanged.
        EXPECT_EQ(Lect_Num_Appli(), 0);
        EXPECT_EQ(ProgAppli, 1);
    }
    {
        test_loader t;
        // The identifier line does arrive here, yet the call must fail with -1 and keep ProgData.
        test_shell sh(t.pty, {{"cat /mnt/etc/.build", "Ma9347v01r00b09\r\n", false}});
        ProgData = 1;
        EXPECT_EQ(Lect_Num_Data(), -1);
        EXPECT_EQ(ProgData, 1);
    }
}

TEST(LectNumIdm16C, the_identification_gives_the_version_and_decision)
{
    // In this table, identifiers below v01r04b20 give ProgM16C = 1 and the others give 0.
    const struct {
        const char *ident;
        int v, r, b, prog;
    } cas[] = {
        {"M16C v01r04b20 mixt", 1, 4, 20, 0},
        {"M16C v01r04b19 mixt", 1, 4, 19, 1},
        {"M16C v01r03b99 mixt", 1, 3, 99, 1},
        {"M16C v02r00b00 mixt", 2, 0, 0, 0},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.ident);
        test_loader t;
        // The reply is built by od_hc so that the parser works on the hex-and-character dump, not
        // on plain text.
        test_shell sh(t.pty, {{"od -hc /var/.idm16c", od_hc(c.ident)}});
        ProgM16C = 7;
        EXPECT_EQ(Lect_Num_idm16C(), 0);
        EXPECT_EQ(versM16CV, c.v);
        EXPECT_EQ(versM16CR, c.r);
        EXPECT_EQ(versM16CB, c.b);
        EXPECT_EQ(ProgM16C, c.prog);
        // Two spaces follow '=' in the expected display.
        EXPECT_NE(t.transcript().find("version M16C =  " + std::to_string(c.v) + " " +
                                      std::to_string(c.r) + " " + std::to_string(c.b)),
                  std::string::npos);
    }
    // Outside the loop: an od error must return -1 and leave ProgM16C at its preset 0.
    test_loader t;
    test_shell sh(t.pty, {{"od -hc /var/.idm16c", "error: cannot open /var/.idm16c\r\n"}});
    ProgM16C = 0;
    EXPECT_EQ(Lect_Num_idm16C(), -1);
    EXPECT_EQ(ProgM16C, 0);
}

TEST(RecupNumVersions, reads_serial_number_model_and_versions_and_removes_its_marker)
{
    test_loader t;
    // The base model of the build, its four digits stored as hexadecimal digits (6116 as
    // 0x6116), which btb prints in decimal.
    const std::string base = std::to_string(model_number_base);
    // The decimal digits are read as hexadecimal. For example, 6116 becomes 0x6116 = 24854, and
    // that is the value btb answers with.
    const std::string stored = std::to_string(std::stoi(base, nullptr, 16));
    test_shell sh(t.pty, {
                             {"btb -f /usr/share/btb/.fsetup snum.val", "snum.val= 123456\r\n"},
                             {"btb -f /usr/share/btb/.fsetup setup.model",
                              "setup.model= " + stored + "\r\n"},
                             {"cat /usr/etc/.build", "Ma9347v02r00b20\r\n"},
                             {"cat /mnt/etc/.build", "Ma9347v01r00b09\r\n"},
                             {"od -hc /var/.idm16c", od_hc("M16C v01r04b20")},
                         });
    // From the replies, the application v02r00b20 gives ProgAppli 1, the data v01r00b09 gives 0
    // and M16C v01r04b20 gives 0.
    ProgAppli = ProgData = ProgM16C = 7;
    EXPECT_EQ(Recup_num_versions(), 0);
    EXPECT_EQ(NumSerie, 123456);
    EXPECT_EQ(NumModel, model_number_base);
    EXPECT_EQ(ProgAppli, 1);
    EXPECT_EQ(ProgData, 0);
    EXPECT_EQ(ProgM16C, 0);
    // flag_key_cfg ends at 0 because the marker file is removed again, as the last shell line
    // checks.
    EXPECT_EQ(flag_key_cfg, 0);
    EXPECT_EQ(flag_mdbfs, 1);
    std::string tr = t.transcript();
    EXPECT_NE(tr.find("The serial number is  123456"), std::string::npos) << tr;
    EXPECT_NE(tr.find("The model is  " + base), std::string::npos) << tr;
    EXPECT_NE(tr.find(std::to_string(model_number_family) + "N"), std::string::npos) << tr;
    // The lines sent, in order: the two touch commands and the reboot come first, and the removal
    // of key.cfg comes last.
    std::vector<std::string> l = sh.lines();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "touch /etc/key.cfg");
    EXPECT_EQ(l[1], "touch /etc/.no_mdbfsd");
    EXPECT_EQ(l[2], "shutdown -r");
    EXPECT_EQ(l.back(), "rm /etc/key.cfg");
}

TEST(RecupNumVersions, without_a_model_line_no_version_is_read)
{
    test_loader t;
    test_shell sh(t.pty, {{"btb -f /usr/share/btb/.fsetup setup.model",
                           "error: no parameter\r\n"}});
    // The preset 5 shows that a failed model read resets NumModel to 0 rather than leaving it
    // alone.
    NumModel = 5;
    EXPECT_EQ(Recup_num_versions(), 0);
    EXPECT_EQ(NumModel, 0);
    // No cat command may be sent, so none of the version files is read once the model is unknown.
    for (const std::string &l : sh.lines())
        EXPECT_EQ(l.find("cat "), std::string::npos) << l;
}
