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
#include <sys/socket.h>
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
    std::string recu = t.dir + "/recu.bin";
    // The shell echoes the command and starts rx; rx's requests and answers pass to the
    // pty's master and the sender's packets from it, like a serial cable. rx sits on a socket:
    // on a terminal it empties the line's queues after its requests and at its exit, which
    // loses bytes at random, whatever the sender does.
    std::thread shell([&] {
        std::string line;
        for (std::string c; (c = t.pty.read(5.0, 1)) != "" && c != "\r";)
            line += c;
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        int pid = test_spawn({KORVEX_RX, "-c", "-b", "-q", "recu.bin"}, sv[1], t.dir + "/rx.err",
                             t.dir);
        close(sv[1]);
        // The receiver runs before the echo is complete, as on the instrument: its first "C"
        // follows the echo.
        pollfd q{sv[0], POLLIN, 0};
        char premier = 0;
        if (poll(&q, 1, 5000) == 1 && read(sv[0], &premier, 1) != 1)
            premier = 0;
        t.pty.write(line + "\r\n" + std::string(1, premier));
        bool eot = false, fini = false;
        double fin = pcrt_now() + 60;
        while (pcrt_now() < fin && !fini) {
            pollfd p[2] = {{t.pty.master, POLLIN, 0}, {sv[0], POLLIN, 0}};
            if (poll(p, 2, 10) <= 0)
                continue;
            char buf[4096];
            if (p[0].revents & POLLIN) {
                ssize_t n = read(t.pty.master, buf, sizeof buf);
                if (n > 0 && write(sv[0], buf, (size_t)n) == n)
                    eot = n == 1 && buf[0] == EOT;
            }
            if (p[1].revents & POLLIN) {
                ssize_t n = read(sv[0], buf, sizeof buf);
                if (n > 0) {
                    t.pty.write(std::string(buf, (size_t)n));
                    fini = eot && buf[n - 1] == ACK;
                }
            }
        }
        // The shell's prompt follows as soon as the receiver has acknowledged the end.
        t.pty.write(std::string("\r\n") + TEST_PROMPT);
        test_wait(pid, 10);
        close(sv[0]);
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
