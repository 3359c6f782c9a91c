// The reset and shutdown controllers end the power-on with their reason; the internal SRAM's
// boot mailbox survives a restart and is lost when the supply goes; the next power-on reads
// why it started.
#include "board_test_util.h"

using board_reset = board_fixture;

// Drives the reset and shutdown controllers with register writes inside the fixture's run, then
// checks three things: the ends recorded in g_ends, the mailbox in internal SRAM, and the reset
// type in RSTC_SR bits 8 to 10 after the next power_on. write_op pairs an address with a value, so
// a case can list a driver's exact write sequence. power_on between steps starts a fresh power-on
// on the same state folder, which is how the mailbox and the start reason carry from one power-on
// to the next.
struct write_op {
    uint32_t addr, value;
};

// Only a processor reset or a shutdown written with the key ends the power-on, while peripheral
// and external reset bits alone leave it running; PC11 driven low ends it only once user reset is
// enabled in RSTC_MR.
TEST_F(board_reset, restart_and_power_off_requests_end_the_power_on_with_their_reason) {
    struct {
        const char *what;
        std::vector<write_op> writes;
        int reason;  // a board_exit_reason, or -1: the board keeps running
    } cases[] = {
        {"processor reset", {{RSTC_CR, 0xA5000001}}, (int)board_exit_reason::restart},
        {"processor reset without the key", {{RSTC_CR, 0x00000001}}, -1},
        {"peripheral and external reset only", {{RSTC_CR, 0xA500000C}}, -1},
        {"shutdown", {{SHDW_CR, 0xA5000001}}, (int)board_exit_reason::power_off},
        {"shutdown without the key", {{SHDW_CR, 0x5A000001}}, -1},
        {"the board driver's power-off",
         {{AIC_IDCR, 0xFFFFFFFF}, {AIC_ICCR, 0xFFFFFFFF}, {RSTC_MR, 0xA5000001},
          {MATRIX_MRCR, 0}, {SHDW_MR, 0x12}, {SHDW_CR, 0xA5000001}},
         (int)board_exit_reason::power_off},
        {"the board driver's reset through PC11",
         {{RSTC_MR, 0xA5000001}, {PIOC + PIO_PER, 1u << 11}, {PIOC + PIO_OER, 1u << 11},
          {PIOC + PIO_SODR, 1u << 11}, {PIOC + PIO_CODR, 1u << 11}},
         (int)board_exit_reason::restart},
        {"PC11 low without user reset enabled",
         {{PIOC + PIO_OER, 1u << 11}, {PIOC + PIO_CODR, 1u << 11}}, -1},
    };
    for (auto &c : cases) {
        power_on();
        // g_ends still holds the ends of earlier cases, so it is cleared before each case's
        // writes.
        g_ends.clear();
        run([&] {
            for (auto &w : c.writes)
                hw_write32(w.addr, w.value);
        });
        if (c.reason < 0) {
            EXPECT_TRUE(g_ends.empty()) << c.what;
        } else {
            ASSERT_EQ(g_ends.size(), 1u) << c.what;
            EXPECT_EQ((int)g_ends[0].reason, c.reason) << c.what;
        }
    }
}

// Driving PC11 low with the user-reset interrupt enabled only sets URSTS and the pending system
// interrupt; the first RSTC_SR read clears both, and the board keeps running.
TEST_F(board_reset, nrst_low_without_user_reset_is_noted_and_may_interrupt) {
    hw_write32(RSTC_MR, 0xA5000010);  // user reset interrupt, no reset
    hw_write32(PIOC + PIO_OER, 1u << 11);
    hw_write32(PIOC + PIO_CODR, 1u << 11);
    EXPECT_EQ(hw_read32(AIC_IPR) >> PID_SYS & 1, 1u);
    uint32_t sr = hw_read32(RSTC_SR);
    EXPECT_EQ(sr & 1, 1u) << "URSTS";
    EXPECT_EQ(sr & 1u << 16, 0u) << "NRSTL shows the pin low";
    EXPECT_EQ(hw_read32(RSTC_SR) & 1, 0u) << "cleared by reading";
    EXPECT_EQ(hw_read32(AIC_IPR) >> PID_SYS & 1, 0u);
    EXPECT_TRUE(g_ends.empty());
}

TEST_F(board_reset, the_boot_mailbox_survives_a_restart_and_is_lost_at_power_off) {
    run([] {
        hw_write32(MAILBOX, 0xAABBCCDD);
        hw_write32(MAILBOX + 4, 0x10100000);
        hw_write32(RSTC_CR, 0xA5000001);
    });
    std::string file = read_file(path(STATE_MAILBOX));
    // The file stores each word low byte first, so 0xAABBCCDD becomes DD CC BB AA, followed by 00
    // 00 10 10 for the second word.
    EXPECT_EQ(file, std::string("\xDD\xCC\xBB\xAA\x00\x00\x10\x10", 8)) << "as korvex-sim reads it";
    power_on();
    EXPECT_EQ(hw_read32(MAILBOX), 0xAABBCCDDu);
    EXPECT_EQ(hw_read32(MAILBOX + 4), 0x10100000u);
    // Narrower reads pick parts of the same words: the halfword at +2 is the upper half of
    // 0xAABBCCDD, and the byte at +7 is the top byte of 0x10100000.
    EXPECT_EQ(hw_read16(MAILBOX + 2), 0xAABBu);
    EXPECT_EQ(hw_read8(MAILBOX + 7), 0x10u);
    run([] { hw_write32(SHDW_CR, 0xA5000001); });
    power_on();
    EXPECT_EQ(hw_read32(MAILBOX), 0u);
    EXPECT_EQ(hw_read32(MAILBOX + 4), 0u);
}

TEST_F(board_reset, the_next_power_on_reads_why_it_started) {
    struct {
        const char *what;
        write_op end;
        uint32_t rsttyp;
    } cases[] = {
        {"processor reset", {RSTC_CR, 0xA5000001}, 3},
        {"user reset", {PIOC + PIO_OER, 1u << 11}, 4},
        {"shutdown and power key", {SHDW_CR, 0xA5000001}, 1},
    };
    EXPECT_EQ(hw_read32(RSTC_SR) >> 8 & 7, 0u) << "a new state folder: general reset";
    for (auto &c : cases) {
        run([&] {
            hw_write32(RSTC_MR, 0xA5000001);
            // In the user-reset case the end write is the OER that makes PC11 an output, which
            // drives this already cleared level and, with user reset enabled, restarts; in the
            // other cases PC11 never becomes an output, so this write has no effect.
            hw_write32(PIOC + PIO_CODR, 1u << 11);  // PC11 low only once it is an output
            hw_write32(c.end.addr, c.end.value);
        });
        power_on();
        EXPECT_EQ(hw_read32(RSTC_SR) >> 8 & 7, c.rsttyp) << c.what;
    }
    power_on();  // the last power-on simply ended (a power cut): the supply came back
    EXPECT_EQ(hw_read32(RSTC_SR) >> 8 & 7, 1u) << "wake-up";
}

// When a model calls board_exit directly, restart and watchdog keep the mailbox and read back as
// reset types 3 and 2, while standby and power cut lose it and read back as 1.
TEST_F(board_reset, a_model_ending_the_power_on_loses_the_sram_unless_it_restarts) {
    struct {
        board_exit_reason reason;
        uint32_t marker, rsttyp;
    } cases[] = {
        {board_exit_reason::restart, 0xAABBCCDD, 3},
        {board_exit_reason::watchdog, 0xAABBCCDD, 2},
        {board_exit_reason::standby, 0, 1},
        {board_exit_reason::power_cut, 0, 1},
    };
    for (auto &c : cases) {
        power_on();
        g_ends.clear();
        hw_write32(MAILBOX, 0xAABBCCDD);
        board_exit(c.reason);
        ASSERT_EQ(g_ends.size(), 1u);
        EXPECT_EQ(g_ends[0].reason, c.reason);
        power_on();
        EXPECT_EQ(hw_read32(MAILBOX), c.marker) << (int)c.reason;
        EXPECT_EQ(hw_read32(RSTC_SR) >> 8 & 7, c.rsttyp) << (int)c.reason;
    }
}
