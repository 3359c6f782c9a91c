// The command layer against a scripted instrument shell on a pseudo-terminal.
#include "loader.h"
#include "loader_test_util.h"
#include "pcrt.h"
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {
std::string commande_mode0(const char *ligne, int *resultat, int limite = 100, int copie = 0)
{
    // The line is passed in a writable buffer because with copie set the kept answer is copied
    // back into it; being static, each call overwrites what the previous one left.
    static char cmd[1100];
    // "%s" copies the line as text and cuts it at 1099 characters, so a longer line is sent
    // truncated.
    snprintf(cmd, sizeof cmd, "%s", ligne);
    *resultat = EnvoiCommande(cmd, 1, limite, 0, copie, 0);
    // Only the text up to the first NUL comes back; with copie 0 that is whatever EnvoiCommande
    // left in the buffer.
    return cmd;
}

// The lines the shell has received, once it has `n` of them (or after 2 s).
std::vector<std::string> lignes(test_shell &sh, size_t n)
{
    // Polls every 10 ms, at most 200 times, and stops early once n lines are in, so callers must
    // still check the size they get.
    for (int i = 0; i < 200 && sh.lines().size() < n; i++)
        usleep(10000);
    return sh.lines();
}

size_t occurrences(const std::string &texte, const std::string &motif)
{
    size_t n = 0;
    // The search resumes one past each match, so overlapping matches count: "aaa" holds "aa"
    // twice.
    for (size_t p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1))
        n++;
    return n;
}
}  // namespace

TEST(Commande, with_no_port_open_nothing_is_sent_shown_or_logged)
{
    test_loader t;
    test_shell sh(t.pty, {});
    // A zero portCom is the no-port case: the command gives -1 and nothing reaches the shell, the
    // transcript or the log.
    portCom = 0;
    int r;
    commande_mode0("rm /etc/.prod\r", &r);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(t.transcript(), "");
    EXPECT_EQ(t.log(), "");
    EXPECT_TRUE(sh.lines().empty());
}

TEST(Commande, ordinary_command_with_prompt_succeeds_and_is_shown_and_logged)
{
    test_loader t;
    // A rule holds the command awaited, the answer written back, and whether the shell's prompt
    // follows it; here the answer is empty, so only the prompt comes.
    test_shell sh(t.pty, {{"touch /etc/.prod", "", true}});
    int r;
    commande_mode0("touch /etc/.prod\r", &r);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(sh.lines().size(), 1u);
    EXPECT_EQ(sh.lines()[0], "touch /etc/.prod");
    // The answer up to the prompt's "$", NUL-free, with "$" appended.
    EXPECT_STREQ(reponse, " mireth#12$\n");
    std::string tr = t.transcript();
    EXPECT_EQ(tr.find("touch /etc/.prod\r"), 0u);
    EXPECT_NE(tr.find("mireth#12$\n"), std::string::npos);
    // Command with a line feed; the echo after a blank; the answer (twice: shown, then kept).
    EXPECT_EQ(t.log(), "touch /etc/.prod\r\n touch /etc/.prod\r\nmireth#12$\nmireth#12$\n");
    // The port time-out is back at 3 s (scaled): a silent read ends after that.
    double t0 = pcrt_now();
    ComRdByte(portCom);
    // The added second is slack for scheduling on top of the scaled 3 s.
    EXPECT_LT(pcrt_now() - t0, 3 * pcrt_time_scale() + 1.0);
}

TEST(Commande, answers_give_the_results_of_their_cases)
{
    struct cas {
        const char *nom;
        std::vector<shell_rule> regles;
        int attendu;
    } cas_liste[] = {
        {"prompt", {{"ls", "a b c\r\n", true}}, 0},
        {"error:mount with prompt", {{"mount", "error:mount /etc\r\n", true}}, -66},
        {"no prompt, none after a CR", {{"ls", "a b\r\n", false}, {"", "", false}}, -1},
        {"no prompt, prompt after a CR", {{"ls", "a b\r\n", false}}, 0},
        {"error:mount without prompt, none after a CR",
         {{"mount", "error:mount\r\n", false}, {"", "", false}}, -1},
        {"error:mount without prompt, prompt after a CR",
         {{"mount", "error:mount\r\n", false}}, -66},
    };
    // Where a case has no rule for the bare carriage return, the shell answers the probe with its
    // prompt, as the one-rule cases show; a rule {"", "", false} keeps it silent, which turns the
    // result into -1.
    for (auto &c : cas_liste) {
        test_loader t;
        test_shell sh(t.pty, c.regles);
        int r;
        // The sent line is rebuilt from the first rule so that it matches what the scripted shell
        // waits for.
        std::string ligne = c.regles[0].command + "\r";
        commande_mode0(ligne.c_str(), &r);
        EXPECT_EQ(r, c.attendu) << c.nom;
    }
}

TEST(Commande, an_answer_without_prompt_gets_one_carriage_return_and_is_kept)
{
    test_loader t;
    test_shell sh(t.pty, {{"btb -f x y", "y.val= 42\r\n", false}});
    int r;
    // copie 1 makes the layer write the kept answer back into the command buffer, which is what is
    // compared below.
    std::string cmd = commande_mode0("btb -f x y\r", &r, 100, 1);
    EXPECT_EQ(r, 0);
    std::vector<std::string> l = sh.lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1], "");   // the bare carriage return of the prompt probe
    // The answer without the prompt is what is kept and copied back (the read hit its time-out).
    EXPECT_EQ(cmd, "y.val= 42\r\n$");
    EXPECT_STREQ(reponse, " y.val= 42\r\n$\n");
    // The probe's own lines are logged too: the CR, then the prompt.
    std::string log = t.log();
    // The prompt is looked for only after this position, so it must come from the probe and not
    // from an earlier line.
    size_t cr = log.find("y.val= 42\r\n$\n\r");
    ASSERT_NE(cr, std::string::npos);
    EXPECT_NE(log.find("mireth#12$\n", cr), std::string::npos);
}

TEST(Commande, nul_bytes_are_removed_from_what_is_shown_logged_kept_and_copied_back)
{
    test_loader t;
    // The length 8 is given because the literal holds NUL bytes; built from a plain char pointer
    // the string would stop at "ab".
    test_shell sh(t.pty, {{"cat f", std::string("ab\0c\0d\r\n", 8), true}});
    int r;
    std::string cmd = commande_mode0("cat f\r", &r, 100, 1);
    EXPECT_EQ(r, 0);
    // "ab\0c\0d" comes back as "abcd", with the prompt text ending at its "$".
    EXPECT_EQ(cmd, "abcd\r\nmireth#12$");
    EXPECT_EQ(t.log().find('\0'), std::string::npos);
    EXPECT_EQ(t.transcript().find('\0'), std::string::npos);
    EXPECT_NE(t.transcript().find("abcd\r\nmireth#12$"), std::string::npos);
}

TEST(Commande, an_answer_cut_by_the_limit_counts_as_without_prompt)
{
    test_loader t;
    // 150 characters exceed the limit of 100, so the answer is cut before its prompt and handled
    // as an answer without one.
    std::string longue(150, 'x');
    test_shell sh(t.pty, {{"cat big", longue + "\r\n", true}});
    int r;
    std::string cmd = commande_mode0("cat big\r", &r, 100, 1);
    EXPECT_EQ(r, 0);
    // The wait is needed because the shell records lines on its own side, which can trail the
    // command's return.
    ASSERT_EQ(lignes(sh, 2).size(), 2u);   // one carriage return sent after the cut answer
    EXPECT_EQ(cmd, std::string(100, 'x') + "$");
}

TEST(Commande, a_short_answer_is_not_shown_before_the_prompt_check)
{
    test_loader t;
    // "ok" and no prompt: 3 characters with "$"; the prompt comes after the CR.
    test_shell sh(t.pty, {{"x", "ok", false}});
    int r;
    commande_mode0("x\r", &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(occurrences(t.log(), "ok$\n"), 1u);      // logged once, at the end
    EXPECT_EQ(occurrences(t.transcript(), "ok$"), 0u);  // firstpass: not shown a second time
}

TEST(Commande, the_answer_is_shown_again_unless_done_or_first_pass)
{
    test_loader t;
    test_shell sh(t.pty, {{"a", "hello\r\n", true}, {"b", "[3] done(0)\r\n", true}});
    int r;
    // Cleared so that only the "done" answer limits the second display.
    firstpass = 0;
    commande_mode0("a\r", &r);
    // The plain answer appears twice: shown as it arrives, then shown again.
    EXPECT_EQ(occurrences(t.transcript(), "hello\r\nmireth#12$"), 2u);
    commande_mode0("b\r", &r);
    EXPECT_EQ(occurrences(t.transcript(), "done(0)\r\nmireth#12$"), 1u);
}

TEST(Commande, transfer_mode_reads_only_the_echo_and_clears_the_answer)
{
    test_loader t;
    test_shell sh(t.pty, {{"xmodem -r -k /dev/hd/hdc", "C", false}});
    // Filled with 'z' so that the all-zero check below proves the transfer mode cleared the
    // buffer.
    memset(reponse, 'z', sizeof reponse);
    char cmd[] = "xmodem -r -k /dev/hd/hdc\r";
    // Mode 1 with a 3 s time-out; the receiver's "C" follows the echo without any prompt.
    EXPECT_EQ(EnvoiCommande(cmd, 3, 100, 0, 0, 1), 0);
    for (char c : reponse)
        ASSERT_EQ(c, 0);
    // Reading the 'C' here shows the mode took the echo only and left the receiver's byte in the
    // port.
    EXPECT_EQ(ComRdByte(portCom), 'C');   // the receiver's first byte is left for the sender
}

TEST(Commande, erase_mode_returns_once_the_erase_has_begun)
{
    test_loader t;
    test_shell sh(t.pty, {{"boot -e /dev/hd/hdc",
                           "erase device /dev/hd/hdc 1048576 bytes ....\r\n", false}});
    char cmd[] = "boot -e /dev/hd/hdc\r";
    double t0 = pcrt_now();
    EXPECT_EQ(EnvoiCommande(cmd, 300, 100, 0, 0, 2), 0);
    EXPECT_LT(pcrt_now() - t0, 100 * pcrt_time_scale());   // not the 300 s of its time-out
    // The kept answer ends at the first dot, since the mode returns as soon as the erase shows it
    // has begun.
    EXPECT_STREQ(reponse, "erase device /dev/hd/hdc 1048576 bytes .");
    EXPECT_NE(t.log().find("erase device /dev/hd/hdc 1048576 bytes .\n"), std::string::npos);
}

TEST(Commande, erase_mode_reads_short_dotted_lines_until_a_read_times_out)
{
    test_loader t;
    test_shell sh(t.pty, {{"boot -e /dev/hd/hdf", "wait.\r\nabc.\r\n", false}});
    char cmd[] = "boot -e /dev/hd/hdf\r";
    EXPECT_EQ(EnvoiCommande(cmd, 2, 100, 0, 0, 2), 0);
    // Only the last dotted line is kept; the log shows each line with a blank and a carriage
    // return.
    EXPECT_STREQ(reponse, "abc.\n\r");
    EXPECT_NE(t.log().find("wait.\n \rabc.\n \r \n"), std::string::npos);
}

TEST(Commande, erase_mode_ends_within_its_time_out_when_dotted_lines_never_stop)
{
    test_loader t;
    // Atomic because the writer loop runs on the shell's side while the command waits here.
    std::atomic<bool> fin{false};
    // A rule's fourth field is an action run on the pseudo-terminal; this one writes "x.\r\n"
    // every 20 ms until fin is set.
    test_shell sh(t.pty, {{"boot -e /dev/hd/hdd", "", false,
                           [&](const test_pty &p) {
                               while (!fin) {
                                   p.write("x.\r\n");
                                   usleep(20000);
                               }
                           }}});
    char cmd[] = "boot -e /dev/hd/hdd\r";
    double t0 = pcrt_now();
    EXPECT_EQ(EnvoiCommande(cmd, 20, 100, 0, 0, 2), 0);
    fin = true;
    // The bound is the 20 s time-out plus 5, scaled, plus 2 s of slack.
    EXPECT_LT(pcrt_now() - t0, (20 + 5) * pcrt_time_scale() + 2.0);
}

// The co-processor's bootloader answers the bridge's first carriage return; after the choice 9
// the instrument's shell is back and answers the next one with its prompt.
std::function<void(const test_pty &)> bootloader_puis_shell()
{
    // The counter is shared so copies of the returned function count together: call 0 writes
    // "BL>\r\n", every later call the prompt.
    auto n = std::make_shared<int>(0);
    return [n](const test_pty &p) { p.write((*n)++ == 0 ? "BL>\r\n" : TEST_PROMPT); };
}

TEST(Commande, bridge_mode_answers_the_bootloader_with_choice_9_and_sees_the_prompt)
{
    test_loader t;
    test_shell sh(t.pty, {{"m16lsh -r -f -p", "", false},
                          {"", "", false, bootloader_puis_shell()},
                          {"9", "", false}});
    char cmd[] = "m16lsh -r -f -p\r";
    // Mode 3 with pre 9: the choice 9 is sent once the bootloader has answered.
    EXPECT_EQ(EnvoiCommande(cmd, 10, 100, 9, 0, 3), 0);
    std::vector<std::string> l = sh.lines();
    // Four lines: the command, the first carriage return, "9", and the carriage return that meets
    // the shell's prompt.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[2], "9");
    EXPECT_EQ(l[3], "");
    std::string log = t.log();
    EXPECT_NE(log.find("\r\nBL>\r\n\n"), std::string::npos);   // the bootloader's answer
    EXPECT_NE(log.find(" 9\r\n\n"), std::string::npos);          // the choice
    EXPECT_NE(log.find(" \r\nmireth#12$ \n"), std::string::npos); // the shell, back
    EXPECT_NE(t.transcript().find("9\r\n"), std::string::npos);
}

TEST(Commande, bridge_mode_results)
{
    struct cas {
        const char *nom;
        std::vector<shell_rule> regles;
        int pre, attendu;
    } cas_liste[] = {
        {"bootloader, no choice", {{"m16lsh -r -f", "", false}, {"", "BL>\r\n", false}}, 0, 0},
        {"bootloader, choice 9, no shell after it",
         {{"m16lsh -r -f -p", "", false}, {"", "BL>\r\n", false}, {"9", "", true}}, 9, -99},
        {"prompt at once", {{"m16lsh -r -f", "", false}, {"", "", true}}, 0, 0},
        {"silence", {{"m16lsh -r -f", "", false}, {"", "", false}}, 0, -99},
    };
    // pre 0 sends no choice, so a bootloader answer alone gives 0; -99 comes when no prompt is
    // seen.
    for (auto &c : cas_liste) {
        test_loader t;
        test_shell sh(t.pty, c.regles);
        char cmd[64];
        snprintf(cmd, sizeof cmd, "%s\r", c.regles[0].command.c_str());
        EXPECT_EQ(EnvoiCommande(cmd, 10, 100, c.pre, 0, 3), c.attendu) << c.nom;
    }
}

TEST(Commande, bridge_mode_takes_bl_in_any_case_anywhere_before_the_number_sign)
{
    test_loader t;
    // "timetable" holds "bl" inside a word, and that is enough for the bridge to take it as the
    // bootloader's answer.
    test_shell sh(t.pty, {{"m16lsh -r -f", "", false}, {"", "timetable\r\n", false}});
    char cmd[] = "m16lsh -r -f\r";
    EXPECT_EQ(EnvoiCommande(cmd, 10, 100, 0, 0, 3), 0);
    EXPECT_STREQ(rep_buf, "timetable");
}

// The bootloader answers the bridge's first carriage return; after the choice 9 the instrument
// restarts: the carriage return that follows the pause finds it still starting, the next one
// gets its start-up banner, "$" signs and all, and then (or never) the prompt.
std::function<void(const test_pty &)> bootloader_puis_redemarrage(bool invite)
{
    auto n = std::make_shared<int>(0);
    return [n, invite](const test_pty &p) {
        // Call 0 gets "BL>", call 1 gets nothing (the instrument still starting), call 2 the
        // banner, with the prompt only when invite is set.
        int i = (*n)++;
        if (i == 0)
            p.write("BL>\r\n");
        else if (i == 2)
            p.write(std::string("mireth (sovak) posix os\r\n$Revision: 1.1.1.1 $ $Date: "
                                "2015/06/11 09:06:34 $\r\n\r\nmireth start!\r\n") +
                    (invite ? TEST_PROMPT : ""));
    };
}

TEST(Commande, after_the_choice_9_a_late_restart_banner_is_read_through_to_the_prompt)
{
    struct cas {
        bool m16lsh;   // the co-processor step's own probe, else the command layer's mode 3
        bool invite;
        int attendu;
    } cas_liste[] = {{false, true, 0}, {false, false, -99}, {true, true, 0}, {true, false, -99}};
    for (auto &c : cas_liste) {
        test_loader t;
        test_shell sh(t.pty, {{"m16lsh -r -f -p", "", false},
                              {"", "", false, bootloader_puis_redemarrage(c.invite)},
                              {"9", "", false}});
        char cmd[] = "m16lsh -r -f -p\r";
        int r = c.m16lsh ? EnvoiCommande_m16lsh(cmd, 3, 100, 9, 0, 0)
                         : EnvoiCommande(cmd, 10, 100, 9, 0, 3);
        EXPECT_EQ(r, c.attendu) << c.m16lsh << c.invite;
        // Five lines: the command, the probe, "9", the carriage return after the pause, and the
        // one the banner answers.
        EXPECT_EQ(sh.lines().size(), 5u) << c.m16lsh << c.invite;   // one last carriage return
    }
}

TEST(ModeBoot, runs_the_mode_scripts_and_returns_from_the_prompt)
{
    struct cas {
        int mode;
        const char *ligne;
    } cas_liste[] = {{1, "prod"}, {0, "unprod"}, {5, ""}};
    for (auto &c : cas_liste) {
        test_loader t;
        test_shell sh(t.pty, {{c.ligne, "", true}});
        // Worked values: mode 1 gives '1' + 10, that is 59; mode 0 gives 49; mode 5 gives 99.
        int r = ModeBoot(c.mode);
        EXPECT_EQ(r, '1' + 10 * c.mode) << c.ligne;
        ASSERT_EQ(sh.lines().size(), 1u);
        EXPECT_EQ(sh.lines()[0], c.ligne);
    }
}

TEST(ModeBoot, fails_without_prompt_or_without_dollar)
{
    {
        test_loader t;
        test_shell sh(t.pty, {{"", "", false}});
        // A shell that answers with nothing at all gives -1.
        EXPECT_EQ(ModeBoot(5), -1);
    }
    {
        test_loader t;
        // "#12" without a "$" is not taken as a prompt, so this answer also gives -1.
        test_shell sh(t.pty, {{"", "mireth#12 and no dollar", false}});
        EXPECT_EQ(ModeBoot(5), -1);
    }
}

TEST(ModeBoot, reads_through_the_dollar_signs_of_a_restart_banner_to_the_prompt)
{
    // The "$" signs of "$Revision" and "$Date" must not be taken for the prompt's: without a real
    // prompt the result stays -1.
    const char *banniere = "mireth (sovak) posix os\r\n$Revision: 1.1.1.1 $ $Date: 2015/06/11 "
                           "09:06:34 $\r\n\r\nmireth start!\r\n";
    struct cas {
        bool invite;
        int attendu;
    } cas_liste[] = {{true, '1' + 50}, {false, -1}};
    for (auto &c : cas_liste) {
        test_loader t;
        test_shell sh(t.pty, {{"", banniere, c.invite}});
        EXPECT_EQ(ModeBoot(5), c.attendu) << c.invite;
    }
}

TEST(TraducReponse, keeps_letters_digits_and_signs_up_to_the_number_sign)
{
    struct cas {
        const char *entree, *sortie;
    } cas_liste[] = {
        {"please wait some seconds...\r\nBL#2$ ", "pleasewaitsomeseconds...BL"},
        {" boot.version= V3.00.0\r\nmireth#3$", "boot.version=V3.00.0mireth"},
        {"a_b,c $x-y:z/+*", "abcx-y:z/+*"},
    };
    // Blanks, CR, LF, '_', ',' and '$' are dropped, '#' ends the scan, and the count returned is
    // the length of rep_buf.
    for (auto &c : cas_liste) {
        snprintf(reponse, sizeof reponse, "%s", c.entree);
        EXPECT_EQ(traduc_reponse(), (int)strlen(c.sortie));
        EXPECT_STREQ(rep_buf, c.sortie);
    }
}

TEST(TraducReponse, without_number_sign_looks_at_the_first_133_characters_only)
{
    std::string s(200, 'a');
    snprintf(reponse, sizeof reponse, "%s", s.c_str());
    // 200 'a's with no '#' give 133, the most the scan takes.
    EXPECT_EQ(traduc_reponse(), 133);
    // What lies behind the answer's end is not read.
    memset(reponse, 'q', sizeof reponse);
    snprintf(reponse, sizeof reponse, "ab");
    // After "ab" its NUL ends the scan, so the 'q's behind it are not counted: the result is 2,
    // not 133.
    EXPECT_EQ(traduc_reponse(), 2);
}
