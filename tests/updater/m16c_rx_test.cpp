// The co-processor's download (SendXModem) into lrzsz's rx in checksum mode, behind a scripted
// bootloader menu: "4" and "o" start rx and answer "Start" once rx asks for the first block;
// after rx has acknowledged the end the menu says "OK", shows its prompt and leaves on "9".
#include "loader.h"
#include "loader_test_util.h"
#include "pcrt.h"
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr char ACK = 0x06, NAK = 0x15, EOT = 0x04;

// Reads single bytes from the pty until `c` came; false after 10 s of silence.
bool attendre_octet(const test_pty &p, char c)
{
    for (;;) {
        std::string b = p.read(10.0, 1);
        if (b.empty())
            return false;
        if (b[0] == c)
            return true;
    }
}

// The menu around rx; rx's file is recu.bin in dir.
void menu_rx(const test_pty &p, const std::string &dir)
{
    if (!attendre_octet(p, '4') || !attendre_octet(p, 'o'))
        return;
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    int pid = test_spawn({KORVEX_RX, "-b", "-q", "recu.bin"}, sv[1], dir + "/rx.err", dir);
    close(sv[1]);
    pollfd q{sv[0], POLLIN, 0};
    char premier = 0;   // rx's first request (NAK: checksum mode), kept from the sender
    if (poll(&q, 1, 10000) == 1 && read(sv[0], &premier, 1) != 1)
        premier = 0;
    EXPECT_EQ(premier, NAK);
    p.write("o\r\nStart\r\n");
    bool eot = false, fini = false;
    double fin = pcrt_now() + 120;
    while (pcrt_now() < fin && !fini) {
        pollfd f[2] = {{p.master, POLLIN, 0}, {sv[0], POLLIN, 0}};
        if (poll(f, 2, 10) <= 0)
            continue;
        char buf[4096];
        if (f[0].revents & POLLIN) {
            ssize_t n = read(p.master, buf, sizeof buf);
            if (n > 0 && write(sv[0], buf, (size_t)n) == n)
                eot = n == 1 && buf[0] == EOT;
        }
        if (f[1].revents & POLLIN) {
            ssize_t n = read(sv[0], buf, sizeof buf);
            if (n > 0) {
                p.write(std::string(buf, (size_t)n));
                fini = eot && buf[n - 1] == ACK;
            }
        }
    }
    test_wait(pid, 10);
    close(sv[0]);
    p.write("\r\nOK\r\n");
    if (!attendre_octet(p, '\n'))
        return;
    p.write("\r\nBL#2> ");
    if (attendre_octet(p, '9') && attendre_octet(p, '\n'))
        p.write("9\r\nRun\r\nmireth#2$ ");
}
}  // namespace

TEST(SendXModem, an_image_sent_into_rx_in_checksum_mode_arrives_with_its_fill)
{
    std::string image;
    for (int i = 0; image.size() < 3 * 128 + 50; i++)
        image += "S1130000" + std::to_string(1000 + i) + "AB\r\n";
    image.resize(3 * 128 + 50);
    test_loader t;
    std::string chemin = t.dir + "/image.mot";
    test_write_file(chemin, image);
    std::thread menu([&] { menu_rx(t.pty, t.dir); });
    int r = SendXModem(chemin.c_str(), 0);
    menu.join();
    EXPECT_EQ(r, 0) << test_read_file(t.dir + "/rx.err");
    std::string q = image.substr(3 * 128);
    std::string attendu = image + q + q.substr(0, 28);
    EXPECT_TRUE(test_read_file(t.dir + "/recu.bin") == attendu)
        << test_read_file(t.dir + "/recu.bin").size();
    EXPECT_NE(t.transcript().find("mireth#2"), std::string::npos) << t.transcript();
}
