// The console line through korvex-sim, as a terminal program on the PC meets it: its
// pseudo-terminal opened through the state folder's link and set raw, and a test image whose
// first program is a small command line on /dev/ttys0 (probe_image.cpp). What is typed reaches
// the program byte for byte at the rate the program set, and what the program writes comes
// back unchanged.
#include <gtest/gtest.h>
#include <termios.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include "sim_test_util.h"

namespace {

const std::string PROMPT = "probe> ";

struct console_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    std::unique_ptr<sim_console_conn> con;

    // korvex-sim with the probe as korvex-app, switched on; the session once the probe prompts.
    void start() {
        sim.start({"--state", state, "--app", PROBE_IMAGE, "--boot", SIM_TEST_BOOT});
        ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
        con.reset(new sim_console_conn(state));
        ASSERT_GE(con->fd, 0);
        ASSERT_TRUE(con->wait_for(PROMPT)) << con->transcript << sim.said;
    }
};

// Byte i of a burst as the probe expects it: every byte value, carriage return, line feed and
// the flow-control characters among them.
std::string burst(int n) {
    std::string b((size_t)n, '\0');
    for (int i = 0; i < n; i++)
        b[(size_t)i] = (char)(uint8_t)(i * 7 + i / 256);
    return b;
}

TEST_F(console_sim, typed_bytes_reach_ttys0_intact_ten_bit_times_apart_at_the_rate_the_program_set) {
    ASSERT_NO_FATAL_FAILURE(start());
    struct {
        unsigned rate;
        speed_t code;
    } cases[] = {{9600, B9600}, {4800, B4800}};
    for (auto &c : cases) {
        std::string rate = std::to_string(c.rate), out;
        ASSERT_TRUE(con->command("speed " + rate, PROMPT, &out)) << out;
        EXPECT_EQ(out, "speed " + rate + "\r\nspeed " + rate + "\r\n");
        termios t{};
        ASSERT_EQ(tcgetattr(con->fd, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.code) << "the PC side of the line follows the instrument";

        // One receive segment of 2048 bytes: it is read when its last byte has arrived, 2048
        // frames of 10 bits after the first began, in the firmware's clock. The probe counts
        // from the end of its answer on the line, so the time this side takes to answer it
        // comes on top.
        ASSERT_TRUE(con->command("burst 2048", "send 2048\r\n", &out)) << out;
        ASSERT_TRUE(con->type(burst(2048)));
        ASSERT_TRUE(con->wait_for(PROMPT, &out)) << out;
        unsigned count = 0, at = 0, total = 0;
        ASSERT_EQ(sscanf(out.c_str(), "read %u at %u\r\nburst: %u bytes as sent", &count, &at,
                         &total),
                  3)
            << out;
        EXPECT_EQ(count, 2048u) << "one segment, closed when full";
        double frames_ms = 2048 * 10 * 1000.0 / c.rate;
        // A frame of 9 or 11 bits would be 10 % off.
        EXPECT_GE(at, frames_ms - 2) << "at " << rate;
        EXPECT_LE(at, frames_ms * 1.07) << "at " << rate;
    }
}

TEST_F(console_sim, what_a_program_writes_on_ttys0_comes_out_intact_and_no_faster_than_the_line) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (unsigned rate : {9600u, 19200u}) {
        std::string out, data, took;
        ASSERT_TRUE(con->command("speed " + std::to_string(rate), PROMPT, &out)) << out;
        ASSERT_TRUE(con->type("emit 500\r"));
        ASSERT_TRUE(con->wait_for("emit 500\r\n"));
        ASSERT_TRUE(con->wait_for("\r\nemit: 500 bytes in ", &data)) << con->transcript;
        EXPECT_TRUE(data == burst(500)) << "the bytes as written, every value unchanged";
        ASSERT_TRUE(con->wait_for(" ms\r\n", &took));
        // The write returns when its last byte has left: 500 frames of 10 bits at least (a
        // tick less for the clock's steps). Between one byte's end and the next byte's start
        // the service routine polls the transmitter, and the emulated processor pays for that
        // at its own speed, which on a loaded host is slower than the part's: the bound above
        // only keeps a transmitter that stalls per byte from passing.
        double frames_ms = 500 * 10 * 1000.0 / rate, ms = atof(took.c_str());
        EXPECT_GE(ms, frames_ms - 2) << "at " << rate;
        EXPECT_LE(ms, frames_ms * 8) << "at " << rate;
        ASSERT_TRUE(con->wait_for(PROMPT));
    }
}

TEST_F(console_sim, a_session_on_the_console_reads_as_its_golden_transcript) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (const char *line : {"hello", "speed 57600", "speed 12345", ""}) {
        std::string out;
        ASSERT_TRUE(con->command(line, PROMPT, &out)) << line << ": " << out;
    }
    EXPECT_EQ(sim_transcript_text(con->transcript), sim_golden("probe_session.txt"));
}

}  // namespace
