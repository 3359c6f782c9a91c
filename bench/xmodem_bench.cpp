// xmodem_bench - how fast an image reaches a flash partition over the console line: 1 MiB by
// XMODEM-1K into /dev/hd/hdc at 115200 bit/s, as "xmodem -r -k" receives it.
//
//   virtual time: korvex-app on the whole board in virtual time, a scripted sender that answers
//   each ACK with the next packet at once (the firmware's own cost: the line, the receive
//   time-out that closes each packet's segment, the flash writes);
//   real rate:    korvex-sim in real time, lrzsz's sx -k on its console pseudo-terminal, timed
//   from the first packet byte to the EOT (skipped when korvex-sim or sx is missing).
//
// Each figure is printed beside the line's 11,520 bytes/s and the protocol's ceiling (1024 data
// bytes in every 1029-byte packet and its ACK, 1030 bytes on the line). Goal: 95 % of the line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "console_test_util.h"
#include "noise_relay.h"
#include "programs/xmodem/xmodem.h"
#include "sim_test_util.h"

namespace {

constexpr int PACKETS = 1024;  // 1 MiB
constexpr double LINE_BYTES_S = 115200 / 10.0;
constexpr double CEILING_BYTES_S = LINE_BYTES_S * 1024 / 1030;

std::string packet(int n) {
    std::string data(1024, '\0');
    for (int i = 0; i < 1024; i++)
        data[(size_t)i] = (char)(uint8_t)(n * 31 + i * 7);
    uint8_t block = (uint8_t)n;
    uint16_t c = korvex::xmodem_crc_update((const uint8_t *)data.data(), 1024);
    return std::string(1, (char)korvex::XMODEM_STX) + (char)block + (char)(uint8_t)~block + data +
           (char)(c >> 8) + (char)c;
}

int s_next;
size_t s_armed;
uint64_t s_first_ns, s_last_ack_ns;

void sender(uint8_t byte, uint64_t at_ns) {
    if (korvex::console_line.size() <= s_armed)
        return;
    if (byte != korvex::XMODEM_CRC_ASK && byte != korvex::XMODEM_ACK)
        return;
    if (byte == korvex::XMODEM_ACK && s_next <= PACKETS)
        s_last_ack_ns = at_ns;  // the ACK of a data packet (not the EOT's)
    if (s_next == 0)
        s_first_ns = at_ns;
    if (s_next < PACKETS)
        korvex::console_send(packet(++s_next));
    else if (s_next++ == PACKETS)
        korvex::console_send(std::string(1, (char)korvex::XMODEM_EOT));
}

struct virtual_run : korvex::console_fixture {
    void TestBody() override {
        run([] {
            korvex::console_command("boot -e /dev/hd/hdc");
            s_armed = korvex::console_line.size() + 26;
            korvex::console_peer(sender);
            size_t from = korvex::console_line.size();
            korvex::console_send("xmodem -r -k /dev/hd/hdc\r");
            korvex::console_wait(korvex::CONSOLE_PROMPT, from, 3600000);
            korvex::console_peer(nullptr);
        });
    }
};

void report(const char *what, double bytes_s) {
    printf("%-44s %8.0f bytes/s  (line %5.0f, ceiling %5.0f): %5.1f %% of the line\n", what, bytes_s,
           LINE_BYTES_S, CEILING_BYTES_S, 100 * bytes_s / LINE_BYTES_S);
}

void measure_virtual() {
    virtual_run r;
    r.TestBody();
    r.TearDown();
    if (s_next <= PACKETS || s_last_ack_ns <= s_first_ns) {
        printf("virtual time: the transfer did not complete\n");
        return;
    }
    // from the first request to the ACK of the last packet
    report("virtual time, scripted sender", PACKETS * 1024.0 / ((s_last_ack_ns - s_first_ns) / 1e9));
}

// Reads the console session until text comes; false at the bound.
bool wait_text(sim_console_conn &con, const std::string &text) { return con.wait_for(text); }

void measure_real() {
    if (access(SIM_PROGRAM, X_OK) != 0 || system("command -v sx > /dev/null") != 0) {
        printf("real rate: skipped (korvex-sim or sx missing)\n");
        return;
    }
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state", image = tmp.path + "/image";
    std::string data((size_t)PACKETS * 1024, '\0');
    std::mt19937 gen(5);
    for (char &c : data)
        c = (char)(gen() & 0xFF);
    std::ofstream(image, std::ios::binary).write(data.data(), (std::streamsize)data.size());
    sim_process sim;
    sim.start({"--state", state});
    if (!sim.wait_said("korvex-app starts")) {
        printf("real rate: korvex-sim did not start korvex-app\n");
        return;
    }
    sim_console_conn con(state);
    std::string out;
    if (!wait_text(con, "mireth#3$ ") ||
        !con.command("boot -e /dev/hd/hdc", "mireth#3$ ", &out) || !con.type("xmodem -r -k /dev/hd/hdc\r") ||
        !wait_text(con, "xmodem -r -k /dev/hd/hdc\r\n")) {
        printf("real rate: korvex-sim did not come to the transfer\n");
        return;
    }
    noise_relay relay(con.fd, 1, 0);
    int rc = run_peer({"sx", "-k", image}, relay.peer_fd(), tmp.path, 1200);
    relay.stop();
    if (rc != 0 || relay.last_to_line_ns <= relay.first_to_line_ns) {
        printf("real rate: sx ended with %d\n", rc);
        return;
    }
    report("real rate, sx -k into korvex-sim", data.size() / ((relay.last_to_line_ns - relay.first_to_line_ns) / 1e9));
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    printf("XMODEM-1K, 1 MiB into /dev/hd/hdc at 115200 bit/s (goal: 95 %% of the line)\n");
    measure_virtual();
    measure_real();
    return 0;
}
