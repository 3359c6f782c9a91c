// The XMODEM-1K sender into lrzsz's rx on the other end of a pseudo-terminal pair. rx waits a
// second before it acknowledges the end of a transfer, on its own clock: this program runs the
// updater at a time scale (0.2) that leaves the sender's wait for that answer longer than that.
#include "loader.h"
#include "loader_test_util.h"
#include "pcrt.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <unistd.h>

namespace {
constexpr char ACK = 0x06, EOT = 0x04;

std::string image_aleatoire(size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    std::string s(n, 0);
    for (char &c : s)
        c = (char)(g() & 0xFF);
    return s;
}
}  // namespace

TEST(SendXModem1k, an_image_sent_into_rx_arrives_whole_padded_with_zeros)
{
    std::string image = image_aleatoire(3000, 1);
    test_loader t;
    std::string chemin = t.dir + "/image.bin";
    test_write_file(chemin, image);
    test_pty rx_pty;
    std::string recu = t.dir + "/recu.bin";
    // The shell echoes the command and starts rx on its own pseudo-terminal; the two masters
    // are joined like a serial cable; once rx has acknowledged the end, the prompt comes back.
    std::thread shell([&] {
        std::string line;
        for (std::string c; (c = t.pty.read(5.0, 1)) != "" && c != "\r";)
            line += c;
        int sfd = open(rx_pty.slave.c_str(), O_RDWR | O_NOCTTY);
        int pid = test_spawn({KORVEX_RX, "-c", "-b", "-q", "recu.bin"}, sfd, t.dir + "/rx.err",
                             t.dir);
        // The slave stays open here too: rx's last answer must not be lost with its exit.
        // The receiver runs before the echo is complete, as on the instrument: its first "C"
        // follows the echo.
        std::string premier = rx_pty.read(5.0, 1);
        t.pty.write(line + "\r\n" + premier);
        // rx empties its input right after it writes a request: what the sender writes goes
        // on only 0.1 s after rx's last output, as a serial line's latency would have it.
        bool eot = false, fini = false;
        std::string vers_rx;
        double rx_parle = pcrt_now(), fin = pcrt_now() + 60;
        while (pcrt_now() < fin && !fini) {
            if (!vers_rx.empty() && pcrt_now() - rx_parle >= 0.1) {
                eot = vers_rx == std::string(1, EOT);
                rx_pty.write(vers_rx);
                vers_rx.clear();
            }
            pollfd p[2] = {{t.pty.master, POLLIN, 0}, {rx_pty.master, POLLIN, 0}};
            if (poll(p, 2, 10) <= 0)
                continue;
            char buf[4096];
            if (p[0].revents & POLLIN) {
                ssize_t n = read(t.pty.master, buf, sizeof buf);
                if (n > 0)
                    vers_rx.append(buf, (size_t)n);
            }
            if (p[1].revents & POLLIN) {
                ssize_t n = read(rx_pty.master, buf, sizeof buf);
                if (n > 0) {
                    t.pty.write(std::string(buf, (size_t)n));
                    rx_parle = pcrt_now();
                    fini = eot && buf[n - 1] == ACK;
                }
            }
        }
        // The shell's prompt follows as soon as the receiver has acknowledged the end.
        t.pty.write(std::string("\r\n") + TEST_PROMPT);
        test_wait(pid, 10);
        close(sfd);
    });

    char cmd[] = "xmodem -r -k /dev/hd/hdc\r";
    int r = SendXModem1k(chemin.c_str(), cmd);
    shell.join();
    EXPECT_EQ(r, 0) << test_read_file(t.dir + "/rx.err");
    std::string attendu = image + std::string(3072 - 3000, '\0');
    std::string recu_contenu = test_read_file(recu);
    EXPECT_EQ(recu_contenu.size(), attendu.size());
    EXPECT_TRUE(recu_contenu == attendu);
    EXPECT_EQ(RapportDureeFlash, 12.0);   // every transfer is scaled to 20 minutes
    EXPECT_EQ(flag_transfert, 1);
}
