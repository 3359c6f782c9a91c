// The main panel's actions against scripted instrument shells: the search among the USB serial
// devices, the refusals, the clean-up, the closing of the panel, the manual restart, the clock
// setting and the timer's tick.
#include "loader.h"
#include "loader_test_util.h"
#include "loader_texts.h"
#include "pcrt.h"
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {
size_t occurrences(const std::string &texte, const std::string &motif)
{
    size_t n = 0;
    for (size_t p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1))
        n++;
    return n;
}

// The loader with no port open and the device list given: {description, path, number}.
struct detection {
    test_loader t;
    std::vector<std::unique_ptr<test_pty>> muets;
    detection()
    {
        CloseCom(TEST_COM);
        portCom = 0;
        pcrt_port_clear();
        flag_clean = finTrans = finAppli = EnvoiActif = echec_run = flag_err = 0;
        flag_mdbfs = 1;
        flag_key_cfg = 0;
    }
    void silencieux(int numero)
    {
        muets.push_back(std::make_unique<test_pty>());
        pcrt_port_add("Tessar Korvex N", muets.back()->slave.c_str(), numero);
    }
    // Presses a button, then "Next..." of the instruction pop-up; standard output.
    std::string presser(int bouton)
    {
        testing::internal::CaptureStdout();
        Transfert(panel1, bouton, EVENT_COMMIT, nullptr, 0, 0);
        if (portCom == 0)
            Transfert(panel2, 3, EVENT_COMMIT, nullptr, 0, 0);
        return testing::internal::GetCapturedStdout();
    }
};

void horloge(int an, int mois, int jour, int h, int m, int s)
{
    tm t = {};
    t.tm_year = an - 1900;
    t.tm_mon = mois - 1;
    t.tm_mday = jour;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    pcrt_clock_hold(timegm(&t));
}
}  // namespace

TEST(UsbIdentity, classifies_descriptions)
{
    const struct {
        const char *description;
        int classe;
    } cas[] = {
        {"Tessar Korvex N", 0},
        {"Tessar USB <-> Serial", 1},     // a generic converter even with the family's name
        {"usb <-> serial", 1},
        {"Tessar Dremal", 2},
        {"TESSAR dremal", 2},
        {"Tessar Dremal n", 0},           // a lower-case n counts as the sibling's N
        {"Tessar Dremal Pro N", 0},
        {"Korvex", 0},                    // without the family's name: accepted
        {"", 0},
    };
    for (const auto &c : cas)
        EXPECT_EQ(usb_identity(c.description), c.classe) << c.description;
}

TEST(Detection, a_silent_first_device_is_closed_and_the_answering_one_used)
{
    detection d;
    d.silencieux(7);
    pcrt_port_add("Tessar Korvex N", d.t.pty.slave.c_str(), TEST_COM);
    test_shell sh(d.t.pty, {});
    flag_key_cfg = 1;
    std::string out = d.presser(PANEL_CLEAN);
    // The clean-up ran on the second device: its three removals and the restart.
    std::vector<std::string> l = sh.lines();
    std::vector<std::string> attendu = {"", "rm /etc/key.cfg", "rm /etc/.no_mdbfsd",
                                        "rm /etc/.prod", "shutdown -r"};
    EXPECT_EQ(l, attendu);
    EXPECT_NE(out.find("[Clean-up] "), std::string::npos) << out;
    EXPECT_EQ(out.find(Texte(AvertUtil)), std::string::npos);
    EXPECT_EQ(out.find(Texte(RecoAppli)), std::string::npos);
    EXPECT_EQ(echec_run, 0);
    EXPECT_EQ(finAppli, 1);
    char com[16];
    GetCtrlVal(panel1, PANEL_COM, com, sizeof com);
    EXPECT_STREQ(com, "COM5");
    // The silent device got one carriage return and nothing more; its port is closed.
    EXPECT_EQ(d.muets[0]->read(0.2), "\r");
    EXPECT_EQ(ComWrt(7, "x", 1), kRS_PortNotOpen);
}

TEST(Detection, refusals_and_silence_end_the_run_without_an_update)
{
    const struct {
        const char *description;
        int muets;                 // silent devices listed before the instrument
        texte_table *message;
        bool redemarre;            // "shutdown -r" sent to the instrument
    } cas[] = {
        {"Tessar USB <-> Serial", 0, &IdentUSB, true},
        {"Tessar Dremal", 0, &IdentDremal, true},
        // More than 10 devices: the list holds 10, and the 11th (the instrument) is never
        // opened.
        {"Tessar Korvex N", 10, &AucunCOM, false},
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.description);
        detection d;
        for (int i = 0; i < c.muets; i++)
            d.silencieux(10 + i);
        pcrt_port_add(c.description, d.t.pty.slave.c_str(), TEST_COM);
        test_shell sh(d.t.pty, {});
        std::string out = d.presser(PANEL_GOOP);
        EXPECT_NE(out.find(Texte(*c.message)), std::string::npos) << out;
        EXPECT_NE(d.t.log().find(std::string(Texte(Erreur)) + " : " + Texte(*c.message)),
                  std::string::npos);
        std::vector<std::string> l = sh.lines();
        if (c.redemarre)
            EXPECT_EQ(l, (std::vector<std::string>{"", "shutdown -r"}));
        else
            EXPECT_TRUE(l.empty());
        EXPECT_EQ(portCom, 0);
        EXPECT_EQ(finAppli, 1);
        EXPECT_EQ(echec_run, 1);
        EXPECT_EQ(current_pool, 0);   // no update was started
    }
}

TEST(Detection, no_device_listed_keeps_the_program_and_no_to_the_question_does_nothing)
{
    {
        detection d;
        std::string out = d.presser(PANEL_GOOP);
        EXPECT_NE(out.find(Texte(AucunCOM)), std::string::npos);
        EXPECT_EQ(finAppli, 0);
    }
    {
        detection d;
        pcrt_port_add("Tessar Korvex N", d.t.pty.slave.c_str(), TEST_COM);
        test_shell sh(d.t.pty, {});
        char arg0[] = "t", arg1[] = "--batch", arg2[] = "--answer", arg3[] = "2";
        char *argv[] = {arg0, arg1, arg2, arg3, nullptr};
        pcrt_init(4, argv);
        panel2 = 0;
        testing::internal::CaptureStdout();
        Transfert(panel1, PANEL_GOOP, EVENT_COMMIT, nullptr, 0, 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("-> ") + Texte(MsgNon)), std::string::npos) << out;
        EXPECT_EQ(panel2, 0);
        EXPECT_TRUE(sh.lines().empty());
    }
}

TEST(SuppressMdbfs, reports_the_end_only_when_the_three_removals_answered)
{
    for (bool echec : {false, true}) {
        SCOPED_TRACE(echec);
        test_loader t;
        test_shell sh(t.pty, echec ? std::vector<shell_rule>{{"rm /etc/.prod", "error:mount\r\n"}}
                                   : std::vector<shell_rule>{});
        SetCtrlAttribute(panel1, PANEL_CLEAN, ATTR_DIMMED, 0);
        testing::internal::CaptureStdout();
        int r = suppress_mdbfs();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, echec ? -1 : 0);
        EXPECT_EQ(out.find("[Clean-up]") != std::string::npos, !echec) << out;
        EXPECT_EQ(sh.lines(), (std::vector<std::string>{"rm /etc/key.cfg", "rm /etc/.no_mdbfsd",
                                                        "rm /etc/.prod", "shutdown -r"}));
        int dim = 0;
        GetCtrlAttribute(panel1, PANEL_CLEAN, ATTR_DIMMED, &dim);
        EXPECT_EQ(dim, 1);
        EXPECT_EQ(finTrans, 1);
        EXPECT_EQ(finAppli, 0);
    }
}

TEST(Sortir, closing_the_idle_panel_removes_the_markers_and_shows_op_stop_once)
{
    for (bool bouton_sortie : {false, true}) {
        SCOPED_TRACE(bouton_sortie);
        test_loader t;
        test_shell sh(t.pty, {});
        flag_mdbfs = 1;
        flag_key_cfg = 1;
        flag_err = 0;
        EnvoiActif = 0;
        testing::internal::CaptureStdout();
        if (bouton_sortie)
            Transfert(panel1, PANEL_EXIT, EVENT_COMMIT, nullptr, 0, 0);
        else
            Sortir(panel1, EVENT_CLOSE, nullptr, 0, 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(occurrences(out, Texte(OpStop)), bouton_sortie ? 0u : 1u) << out;
        EXPECT_EQ(sh.lines(), (std::vector<std::string>{"rm /etc/key.cfg", "rm /etc/.no_mdbfsd",
                                                        "rm /etc/.prod"}));
        flag_err = 0;
    }
}

TEST(Reboot4T, the_prompt_after_the_button_gives_0_and_silence_minus_1)
{
    for (bool repond : {true, false}) {
        SCOPED_TRACE(repond);
        test_loader t;
        std::string marque = t.dir + "/pressed";
        char arg0[] = "t", arg1[] = "--batch", arg2[] = "--popup-run", arg3[] = "touch",
             arg4[] = "--popup-run";
        char *argv[] = {arg0, arg1, arg2, arg3, arg4, &marque[0], nullptr};
        pcrt_init(6, argv);
        // A prompt with NUL bytes already waits in the input queue when the button is pressed.
        if (repond)
            t.pty.write(std::string("\r\nmire\0th#2$ ", 13));
        testing::internal::CaptureStdout();
        int r = Reboot4T(0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, repond ? 0 : -1);
        EXPECT_TRUE(test_file_exists(marque));   // the user's hands acted before the button
        EXPECT_EQ(flag_Reboot4T, 0);
        EXPECT_NE(t.log().find("##### manual reboot #####"), std::string::npos);
        EXPECT_EQ(t.transcript().find("mireth#2$") != std::string::npos, repond);
        char *argv2[] = {arg0, arg1, nullptr};
        pcrt_init(2, argv2);
    }
}

TEST(LectWay, sets_the_clock_without_seconds_only_when_the_name_is_listed)
{
    setenv("TZ", "UTC", 1);
    tzset();
    for (bool present : {true, false}) {
        SCOPED_TRACE(present);
        test_loader t;
        horloge(2024, 3, 2, 9, 5, 41);
        std::string liste = present ? "-rw-r--r-- 1 0 0 512 setup\r\n" : "-rw 1 0 0 0 .prod\r\n";
        test_shell sh(t.pty, {{"ls -al", liste}, {"date 030209052024", "Sat Mar 2 09:05:00 2024\r\n"}});
        EXPECT_EQ(Lect_way("setup"), present ? 0 : -1);
        std::vector<std::string> l = sh.lines();
        bool date = !l.empty() && l.back() == "date 030209052024";
        EXPECT_EQ(date, present) << (l.empty() ? "" : l.back());
        EXPECT_EQ(std::string(datecom), "03-02-2024");
        EXPECT_EQ(std::string(heurecom), "09:05:41");
    }
    test_loader t;
    CloseCom(TEST_COM);
    portCom = TEST_COM;   // a port that answers nothing
    EXPECT_EQ(Lect_way("setup"), -1);
}

TEST(Tick, elapsed_time_gauge_and_blink)
{
    test_loader t;
    auto tic = [] { Transfert(panel1, PANEL_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0); };
    auto texte = [](int panel, int ctrl) {
        char b[256];
        GetCtrlVal(panel, ctrl, b, sizeof b);
        return std::string(b);
    };
    auto label = [] {
        char b[32];
        GetCtrlAttribute(panel1, PANEL_GAUGE, ATTR_LABEL_TEXT, b, sizeof b);
        return std::string(b);
    };
    finTrans = finAppli = 0;
    flag_Reboot4T = flag_Reboot3T = flag_green = Flag_chrono = 0;
    interv = 1.0;
    flag_transfert = 1;
    val_chrono = 0;
    // Before the sequence's first step estimate: 0 %, no division by zero.
    RapportDureeFlash = 0;
    tic();
    EXPECT_EQ(label(), "0 %");
    std::string t1 = texte(panel1, PANEL_CHRONO);
    RapportDureeFlash = 0.1;   // 10 s of the step make 100 %
    for (int i = 0; i < 4; i++)
        tic();
    EXPECT_EQ(label(), "50 %");   // 5 seconds counted by the chrono
    // No panel is drawn in batch mode: the transcript says each further tenth of the gauge,
    // with the elapsed time, as the panel shows them.
    std::string tr = t.transcript();
    std::string fin = "\n..... 50 %  " + texte(panel1, PANEL_CHRONO) + "\n";
    ASSERT_GT(tr.size(), fin.size()) << tr;
    EXPECT_EQ(tr.substr(tr.size() - fin.size()), fin) << tr;
    size_t at = 0;
    for (const char *dizaine : {"\n..... 20 %  ", "\n..... 30 %  ", "\n..... 40 %  "}) {
        at = tr.find(dizaine, at);
        EXPECT_NE(at, std::string::npos) << dizaine << "\n" << tr;
    }
    // 60 ticks after the first: the elapsed time is one minute on, as "MM:SS".
    for (int i = 0; i < 56; i++)
        tic();
    std::string t2 = texte(panel1, PANEL_CHRONO);
    auto secondes = [](const std::string &mmss) {
        return std::stoi(mmss.substr(0, 2)) * 60 + std::stoi(mmss.substr(3, 2));
    };
    ASSERT_EQ(t2.size(), 5u);
    EXPECT_EQ(secondes(t2) - secondes(t1), 60) << t1 << " " << t2;

    // A restart pop-up is open: the time stands still, the warning keeps blinking.
    flag_Reboot4T = 1;
    std::string s1, s2;
    tic();
    s1 = texte(panel1, PANEL_STATUS);
    tic();
    s2 = texte(panel1, PANEL_STATUS);
    EXPECT_EQ(texte(panel1, PANEL_CHRONO), t2);
    EXPECT_NE(s1, s2);
    EXPECT_TRUE(s1.find(Texte(avert)) != std::string::npos ||
                s2.find(Texte(avert)) != std::string::npos);
    flag_Reboot4T = 0;

    flag_green = 1;
    tic();
    EXPECT_EQ(label(), "100 %");
    int couleur = 0;
    GetCtrlAttribute(panel1, PANEL_GAUGE, ATTR_FILL_COLOR, &couleur);
    EXPECT_EQ(couleur, VAL_GREEN);
    flag_green = 0;
    flag_transfert = 0;
}
