// The run-time stand-in itself: serial reads and their bounds, the port table, patterns, the
// time scale, the event loop's timers, the pool, and the document viewer.
#include "loader.h"
#include "loader_test_util.h"
#include "pcrt.h"
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// The pty's writes reach the port as input, so "abc$def" waits before the first read; each read
// below takes up where the last stopped.
TEST(Rs232, reads_stop_at_the_terminator_the_count_or_the_scaled_time_out)
{
    test_loader t;
    char buf[64];
    t.pty.write("abc$def");
    // The result counts only the bytes before the terminator; the '$' is taken from the input too,
    // since the next read starts at 'd'.
    EXPECT_EQ(ComRdTerm(portCom, buf, 60, '$'), 3);
    EXPECT_EQ(_GetRs232Err(), 0);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(ComRd(portCom, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "de");
    // One byte is left, "f", and the count of 1 ends the read before any terminator, which is no
    // error.
    EXPECT_EQ(ComRdTerm(portCom, buf, 1, '$'), 1);   // the count ends it: status 0
    EXPECT_EQ(_GetRs232Err(), 0);
    // A 10 s time-out is scaled: the empty read must last about 10 × pcrt_time_scale() real
    // seconds, at least 90 % of it and at most 1 s over.
    SetComTime(portCom, 10);
    double t0 = pcrt_now();
    EXPECT_EQ(ComRdTerm(portCom, buf, 60, '$'), 0);
    double d = pcrt_now() - t0;
    EXPECT_EQ(_GetRs232Err(), kRS_IOTimeOut);
    EXPECT_GT(d, 10 * pcrt_time_scale() * 0.9);
    EXPECT_LT(d, 10 * pcrt_time_scale() + 1.0);
    // On a time-out, ComRdByte returns the error code itself in place of a byte.
    EXPECT_EQ(ComRdByte(portCom), kRS_IOTimeOut);
}

TEST(Rs232, flushing_the_input_drops_what_waits_and_a_closed_port_fails_at_once)
{
    test_loader t;
    t.pty.write("xyz");
    // Waits 50 ms of real time so the three bytes are in the port's input before the flush.
    usleep(50000);
    FlushInQ(portCom);
    // Nothing is left after the flush, so the read ends by its time-out.
    EXPECT_EQ(ComRdByte(portCom), kRS_IOTimeOut);
    CloseCom(portCom);
    EXPECT_EQ(ComWrt(portCom, "a", 1), kRS_PortNotOpen);
    EXPECT_EQ(ComRdByte(portCom), kRS_PortNotOpen);
    // A failed open reports kRS_CannotOpenPort, not the not-open status of a closed port.
    EXPECT_EQ(OpenComConfig(9, "", 115200, 0, 8, 1, 2048, 2048), kRS_CannotOpenPort);
}

TEST(Rs232, the_line_account_counts_bytes_both_ways_pauses_and_whole_time_outs)
{
    test_loader t;
    // The account keeps running across tests, so this test checks only the differences from this
    // snapshot.
    pcrt_line_account a0 = pcrt_line_account_get();
    ComWrt(portCom, "hello", 5);
    t.pty.write("ab$cd");
    char buf[16];
    // Three bytes are taken from the line here although two are returned, and the terminator
    // counts as received.
    EXPECT_EQ(ComRdTerm(portCom, buf, 10, '$'), 2);   // "ab" and the terminator
    t.pty.write("wxyz");
    usleep(50000);
    FlushInQ(portCom);                                 // "cd" and "wxyz", dropped unread
    SetComTime(portCom, 0.5);
    EXPECT_EQ(ComRdByte(portCom), kRS_IOTimeOut);      // a whole 0.5 s
    Delay(0.25);
    pcrt_line_account a = pcrt_line_account_get();
    EXPECT_EQ(a.written - a0.written, 5);
    // 9 = "ab$" (3) + "cd" (2) + "wxyz" (4): bytes dropped by the flush count as received too.
    EXPECT_EQ(a.received - a0.received, 9);
    // The time-out adds its set value, 0.5, and the pause its argument, 0.25, to within 1e-6.
    // These are the requested seconds, not measured ones.
    EXPECT_NEAR(a.timeouts - a0.timeouts, 0.5, 1e-6);
    EXPECT_NEAR(a.pauses - a0.pauses, 0.25, 1e-6);
}

TEST(Rs232, a_peer_that_hangs_up_ends_a_read_without_waiting_for_the_time_out)
{
    test_loader t;
    SetComTime(portCom, 100);
    // Closing the master end hangs up the peer. The descriptor is set to -1 to mark it closed.
    close(t.pty.master);
    t.pty.master = -1;
    double t0 = pcrt_now();
    // Any negative error code will do, so long as it comes well before the 100 s time-out.
    EXPECT_LT(ComRdByte(portCom), 0);
    EXPECT_LT(pcrt_now() - t0, 1.0);
}

TEST(Ports, the_settings_table_is_the_device_list)
{
    // Starts from an empty table so that only the three entries below count.
    pcrt_port_clear();
    ASSERT_EQ(pcrt_port_add("Tessar Korvex N", "/dev/null", 5), 0);
    ASSERT_EQ(pcrt_port_add("USB <-> Serial", "/dev/zero", 7), 0);
    ASSERT_EQ(pcrt_port_add("Third", "/dev/full", 8), 0);
    char a[64], b[64];
    // The nullptr ends the list of buffers, so only two descriptions are copied.
    char *bufs[] = {a, b, nullptr};   // room for two descriptions only
    unsigned long n = 0;
    ASSERT_EQ(FT_ListDevices(bufs, &n, FT_LIST_ALL | FT_OPEN_BY_DESCRIPTION), FT_OK);
    // The count still gives all three entries, though the third had no buffer.
    EXPECT_EQ(n, 3u);
    EXPECT_STREQ(a, "Tessar Korvex N");
    EXPECT_STREQ(b, "USB <-> Serial");
    FT_HANDLE h;
    long port = 0;
    // Devices are opened by their index in the table: 1 is the second entry, which has port 7.
    ASSERT_EQ(FT_Open(1, &h), FT_OK);
    EXPECT_EQ(FT_GetComPortNumber(h, &port), FT_OK);
    EXPECT_EQ(port, 7);
    EXPECT_EQ(FT_Close(h), FT_OK);
    // Index 3 is past the three entries.
    EXPECT_NE(FT_Open(3, &h), FT_OK);
    EXPECT_STREQ(pcrt_port_path(8), "/dev/full");
    // No entry has port 6, so there is no path.
    EXPECT_EQ(pcrt_port_path(6), nullptr);
}

TEST(Settings, port_lines_of_the_linux_settings_fill_the_port_table)
{
    std::string dir = test_temp_dir();
    // A port line is "description | path | number". The comment line and the malformed line must
    // not keep the other settings from being read.
    test_write_file(dir + "/Korvex-loader.cfg",
                    "# ports\nport = Korvex sim | /tmp/state/console | 5\n"
                    "model_number_base = 1234\nsupport = a@b.c\nbad line\n");
    // RepBuff names the folder that LireConfiguration reads Korvex-loader.cfg from.
    snprintf(RepBuff, sizeof RepBuff, "%s", dir.c_str());
    pcrt_port_clear();
    LireConfiguration();
    EXPECT_STREQ(pcrt_port_path(5), "/tmp/state/console");
    EXPECT_EQ(model_number_base, 1234);
    EXPECT_STREQ(adresse_support, "a@b.c");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(Patterns, find_pattern_ignores_case_when_asked)
{
    struct {
        const char *texte, *motif;
        int casse, attendu;
    } cas[] = {{"xx MIRETH#3$", "mireth#", 0, 3}, {"xx MIRETH#3$", "mireth#", 1, -1},
               {"abc", "abcd", 0, -1},             {"Erase Device", "erase device", 0, 0}};
    // The result is the offset of the match or -1. A casse of 0 ignores case and 1 matches it
    // exactly. A pattern longer than the text is never found.
    for (auto &c : cas)
        EXPECT_EQ(FindPattern(c.texte, 0, -1, c.motif, c.casse, 0), c.attendu) << c.texte;
}

TEST(Temps, pauses_are_scaled)
{
    // TEST_TIME_SCALE is the scale given to the build as text, and the run-time uses that same
    // factor.
    EXPECT_DOUBLE_EQ(pcrt_time_scale(), atof(TEST_TIME_SCALE));
    double t0 = pcrt_now();
    Delay(4);
    double d = pcrt_now() - t0;
    EXPECT_GT(d, 4 * pcrt_time_scale() * 0.95);
    EXPECT_LT(d, 4 * pcrt_time_scale() + 1.0);
}

namespace {
// Shared by the timer callback and the pool function: attendre_ticks polls it to know when to
// return.
int ticks = 0;
// Counts only timer ticks. The third one ends RunUserInterface, which then returns 7.
int compter_ticks(int, int, int event, void *, int, int)
{
    if (event == EVENT_TIMER_TICK && ++ticks == 3)
        QuitUserInterface(7);
    return 0;
}
// Keeps the batch front end's loop running (a pool function is busy) until the ticks ended it.
int attendre_ticks(void *)
{
    // Returns once three ticks are counted, or after 500 pauses of 0.2 s in the worst case.
    for (int i = 0; i < 500 && ticks < 3; i++)
        Delay(0.2);
    return 0;
}
// Ends the event loop from the pool thread, after a 1 s pause, with the value 9.
int quitter_plus_tard(void *)
{
    Delay(1);
    QuitUserInterface(9);
    return 0;
}
}  // namespace

TEST(Boucle, timers_tick_at_their_scaled_interval_and_a_worker_can_end_the_loop)
{
    test_loader t;
    // The name Transfert in this table is what joins the panel's timer to compter_ticks.
    static const pcrt_callback_entry table[] = {{"Transfert", compter_ticks, nullptr}};
    pcrt_register_callbacks(table, 1);
    int p = LoadPanel(0, "Korvex-loader.uir", RES_PANEL1);
    DisplayPanel(p);
    int pool, id, actifs = -1;
    // A pool of one thread, which serves attendre_ticks first and later quitter_plus_tard.
    ASSERT_EQ(CmtNewThreadPool(1, &pool), 0);
    ASSERT_EQ(CmtScheduleThreadPoolFunction(pool, attendre_ticks, nullptr, &id), 0);
    double t0 = pcrt_now();
    // A 2 s interval is scaled like other times: three ticks need at least 3 × 2 × scale real
    // seconds.
    SetCtrlAttribute(p, PANEL_TIMER, ATTR_INTERVAL, 2.0);
    SetCtrlAttribute(p, PANEL_TIMER, ATTR_ENABLED, 1);
    EXPECT_EQ(RunUserInterface(), 7);
    double d = pcrt_now() - t0;
    EXPECT_EQ(ticks, 3);
    EXPECT_GT(d, 3 * 2 * pcrt_time_scale() * 0.9);
    EXPECT_LT(d, 6.0);
    SetCtrlAttribute(p, PANEL_TIMER, ATTR_ENABLED, 0);
    // Waits up to 1 s for attendre_ticks to see the third tick and return, so the pool is idle
    // before the second run.
    for (int i = 0; i < 100 && pcrt_pool_busy(); i++)
        usleep(10000);

    ASSERT_EQ(CmtScheduleThreadPoolFunction(pool, quitter_plus_tard, nullptr, &id), 0);
    EXPECT_EQ(RunUserInterface(), 9);
    CmtDiscardThreadPool(pool);
    // Once the pool is discarded, its attributes can no longer be read.
    EXPECT_NE(CmtGetThreadPoolAttribute(pool, ATTR_TP_ACTIVE_FUNCTIONS, &actifs), 0);
    DiscardPanel(p);
}

TEST(Aide, the_help_file_opens_in_the_viewer_as_one_argument)
{
    test_loader t;
    std::string bin = t.dir + "/bin";
    mkdir(bin.c_str(), 0755);
    test_write_file(bin + "/xdg-open",
                    "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done > \"$0.args\"\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    // PATH holds only the fake's folder, so it is the viewer found.
    setenv("PATH", bin.c_str(), 1);
    EXPECT_EQ(Help(panel1, PANEL_HELP, EVENT_COMMIT, nullptr, 0, 0), 0);
    std::string args;
    // The viewer runs apart from the call, so its file is polled for up to 3 s.
    for (int i = 0; i < 300 && args.empty(); i++) {
        usleep(10000);
        args = test_read_file(bin + "/xdg-open.args");
    }
    // The help file's name, spaces and all, reaches the viewer as a single argument.
    EXPECT_EQ(args, "<Tessar- Reading before install.pdf>");
    EXPECT_EQ(OpenDocumentInDefaultViewer("-x; rm -rf /", 0), 0);
    usleep(300000);
    // A name that begins with '-' gets "./" in front so it cannot pass for an option, and the ';'
    // stays inside the one argument.
    EXPECT_EQ(test_read_file(bin + "/xdg-open.args"), "<./-x; rm -rf />");
    setenv("PATH", (t.dir + "/none").c_str(), 1);
    // With no viewer on PATH, the call fails with a negative result.
    EXPECT_LT(OpenDocumentInDefaultViewer("a.pdf", 0), 0);
    setenv("PATH", path.c_str(), 1);
}

TEST(PopUps, batch_answers_pop_ups_questions_and_user_events)
{
    test_loader t;
    char arg0[] = "t", arg1[] = "--batch", arg2[] = "--answer", arg3[] = "2";
    char *argv[] = {arg0, arg1, arg2, arg3, nullptr};
    // --batch makes pop-ups answer without a user, and --answer 2 scripts one answer.
    ASSERT_EQ(pcrt_init(4, argv), 0);
    testing::internal::CaptureStdout();
    // The scripted answer first, then the Enter button.
    EXPECT_EQ(GenericMessagePopup("Update", "Go?", "Yes", "No", nullptr, nullptr, 0, 0, 1, 1, 2), 2);
    EXPECT_EQ(GenericMessagePopup("Update", "Go?", "Yes", "No", nullptr, nullptr, 0, 0, 1, 1, 2), 1);
    MessagePopup("ERROR", "Cannot find file.");
    int p2 = LoadPanel(0, "Korvex-loader.uir", RES_PANEL2);
    ASSERT_GT(p2, 0);
    ResetTextBox(p2, 2, "instructions");
    InstallPopup(p2);
    SetActivePanel(p2);
    int panel = 0, control = 0;
    // In batch mode, waiting for a user event gives a commit on control 3 of the active pop-up.
    EXPECT_EQ(GetUserEvent(1, &panel, &control), EVENT_COMMIT);
    EXPECT_EQ(panel, p2);
    EXPECT_EQ(control, 3);
    EXPECT_EQ(RemovePopup(0), 0);
    EXPECT_NE(RemovePopup(0), 0);   // no pop-up left
    char texte[32];
    GetCtrlVal(p2, 2, texte, sizeof texte);
    EXPECT_STREQ(texte, "instructions");
    EXPECT_EQ(DiscardPanel(p2), 0);
    // Once discarded, the panel number no longer names a panel, and setting one of its controls
    // gives UIEBadPanel.
    EXPECT_EQ(SetCtrlVal(p2, 2, "x"), UIEBadPanel);   // a discarded panel fails harmlessly
    std::string sortie = testing::internal::GetCapturedStdout();
    // Each pop-up is written to standard output as "[title] message -> chosen button".
    EXPECT_NE(sortie.find("[Update] Go? -> No\n"), std::string::npos);
    EXPECT_NE(sortie.find("[Update] Go? -> Yes\n"), std::string::npos);
    EXPECT_NE(sortie.find("[ERROR] Cannot find file.\n"), std::string::npos);
}

// The updater makes its program folder the current one; a relative --dir and the pop-up
// command (the user's hands, a command line typed with the user's paths) still belong to the
// folder korvex-loader was started in.
TEST(PopUps, a_relative_dir_and_the_pop_up_command_are_taken_from_the_folder_started_in)
{
    test_loader t;
    char before[MAX_PATHNAME_LEN];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // Moves into the test folder, so the relative "prog" below is taken from there.
    ASSERT_EQ(chdir(t.dir.c_str()), 0);
    ASSERT_EQ(mkdir("prog", 0755), 0);
    // Each --popup-run adds one word, so the command is sh, -c and "pwd > hands-ran-in".
    char a0[] = "t", a1[] = "--batch", a2[] = "--dir", a3[] = "prog", a4[] = "--popup-run",
         a5[] = "sh", a6[] = "--popup-run", a7[] = "-c", a8[] = "--popup-run",
         a9[] = "pwd > hands-ran-in";
    char *argv[] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, nullptr};
    ASSERT_EQ(pcrt_init(10, argv), 0);
    char folder[MAX_PATHNAME_LEN];
    // The relative --dir comes back as an absolute path under the folder started in.
    GetProjectDir(folder);
    EXPECT_EQ(std::string(folder), t.dir + "/prog");
    ASSERT_EQ(SetDir(folder), 0);   // as the updater does once started
    testing::internal::CaptureStdout();
    int p2 = LoadPanel(0, LOADER_UIR_PATH, RES_PANEL2);
    ASSERT_GT(p2, 0);
    InstallPopup(p2);
    int panel = 0, control = 0;
    // The pop-up's event runs the command. Its pwd proves it ran in the start folder, not in prog,
    // which is now the current folder.
    EXPECT_EQ(GetUserEvent(1, &panel, &control), EVENT_COMMIT);
    RemovePopup(0);
    DiscardPanel(p2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(test_read_file(t.dir + "/hands-ran-in"), t.dir + "\n");
    EXPECT_EQ(test_read_file(t.dir + "/prog/hands-ran-in"), "");
    // Goes back to the first folder so the following tests run where they started.
    ASSERT_EQ(chdir(before), 0);
}

TEST(PopUps, a_text_box_keeps_what_is_appended_and_timers_restart_together)
{
    test_loader t;
    // The text box appends each value: "a" then "b\n" give "ab\n" in the transcript.
    SetCtrlVal(panel1, PANEL_TEXTBOX, "a");
    SetCtrlVal(panel1, PANEL_TEXTBOX, "b\n");
    EXPECT_EQ(t.transcript(), "ab\n");
    // The status control keeps only its last value.
    SetCtrlVal(panel1, PANEL_STATUS, "one");
    SetCtrlVal(panel1, PANEL_STATUS, "two");
    char texte[16];
    GetCtrlVal(panel1, PANEL_STATUS, texte, sizeof texte);
    EXPECT_STREQ(texte, "two");
    DefaultCtrl(panel1, PANEL_CHRONO);
    GetCtrlVal(panel1, PANEL_CHRONO, texte, sizeof texte);
    EXPECT_STREQ(texte, "00:00");
    EXPECT_EQ(ResetTimer(0, 0), 0);
    EXPECT_EQ(SetCtrlAttribute(panel1, PANEL_GAUGE, ATTR_FILL_COLOR, VAL_GREEN), 0);
    int couleur = 0;
    GetCtrlAttribute(panel1, PANEL_GAUGE, ATTR_FILL_COLOR, &couleur);
    EXPECT_EQ(couleur, VAL_GREEN);
    // An attribute number the run-time does not know gives UIEBadAttribute.
    EXPECT_EQ(SetCtrlAttribute(panel1, PANEL_GAUGE, 999, 1), UIEBadAttribute);
}
