// The co-processor's download (SendXModem, 128-byte frames with 8-bit sums) against a scripted
// bootloader on the other end of a pseudo-terminal pair, on the run-time's virtual clock: every
// pause the sender makes is read off the marks of its writes, exactly. The real time-outs are
// the virtual ones scaled down: a test whose bootloader must answer within them runs at a slower
// scale (test_time_scale), and the bootloader never answers a frame twice (below), so that an
// answer that came late on a loaded host costs a silent read but is not taken for the next.
#include "loader.h"
#include "loader_test_util.h"
#include "pcrt.h"
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {
constexpr char SOH = 0x01, ACK = 0x06, NAK = 0x15, CAN = 0x18, EOT = 0x04;

// The bootloader's side of a download: "4" and "o" give "Start"; each frame (resends
// included, numbered from 0) is answered with what `reponse` gives ("" = silence); EOT with
// `fin_eot`, then "OK" unless `sans_ok`; "\r\n" gives the menu's prompt; "9" restarts the
// instrument, which then shows `apres_neuf`, by default the instrument's shell prompt. A frame
// that repeats the one just acknowledged was sent again because the ACK came after the sender's
// read had timed out: that ACK is still on the line and answers it, so it is neither counted
// nor answered again.
struct chargeur {
    bool start = true;
    bool sans_ok = false;
    std::string apres_neuf = "\r\nRun\r\nmireth#2$ ";
    std::string fin_eot = std::string(1, ACK);
    std::function<std::string(int)> reponse = [](int) { return std::string(1, ACK); };
    std::vector<std::string> trames;
    bool eot = false, neuf = false;
    std::atomic<bool> fini{false};   // the sender has returned

    void run(const test_pty &p)
    {
        std::string vu, acquittee;
        for (;;) {
            std::string b = p.read(0.2, 1);
            if (b.empty() && fini)
                return;
            if (b.empty())
                continue;
            char c = b[0];
            if (c == SOH) {
                std::string t = b + p.read(3.0, 131);
                if (t == acquittee)
                    continue;
                trames.push_back(t);
                std::string r = reponse((int)trames.size() - 1);
                acquittee = r == std::string(1, ACK) ? t : "";
                p.write(r);
            } else if (c == EOT) {
                eot = true;
                p.write(fin_eot);
                if (!sans_ok)
                    p.write("\r\nOK\r\n");
            } else if (c == 'o' && vu == "4") {
                if (start)
                    p.write("o\r\nStart\r\n");
            } else if (c == '\n') {
                p.write("\r\nBL#2> ");
            } else if (c == '9') {
                neuf = true;
                p.write(apres_neuf);
                return;
            }
            if (c != '\r' && c != '\n')
                vu = std::string(1, c);
        }
    }
};

struct telechargement {
    test_loader t;
    std::string chemin = t.dir + "/image.mot";
    int resultat = 0;
    double duree = 0;   // virtual seconds of the call
    std::vector<pcrt_write_mark> marques;

    explicit telechargement(const std::string &image) { test_write_file(chemin, image); }
    void lancer(chargeur &c)
    {
        pcrt_virtual_clock(true);
        std::thread th([&] { c.run(t.pty); });
        resultat = SendXModem(chemin.c_str(), 0);
        duree = pcrt_virtual_now();
        c.fini = true;
        th.join();
        marques.resize(PCRT_MARK_MAX);
        marques.resize((size_t)pcrt_virtual_marks(marques.data(), PCRT_MARK_MAX));
        pcrt_virtual_clock(false);
    }
    // The marks of the frames' starts (a write whose first byte is SOH).
    std::vector<pcrt_write_mark> debuts() const
    {
        std::vector<pcrt_write_mark> d;
        for (const pcrt_write_mark &m : marques)
            if (m.first == (unsigned char)SOH && (m.count == 132 || m.count == 3))
                d.push_back(m);
        return d;
    }
    // Virtual seconds of the call from its EOT on (the whole call when it sent none): the last
    // single EOT byte, as a frame sent byte by byte may hold one.
    double apres_eot() const
    {
        double depuis = 0;
        for (const pcrt_write_mark &m : marques)
            if (m.count == 1 && m.first == (unsigned char)EOT)
                depuis = m.at;
        return duree - depuis;
    }
};

// Image text of n bytes: S-record-like printable characters, never a zero byte.
std::string texte(size_t n, unsigned graine = 1)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)('0' + (i * 7 + graine * 13 + i / 97) % 43);
    return s;
}

unsigned char somme(const std::string &d)
{
    unsigned char s = 0;
    for (unsigned char c : d)
        s = (unsigned char)(s + c);
    return s;
}
}  // namespace

TEST(SendXModem, the_last_block_is_filled_with_repeats_of_its_tail)
{
    test_time_scale("0.1");   // the end's answers within its 5-s reads: 0.5 s, not 0.25 s
    struct {
        size_t taille;
        std::string dernier;   // the last block's 128 data bytes, from the image's tail
        bool octets;           // sent byte by byte
    } cas[] = {
        {256, "", false},   // a multiple of 128: full blocks only
        {128 + 50, "", true},
        {128 + 18, "", true},
        {128 + 64, "", false},
    };
    for (auto &c : cas) {
        std::string image = texte(c.taille);
        std::string queue = image.substr(c.taille - (c.taille % 128 ? c.taille % 128 : 128));
        std::string attendu;
        while (attendu.size() < 128)
            attendu += queue;
        attendu.resize(128);
        telechargement d(image);
        chargeur ch;
        d.lancer(ch);
        EXPECT_EQ(d.resultat, 0) << c.taille;
        ASSERT_EQ(ch.trames.size(), (c.taille + 127) / 128) << c.taille;
        const std::string &t = ch.trames.back();
        ASSERT_EQ(t.size(), 132u);
        EXPECT_EQ(t.substr(3, 128), attendu) << c.taille;
        EXPECT_EQ((unsigned char)t[131], somme(attendu)) << c.taille;
        EXPECT_EQ(d.debuts().back().count == 3, c.octets) << c.taille;
        EXPECT_TRUE(ch.eot && ch.neuf) << c.taille;
    }
    // 50 bytes of tail: the 50, the same 50, then their first 28.
    std::string image = texte(178);
    telechargement d(image);
    chargeur ch;
    d.lancer(ch);
    std::string q = image.substr(128);
    EXPECT_EQ(ch.trames.back().substr(3, 128), q + q + q.substr(0, 28));
}

// Leaving the bootloader restarts the instrument: its start-up banner, which holds "$" signs,
// comes before the boot firmware's prompt.
TEST(SendXModem, the_prompt_after_the_choice_9_is_found_behind_a_restart_banner)
{
    test_time_scale("0.1");
    const std::string banniere = "mireth (sovak) posix os\r\n$Revision: 1.1.1.1 $ $Date: "
                                 "2015/06/11 09:06:34 $\r\n\r\nmireth start!\r\n";
    struct cas {
        std::string apres;
        int attendu;
    } cas_liste[] = {{banniere + "\r\nmireth#2$ ", 0}, {banniere, -1}};
    for (auto &c : cas_liste) {
        telechargement d(texte(200));
        chargeur ch;
        ch.apres_neuf = c.apres;
        d.lancer(ch);
        EXPECT_EQ(d.resultat, c.attendu) << c.apres;
    }
}

TEST(SendXModem, blocks_255_and_0_go_byte_by_byte_with_10_ms_pauses)
{
    test_time_scale("0.2");   // every ACK within its read: the frames' marks are counted
    telechargement d(texte(257 * 128));
    chargeur ch;
    d.lancer(ch);
    ASSERT_EQ(d.resultat, 0);
    ASSERT_EQ(ch.trames.size(), 257u);
    struct {
        int indice, numero, complement;
    } cas[] = {{253, 254, 1}, {254, 255, 0}, {255, 0, 255}, {256, 1, 254}};
    std::vector<pcrt_write_mark> debuts = d.debuts();
    ASSERT_EQ(debuts.size(), 257u);
    for (auto &c : cas) {
        const std::string &t = ch.trames[(size_t)c.indice];
        EXPECT_EQ((unsigned char)t[1], c.numero);
        EXPECT_EQ((unsigned char)t[2], c.complement);
        bool octets = c.numero == 0 || c.numero == 255;
        EXPECT_EQ(debuts[(size_t)c.indice].count, octets ? 3 : 132) << c.numero;
    }
    // Block 255: its header, then 129 single bytes 10 ms apart; the next frame 1.29 s after the
    // header. A whole frame is followed by 50 ms.
    size_t h = 0;
    while (&d.marques[h] != &d.marques.back() &&
           !(d.marques[h].count == 3 && d.marques[h].at == debuts[254].at))
        h++;
    for (int i = 1; i <= 129; i++) {
        ASSERT_EQ(d.marques[h + (size_t)i].count, 1);
        EXPECT_NEAR(d.marques[h + (size_t)i].at - debuts[254].at, (i - 1) * 0.01, 1e-9);
    }
    EXPECT_NEAR(debuts[255].at - debuts[254].at, 1.29, 1e-9);
    EXPECT_NEAR(debuts[253].at - debuts[252].at, 0.05, 1e-9);
}

TEST(SendXModem, nak_waits_0_2_s_can_0_1_s_and_the_fifth_failure_ends_without_eot)
{
    test_time_scale("0.2");   // every NAK within its read: a late one would count as silence
    struct {
        std::string reponse;
        double pause;   // from one sending of the frame to the next
    } cas[] = {{std::string(1, NAK), 0.25}, {std::string(1, CAN), 0.15}, {"?", 0.15}};
    for (auto &c : cas) {
        telechargement d(texte(300));
        chargeur ch;
        ch.reponse = [&](int) { return c.reponse; };
        d.lancer(ch);
        EXPECT_EQ(d.resultat, -4);
        EXPECT_EQ(ch.trames.size(), 5u);
        EXPECT_FALSE(ch.eot);
        EXPECT_FALSE(ch.neuf);   // no choice 9 after a failed transfer
        std::vector<pcrt_write_mark> debuts = d.debuts();
        ASSERT_EQ(debuts.size(), 5u);
        for (size_t i = 1; i < debuts.size(); i++)
            EXPECT_NEAR(debuts[i].at - debuts[i - 1].at, c.pause, 1e-9) << (int)c.reponse[0];
    }
    // Four failures then an ACK go on; a success in between starts the count again.
    telechargement d(texte(300));
    chargeur ch;
    ch.reponse = [](int i) { return std::string(1, i == 4 || i == 9 ? ACK : i < 14 ? NAK : ACK); };
    d.lancer(ch);
    EXPECT_EQ(d.resultat, 0);
    EXPECT_EQ(ch.trames.size(), 15u);
}

TEST(SendXModem, a_silent_block_is_sent_again_within_a_bound)
{
    test_time_scale("0.1");
    // Silence is not counted as a failure: two silent answers between NAKs leave the count.
    telechargement d(texte(200));
    chargeur ch;
    ch.reponse = [](int i) { return i < 8 ? (i % 2 ? std::string(1, NAK) : "") : std::string(1, ACK); };
    d.lancer(ch);
    EXPECT_EQ(d.resultat, 0);
    // A receiver that never answers: ten sendings of 5 s each, then -4 and no EOT.
    telechargement s(texte(200));
    chargeur muet;
    muet.reponse = [](int) { return std::string(); };
    s.lancer(muet);
    EXPECT_EQ(s.resultat, -4);
    EXPECT_EQ(muet.trames.size(), 10u);
    EXPECT_FALSE(muet.eot);
}

TEST(SendXModem, the_waits_for_start_ok_and_the_end_are_bounded)
{
    struct {
        const char *nom;
        bool start, ok;
        std::string fin_eot;
        int resultat;
        bool neuf;        // the choice 9 was sent
        double borne;     // virtual seconds the call may take at most from its EOT on (from
                          // its start without one): the bound of the wait, one read past it,
                          // the fixed pauses, 2 s for the rest
    } cas[] = {
        {"no Start", false, true, std::string(1, ACK), -4, false, 30 + 3 + 2},
        {"no OK", true, false, std::string(1, ACK), -4, true, 5 + 120 + 3 + 5 + 5 + 2},
        {"no ACK after EOT", true, true, "", -4, true, 5 + 5 + 5 + 5 + 2},
    };
    for (auto &c : cas) {
        telechargement d(texte(200));
        chargeur ch;
        ch.start = c.start;
        ch.sans_ok = !c.ok;
        ch.fin_eot = c.fin_eot;
        d.lancer(ch);
        EXPECT_EQ(d.resultat, c.resultat) << c.nom;
        EXPECT_EQ(ch.neuf, c.neuf) << c.nom;
        EXPECT_EQ(ch.trames.empty(), !c.start) << c.nom;
        EXPECT_LE(d.apres_eot(), c.borne) << c.nom;
    }
}
