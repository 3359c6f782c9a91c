// Images and files over the console line of korvex-sim, against the Linux XMODEM peers of
// lrzsz (sx, rx): a partition erased and filled, the boot firmware's lboot steps sealing the
// image for the first-stage loader (checked by an independent reader with crcmod, and by
// korvex-sim's loader starting it), the restart by the boot mailbox, files both ways in CRC
// and checksum mode, and transfers through a noisy cable that either bring the right bytes or
// end with a failure status, never a wrong file reported whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "noise_relay.h"
#include "sim_test_util.h"

namespace {

const std::string APP_PROMPT = "mireth#3$ ", BOOT_PROMPT = "mireth#2$ ";
constexpr uint64_t HDC_OFFSET = 0x500000, HDC_SIZE = 27u << 20;

std::string bytes_of(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = (char)(gen() & 0xFF);
    return s;
}

std::string file_part(const std::string &path, uint64_t offset, size_t n) {
    std::ifstream in(path, std::ios::binary);
    in.seekg((std::streamoff)offset);
    std::string b(n, '\0');
    in.read(&b[0], (std::streamsize)n);
    b.resize((size_t)in.gcount());
    return b;
}

std::string filled(const std::string &data, size_t block) {
    return data + std::string((block - data.size() % block) % block, '\x1a');
}

struct transfer_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    std::unique_ptr<sim_console_conn> con;

    void TearDown() override { unsetenv("KORVEX_TIME_SCALE"); }

    void boot_app() {
        sim.start({"--state", state});
        ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
        con.reset(new sim_console_conn(state));
        ASSERT_GE(con->fd, 0);
        ASSERT_TRUE(con->shell_ready(APP_PROMPT)) << con->transcript << sim.said;
    }

    // A command line and what came back before the prompt.
    std::string cmd(const std::string &line, const std::string &prompt = APP_PROMPT) {
        std::string out;
        EXPECT_TRUE(con->command(line, prompt, &out)) << line << ":\n" << out << sim.said;
        return out;
    }

    // Starts a transfer program: its command line, up to its echo.
    void start(const std::string &line) {
        ASSERT_TRUE(con->type(line + "\r"));
        ASSERT_TRUE(con->wait_for(line + "\r\n")) << con->transcript;
    }

    // Runs a peer on the console line, directly or through noise; its exit status. What the
    // transfer program printed afterwards (its job report when it failed), up to the prompt,
    // goes to *after. rx always goes through the relay, without noise: it flushes its line's
    // output as it exits, right after its answer to the end of the transfer, and on a
    // pseudo-terminal that flush discards the answer when the host's kernel has not yet moved
    // it across to korvex-sim's side (a loaded host), where a serial adapter would have sent
    // it; the relay's socket keeps it.
    int peer(const std::vector<std::string> &argv, std::string *after, double noise = 0,
             uint32_t seed = 1, noise_counts *faults = nullptr, int limit_s = 600) {
        std::string said;
        int rc;
        if (noise > 0 || argv[0] == "rx") {
            noise_relay relay(con->fd, seed, noise);
            rc = run_peer(argv, relay.peer_fd(), tmp.path, limit_s, &said);
            relay.stop();
            noise_counts n = relay.counts();
            if (faults)
                *faults = n;
            std::cerr << "noise " << noise << " seed " << seed << ": " << n.dropped << " dropped, "
                      << n.corrupted << " corrupted, " << n.inserted << " inserted of "
                      << n.passed << "\n";
        } else {
            // a descriptor of its own: the session's is non-blocking
            int fd = open((state + "/console").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            rc = run_peer(argv, fd, tmp.path, limit_s, &said);
            close(fd);
        }
        std::cerr << argv[0] << " ended with " << rc << ": " << said.substr(said.size() > 300 ? said.size() - 300 : 0) << "\n";
        // The peer may have read the start of the prompt with its last answer, and the program
        // reads what comes while it waits for the line to fall quiet: once the line has been
        // quiet for longer than that, an empty line gives a whole prompt.
        settle(8000);
        EXPECT_TRUE(con->type("\r"));
        EXPECT_TRUE(con->wait_for("\r\n" + APP_PROMPT, after)) << con->transcript.substr(con->at) << sim.said;
        return rc;
    }

    // Keeps what the line brings until it has been quiet for quiet_ms (at most a minute).
    void settle(int quiet_ms) {
        for (int waited = 0; waited < 60000;) {
            pollfd p{con->fd, POLLIN, 0};
            if (poll(&p, 1, quiet_ms) <= 0)
                return;
            char buf[1024];
            ssize_t n = read(con->fd, buf, sizeof buf);
            if (n > 0)
                con->transcript.append(buf, (size_t)n);
            waited += 10;
        }
    }

    std::string host_file(const std::string &name, const std::string &bytes) {
        std::string path = tmp.path + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
        return path;
    }
};

TEST_F(transfer_sim, sx_k_fills_an_erased_partition_past_block_255_with_the_file_and_its_fill) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    std::string data = bytes_of(300 * 1024 + 100, 7), path = host_file("image", data), after;
    EXPECT_EQ(cmd("boot -e /dev/hd/hdc"),
              "boot -e /dev/hd/hdc\r\nerase device /dev/hd/hdc 28311552 bytes ....\r\nok\r\n");
    ASSERT_NO_FATAL_FAILURE(start("xmodem -r -k /dev/hd/hdc"));
    EXPECT_EQ(peer({"sx", "-k", path}, &after), 0);
    EXPECT_EQ(after.find("done("), std::string::npos) << "status 0: " << after;
    // sx sends the rest of the file that does not fill 1024 bytes in packets of 128
    std::string want = filled(data, 128), held = file_part(state + "/flash0.bin", HDC_OFFSET, want.size());
    for (char &c : held)
        c = (char)~c;
    EXPECT_EQ(held.size(), want.size());
    EXPECT_TRUE(held == want) << "the partition holds the file and its 0x1A fill";
}

// lboot: xmodem receives into a fifo that boot -w copies into hdc and seals; the first-stage
// loader of korvex-sim then starts the sealed partition. boot -r hdb restarts into korvex-boot
// by the boot mailbox.
TEST_F(transfer_sim, the_lboot_steps_seal_an_image_the_loader_accepts_and_boot_r_starts_korvex_boot) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    std::string data = bytes_of(40 * 1024 + 300, 8), path = host_file("image", data), after;
    cmd("boot -e /dev/hd/hdc");
    cmd("mkfifo /xm");
    cmd("boot -w -f /dev/hd/hdc < /xm &");
    ASSERT_NO_FATAL_FAILURE(start("xmodem -r -k /xm"));
    EXPECT_EQ(peer({"sx", "-k", path}, &after), 0);
    // boot -w checks the copy once the fifo has ended, in the background: before or after the
    // prompt
    ASSERT_TRUE(after.find(" check crc ... ok\r\n") != std::string::npos || con->wait_for(" ok\r\n"))
        << after << con->transcript.substr(con->at);
    std::string check = "/usr/bin/python3 " + std::string(TRAILER_CHECK) + " " + state + "/flash0.bin " +
                        std::to_string(HDC_OFFSET) + " " + std::to_string(HDC_SIZE) + " " + path +
                        " 128 0xABCD > " + tmp.path + "/check.txt 2>&1";
    EXPECT_EQ(system(check.c_str()), 0) << sim_file_read(tmp.path + "/check.txt");

    ASSERT_TRUE(con->type("boot -r /dev/hd/hdb\r"));
    ASSERT_TRUE(sim.wait_said("korvex-boot starts (boot mailbox 0x10100000)")) << sim.said;
    ASSERT_TRUE(con->wait_for(BOOT_PROMPT)) << con->transcript.substr(con->at);
    // the mailbox asks for one start: the next restart goes by prod_flag_word, to the sealed
    // partition of korvex-app
    ASSERT_TRUE(con->type("shutdown -r\r"));
    ASSERT_TRUE(sim.wait_said("korvex-app starts (prod_flag_word 0xABCDEF00)")) << sim.said;
}

// Files both ways: sx's 128-byte packets in CRC mode into a file; the file sent back into
// rx -c (CRC) and rx (checksum) arrives with the fill of its last packet.
TEST_F(transfer_sim, files_go_both_ways_in_crc_and_checksum_mode) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    std::string data = bytes_of(10000, 9), path = host_file("file", data), after;
    cmd("touch /etc/c");
    ASSERT_NO_FATAL_FAILURE(start("xmodem -r /etc/c"));
    EXPECT_EQ(peer({"sx", path}, &after), 0);
    EXPECT_EQ(after.find("done("), std::string::npos) << after;

    ASSERT_NO_FATAL_FAILURE(start("xmodem -s /etc/c"));
    EXPECT_EQ(peer({"rx", "-c", "back_crc"}, &after), 0);
    EXPECT_EQ(after.find("done("), std::string::npos) << after;
    ASSERT_NO_FATAL_FAILURE(start("xmodem -s -k /etc/c"));
    EXPECT_EQ(peer({"rx", "back_sum"}, &after), 0);
    EXPECT_EQ(after.find("done("), std::string::npos) << after;
    std::string crc = sim_file_read(tmp.path + "/back_crc"), sum = sim_file_read(tmp.path + "/back_sum");
    EXPECT_TRUE(crc == filled(data, 128)) << crc.size();
    EXPECT_TRUE(sum == filled(filled(data, 128), 1024)) << sum.size();
}

// sx in checksum mode: the receiver asks for CRC 16 times, 5 s apart, before it asks with NAK.
// A clock ten times faster keeps the wait short.
TEST_F(transfer_sim, sx_sends_in_checksum_mode_once_the_receiver_asks_with_nak) {
    setenv("KORVEX_TIME_SCALE", "0.1", 1);
    ASSERT_NO_FATAL_FAILURE(boot_app());
    std::string data = bytes_of(3000, 10), path = host_file("file", data), after;
    cmd("touch /etc/s");
    ASSERT_NO_FATAL_FAILURE(start("xmodem -r /etc/s"));
    ASSERT_TRUE(con->wait_for(std::string(16, 'C') + "\x15")) << "16 C, then NAK";
    EXPECT_EQ(peer({"sx", path}, &after), 0);
    EXPECT_EQ(after.find("done("), std::string::npos) << after;
    std::string listing = cmd("ls -al /etc");
    EXPECT_NE(listing.find("   3072  "), std::string::npos) << "24 packets of 128: " << listing;
}

// Through noise of 1 byte in 10^4 and in 10^3 (dropped, corrupted or inserted, either way):
// the program ends with status 0 only when the file is whole; otherwise with its failure code.
TEST_F(transfer_sim, noise_brings_the_right_bytes_or_a_failure_status_never_a_wrong_file) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    const struct {
        double rate;
        uint32_t seed;
        size_t size;
        bool big;
    } runs[] = {{1e-4, 11, 12 * 1024, true}, {1e-3, 12, 2 * 1024, false}};
    int whole = 0;
    for (auto &r : runs) {
        std::string data = bytes_of(r.size, r.seed), path = host_file("noisy", data), after;
        cmd("rm /etc/n");
        cmd("touch /etc/n");
        ASSERT_NO_FATAL_FAILURE(start(r.big ? "xmodem -r -k /etc/n" : "xmodem -r /etc/n"));
        std::vector<std::string> argv = {"sx"};
        if (r.big)
            argv.push_back("-k");
        argv.push_back(path);
        noise_counts faults;
        peer(argv, &after, r.rate, r.seed, &faults);
        if (r.rate >= 1e-3) {
            EXPECT_GT(faults.dropped + faults.corrupted + faults.inserted, 0u) << "the noise hit";
        }
        // what the file holds now, sent back without noise
        std::string back = tmp.path + "/back";
        unlink(back.c_str());
        ASSERT_NO_FATAL_FAILURE(start("xmodem -s -k /etc/n"));
        std::string ignored;
        peer({"rx", "-c", "back"}, &ignored);
        std::string held = sim_file_read(back);
        bool ok = after.find("done(") == std::string::npos;
        if (ok) {
            whole++;
            EXPECT_TRUE(held.substr(0, filled(data, r.big ? 1024 : 128).size()) == filled(data, r.big ? 1024 : 128))
                << "status 0 with a wrong file at noise " << r.rate << " seed " << r.seed;
        } else {
            EXPECT_TRUE(after.find("done(255)") != std::string::npos || after.find("done(254)") != std::string::npos ||
                        after.find("done(253)") != std::string::npos)
                << after;
        }
    }
    EXPECT_GE(whole, 1) << "the light noise leaves a transfer to complete";
}

}  // namespace
