// The clocks: the PMC's master clock as drivers read it, the baud divisor the hardware layer
// computes from it, the peripheral clock enables, and the clock arithmetic of the models.
#include "board_test_util.h"
#include "hal.h"

using board_pmc = board_fixture;

TEST_F(board_pmc, the_master_clock_reads_as_plla_without_prescaler_at_86769230_hz) {
    EXPECT_EQ(hw_read32(PMC_MCKR), 0x00000002u);
    EXPECT_EQ(hal_master_clock_hz(), 86769230u);
    uint32_t pllar = hw_read32(PMC_PLLAR);  // PLLA = 16 MHz x (MULA + 1) / DIVA
    uint64_t plla = 16000000ull * (((pllar >> 16) & 0x7FF) + 1) / (pllar & 0xFF);
    EXPECT_EQ(plla, 86769230u);
}

TEST_F(board_pmc, the_baud_divisor_is_the_master_clock_over_16_baud_rounded) {
    struct {
        uint32_t mckr, baud, divisor;
    } cases[] = {
        {0x002, 115200, 47}, {0x002, 57600, 94},  {0x002, 38400, 141}, {0x002, 9600, 565},
        {0x002, 2400, 2260}, {0x001, 9600, 104},  {0x001, 115200, 9},  {0x005, 9600, 52},
        {0x00A, 9600, 141},  {0x000, 1200, 2},    {0x000, 9600, 0},    {0x003, 9600, 0},
        {0x002, 0, 0},
    };
    for (auto &c : cases) {
        hw_write32(PMC_MCKR, c.mckr);
        EXPECT_EQ(hal_baud_divisor(c.baud), c.divisor) << "MCKR " << c.mckr << " baud " << c.baud;
    }
}

TEST_F(board_pmc, peripheral_clocks_are_enabled_and_disabled_by_their_bits) {
    EXPECT_EQ(hw_read32(PMC_PCSR), 0u);
    hw_write32(PMC_PCER, 1u << PID_TC1 | 1u << PID_TC2 | 1u << PID_PIOA);
    hw_write32(PMC_PCER, 1u << PID_PIOC);
    hw_write32(PMC_PCDR, 1u << PID_TC2);
    EXPECT_EQ(hw_read32(PMC_PCSR), 1u << PID_TC1 | 1u << PID_PIOA | 1u << PID_PIOC);
    hw_write32(PMC_SCER, 1u << 17);
    EXPECT_EQ(hw_read32(PMC_SCER + 8), 1u | 1u << 17);  // the processor clock stays on
}

TEST(board_clock, clock_counts_and_times_are_exact_inverses_without_overflow) {
    struct {
        uint64_t ns;
        uint32_t hz;
        uint64_t count;
    } cases[] = {
        {1000000000ull, 32768, 32768},
        {999999999ull, 32768, 32767},
        {30517ull, 32768, 0},           // one slow-clock period is 30517.6 ns
        {30518ull, 32768, 1},
        {86400ull * 7 * 1000000000ull, 32768, 86400ull * 7 * 32768},  // a week: no overflow
        {1000000000ull, 43384615, 43384615},
        {3906250ull, 256, 1},
    };
    for (auto &c : cases) {
        EXPECT_EQ(clock_count_at(c.ns, c.hz), c.count) << c.ns << " ns at " << c.hz;
        uint64_t t = clock_time_of(c.count, c.hz);
        EXPECT_EQ(clock_count_at(t, c.hz), c.count) << "the count is reached at its time";
        if (t) {
            EXPECT_EQ(clock_count_at(t - 1, c.hz), c.count - 1) << "and not a ns before";
        }
    }
}
