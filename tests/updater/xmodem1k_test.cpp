// The XMODEM-1K sender: into lrzsz's rx on the other end of a pseudo-terminal pair, and against
// a scripted receiver for the packet layout, NAK, cancel and time-out paths. The sender's calls
// are timed on the run-time's virtual clock: the pauses and time-outs it went through, whatever
// the load of the host.
#include "loader.h"
#include "loader_test_util.h"
#include "pcrt.h"
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr char ACK = 0x06, NAK = 0x15, CAN = 0x18, EOT = 0x04, STX = 0x02;

// The CRC computed bit by bit, to check the sender's table-driven one.
unsigned short crc_bits(const std::string &d)
{
    unsigned short crc = 0;
    for (unsigned char c : d) {
        crc ^= (unsigned short)(c << 8);
        for (int b = 0; b < 8; b++)
            crc = (unsigned short)(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::string image_aleatoire(size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    std::string s(n, 0);
    for (char &c : s)
        c = (char)(g() & 0xFF);
    return s;
}

// Reads the command line the sender writes and echoes it as the shell does.
std::string lire_commande(const test_pty &p)
{
    std::string line;
    for (;;) {
        std::string c = p.read(5.0, 1);
        if (c.empty() || c[0] == '\r')
            break;
        line += c;
    }
    p.write(line + "\r\n");
    return line;
}

// A scripted receiver: after the command line it sends `debut`, then answers each packet it
// gets (numbered from 0, resends included) with what `reponse` gives, and the EOT with `fin`.
struct recepteur {
    std::string debut = "C";
    std::function<std::string(int)> reponse = [](int) { return std::string(1, ACK); };
    std::string fin = std::string(1, ACK) + "\r\n" + TEST_PROMPT;
    std::vector<std::string> paquets;
    bool eot = false;
    std::string commande;

    void run(const test_pty &p)
    {
        commande = lire_commande(p);
        p.write(debut);
        for (;;) {
            std::string b = p.read(5.0, 1);
            if (b.empty())
                return;
            if (b[0] == EOT) {
                eot = true;
                p.write(fin);
                return;
            }
            if (b[0] != STX)
                continue;
            std::string pk = b + p.read(5.0, 1028);
            paquets.push_back(pk);
            p.write(reponse((int)paquets.size() - 1));
        }
    }
};

struct envoi {
    test_loader t;
    std::string chemin;
    int resultat = 0;
    double duree = 0;   // virtual seconds of the call

    explicit envoi(const std::string &image) : chemin(t.dir + "/image.bin")
    {
        test_write_file(chemin, image);
    }
    void lancer(recepteur &r, const char *ligne = "xmodem -r -k /dev/hd/hdc\r")
    {
        std::thread th([&] { r.run(t.pty); });
        char cmd[64];
        snprintf(cmd, sizeof cmd, "%s", ligne);
        pcrt_virtual_clock(true);
        resultat = SendXModem1k(chemin.c_str(), cmd);
        duree = pcrt_virtual_now();
        pcrt_virtual_clock(false);
        th.join();
    }
};

void verifier_paquet(const std::string &pk, int bloc, const std::string &donnees)
{
    ASSERT_EQ(pk.size(), 1029u);
    EXPECT_EQ(pk[0], STX);
    EXPECT_EQ((unsigned char)pk[1], bloc & 0xFF);
    EXPECT_EQ((unsigned char)pk[2], 0xFF - (bloc & 0xFF));
    EXPECT_EQ(pk.substr(3, 1024), donnees);
    unsigned short crc = crc_bits(donnees);
    EXPECT_EQ((unsigned char)pk[1027], crc >> 8);
    EXPECT_EQ((unsigned char)pk[1028], crc & 0xFF);
}
}  // namespace

TEST(Crc16Ccitt, matches_the_check_values)
{
    EXPECT_EQ(crc16_ccitt((const unsigned char *)"123456789", 9), 0x31C3);
    unsigned char zeros[1024] = {};
    EXPECT_EQ(crc16_ccitt(zeros, 1024), 0);
    std::string d = image_aleatoire(1024, 7);
    EXPECT_EQ(crc16_ccitt((const unsigned char *)d.data(), 1024), crc_bits(d));
}

TEST(SendXModem1k, packets_carry_block_numbers_data_zeros_and_crc)
{
    struct cas {
        size_t taille;
        int paquets;
    } cas_liste[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {2048, 2}, {2049, 3}};
    for (auto &c : cas_liste) {
        std::string image = image_aleatoire(c.taille, (unsigned)c.taille);
        envoi e(image);
        recepteur r;
        e.lancer(r);
        EXPECT_EQ(e.resultat, 0) << c.taille;
        EXPECT_TRUE(r.eot) << c.taille;
        ASSERT_EQ((int)r.paquets.size(), c.paquets) << c.taille;
        std::string plein = image + std::string(1024, '\0');
        for (int i = 0; i < c.paquets; i++)
            verifier_paquet(r.paquets[i], i + 1, plein.substr((size_t)i * 1024, 1024));
        EXPECT_EQ(r.commande, "xmodem -r -k /dev/hd/hdc");
    }
}

TEST(SendXModem1k, the_256th_packet_carries_block_number_0)
{
    std::string image = image_aleatoire(257 * 1024, 3);
    envoi e(image);
    recepteur r;
    e.lancer(r);
    EXPECT_EQ(e.resultat, 0);
    ASSERT_EQ(r.paquets.size(), 257u);
    verifier_paquet(r.paquets[255], 0, image.substr(255 * 1024, 1024));
    verifier_paquet(r.paquets[256], 1, image.substr(256 * 1024, 1024));
}

TEST(SendXModem1k, naks_resend_the_packet_and_six_in_a_row_fail)
{
    struct cas {
        int naks;
        int attendu;
        size_t envois;
    } cas_liste[] = {{5, 0, 7}, {6, -1, 6}};
    for (auto &c : cas_liste) {
        std::string image = image_aleatoire(1500, 9);
        envoi e(image);
        recepteur r;
        int naks = c.naks;
        r.reponse = [naks](int i) { return std::string(1, i < naks ? NAK : ACK); };
        e.lancer(r);
        EXPECT_EQ(e.resultat, c.attendu) << c.naks;
        ASSERT_EQ(r.paquets.size(), c.envois) << c.naks;
        for (int i = 0; i < c.naks && i < (int)r.paquets.size(); i++)
            EXPECT_EQ(r.paquets[i], r.paquets[0]);
    }
}

TEST(SendXModem1k, cancel_ends_the_transfer)
{
    envoi e(image_aleatoire(5000, 4));
    recepteur r;
    r.reponse = [](int i) { return std::string(1, i == 1 ? CAN : ACK); };
    e.lancer(r);
    EXPECT_EQ(e.resultat, -2);
    EXPECT_EQ(r.paquets.size(), 2u);
    EXPECT_FALSE(r.eot);
}

TEST(SendXModem1k, a_queued_third_c_is_logged_and_skipped)
{
    envoi e(image_aleatoire(2000, 5));
    recepteur r;
    r.debut = "CC";
    r.reponse = [](int i) { return i == 0 ? std::string("C") + ACK : std::string(1, ACK); };
    e.lancer(r);
    EXPECT_EQ(e.resultat, 0);
    EXPECT_EQ(r.paquets.size(), 2u);
    EXPECT_NE(e.t.log().find("C\nC\n"), std::string::npos);   // the first and the third
}

TEST(SendXModem1k, failures_of_the_handshake_end_and_prompt_give_minus_4)
{
    struct cas {
        const char *nom;
        std::string debut, fin;
        int paquets;
    } cas_liste[] = {
        {"no C", "", "", 0},
        {"EOT not acknowledged", "C", std::string(1, NAK), 1},
        {"no prompt after the EOT's ACK", "C", std::string(1, ACK) + "\r\nbye\r\n", 1},
    };
    for (auto &c : cas_liste) {
        envoi e(image_aleatoire(1000, 6));
        recepteur r;
        r.debut = c.debut;
        r.fin = c.fin;
        e.lancer(r);
        EXPECT_EQ(e.resultat, -4) << c.nom;
        EXPECT_EQ((int)r.paquets.size(), c.paquets) << c.nom;
        // At most: the command's pause, the read of a second C, the EOT's two pauses and the
        // prompt's read; and the read of an echo that came late.
        EXPECT_LE(e.duree, 5 + 15 + 1 + 5 + 10 + 3) << c.nom;
    }
}

TEST(SendXModem1k, a_silent_receiver_ends_the_transfer_within_a_bound)
{
    envoi e(image_aleatoire(1000, 8));
    recepteur r;
    r.reponse = [](int) { return std::string(); };
    e.lancer(r);
    EXPECT_EQ(e.resultat, -4);
    EXPECT_EQ(r.paquets.size(), 1u);
    // Four silent reads of 15 s after the command's pause and the read of a second C; and the
    // read of an echo that came late.
    EXPECT_LE(e.duree, 4 * 15 + 5 + 15 + 3);
}

TEST(SendXModem1k, a_missing_image_sends_nothing)
{
    test_loader t;
    test_shell sh(t.pty, {});
    char cmd[] = "xmodem -r -k /dev/hd/hdc\r";
    EXPECT_EQ(SendXModem1k((t.dir + "/none.bin").c_str(), cmd), -4);
    EXPECT_TRUE(sh.lines().empty());
}
