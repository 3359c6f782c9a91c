// The PIO controllers: pin levels from the controller's and the models' sides, change
// interrupts, and the line watchers later models hook.
#include "board_test_util.h"

using board_pio = board_fixture;

constexpr int L = 5;  // the PIO B line the level cases use
constexpr uint32_t BIT = 1u << L;

TEST_F(board_pio, the_pin_level_resolves_controller_output_model_drive_and_pull_up) {
    struct {
        const char *what;
        pio_pull drive;     // what a model does to the line
        uint32_t regs[4];   // PIO B registers then written with the line's bit (0 ends)
        bool level;
    } cases[] = {
        {"input with its pull-up", pio_pull::released, {}, true},
        {"input without pull-up, floating", pio_pull::released, {PIO_PUDR}, false},
        {"input driven low by a model", pio_pull::low, {}, false},
        {"input without pull-up driven high", pio_pull::high, {PIO_PUDR}, true},
        {"output set", pio_pull::released, {PIO_OER, PIO_SODR}, true},
        {"output cleared", pio_pull::released, {PIO_SODR, PIO_OER, PIO_CODR}, false},
        {"output set against a model pulling low", pio_pull::low, {PIO_OER, PIO_SODR}, true},
        {"open drain released, pull-up", pio_pull::released, {PIO_MDER, PIO_OER, PIO_SODR}, true},
        {"open drain released, a model pulls low", pio_pull::low, {PIO_MDER, PIO_OER, PIO_SODR},
         false},
        {"open drain pulling low against a model high", pio_pull::high,
         {PIO_MDER, PIO_OER, PIO_CODR}, false},
        {"output line given to a peripheral", pio_pull::released, {PIO_OER, PIO_CODR, PIO_PDR},
         true},
        {"output data written through ODSR", pio_pull::released, {PIO_OER, PIO_OWER, PIO_ODSR},
         true},
    };
    for (auto &c : cases) {
        power_on();
        pio_drive(PIO_B, L, c.drive);
        for (uint32_t reg : c.regs)
            if (reg)
                hw_write32(PIOB + reg, BIT);
        EXPECT_EQ((hw_read32(PIOB + PIO_PDSR) & BIT) != 0, c.level) << c.what;
        EXPECT_EQ(pio_level(PIO_B, L), c.level) << c.what;
    }
}

TEST_F(board_pio, direction_and_output_registers_read_back_their_lines) {
    hw_write32(PIOB + PIO_OER, 1u << 14 | 1u << 22);
    hw_write32(PIOB + PIO_ODR, 1u << 22);
    hw_write32(PIOB + PIO_SODR, 1u << 14 | 1u << 6);
    hw_write32(PIOB + PIO_CODR, 1u << 6);
    hw_write32(PIOB + PIO_PDR, 1u << 29);
    EXPECT_EQ(hw_read32(PIOB + PIO_OSR), 1u << 14);
    EXPECT_EQ(hw_read32(PIOB + PIO_ODSR), 1u << 14);
    EXPECT_EQ(hw_read32(PIOB + PIO_PSR), ~(1u << 29));
    EXPECT_TRUE(pio_is_output(PIO_B, 14));
    EXPECT_FALSE(pio_is_output(PIO_B, 22));
    hw_write32(PIOB + 0x74, 1u << 29 | 1u << 30);  // BSR
    hw_write32(PIOB + PIO_PDR, 1u << 30);
    hw_write32(PIOB + 0x70, 1u << 30);             // ASR
    EXPECT_EQ(hw_read32(PIOB + 0x78), 1u << 29);   // ABSR
    EXPECT_EQ(pio_get_function(PIO_B, 29), pio_function::b);
    EXPECT_EQ(pio_get_function(PIO_B, 30), pio_function::a);
    EXPECT_EQ(pio_get_function(PIO_B, 14), pio_function::pio);
}

TEST_F(board_pio, the_board_identifier_reads_from_the_straps_on_pa17_to_pa24) {
    hw_write32(PMC_PCER, 1u << PID_PIOA);
    hw_write32(PIOA + PIO_PER, 0xFFu << 17);
    hw_write32(PIOA + PIO_ODR, 0xFFu << 17);
    hw_write32(PIOA + PIO_PUDR, 0xFFu << 17);
    EXPECT_EQ((hw_read32(PIOA + PIO_PDSR) >> 17) & 0xFF, BOARD_ID_STRAPS);
}

// The pacing pattern of a serial driver on PC6: service routine masks and acknowledges, the
// deferred routine unmasks, then reads PIOC_ISR to drop the change.
static std::vector<uint32_t> s_changes;
static cyg_uint32 pacing_isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_mask(v);
    cyg_interrupt_acknowledge(v);
    return CYG_ISR_HANDLED | CYG_ISR_CALL_DSR;
}
static void pacing_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t) {
    cyg_interrupt_unmask(v);
    s_changes.push_back(hw_read32(PIOC + PIO_ISR));
}

TEST_F(board_pio, a_line_change_interrupts_when_enabled_and_reading_isr_clears_it) {
    static cyg_interrupt in;
    cyg_handle_t h;
    cyg_interrupt_create(PID_PIOC, 3, 0, pacing_isr, pacing_dsr, &h, &in);
    cyg_interrupt_attach(h);
    run([] {
        cyg_interrupt_configure(PID_PIOC, false, true);
        hw_write32(PIOC + PIO_PER, 1u << 6);
        hw_write32(PIOC + PIO_ODR, 1u << 6);
        hw_read32(PIOC + PIO_ISR);  // drop old changes
        hw_write32(PIOC + PIO_IER, 1u << 6);
        hw_write32(AIC_ICCR, 1u << PID_PIOC);
        cyg_interrupt_unmask(PID_PIOC);
        pio_drive(PIO_C, 6, pio_pull::low);  // the co-processor's ready line moves
        cyg_thread_delay(1);
        pio_drive(PIO_C, 9, pio_pull::low);  // a line without its change interrupt
        cyg_thread_delay(1);
        pio_drive(PIO_C, 6, pio_pull::high);
        cyg_thread_delay(1);
    });
    ASSERT_EQ(s_changes.size(), 2u) << "one interrupt per change of PC6, none for PC9";
    EXPECT_EQ(s_changes[0], 1u << 6);
    EXPECT_EQ(s_changes[1], 1u << 6 | 1u << 9) << "ISR notes every line's change";
    EXPECT_EQ(hw_read32(PIOC + PIO_ISR), 0u);
    EXPECT_EQ(hw_read32(PIOC + PIO_IMR), 1u << 6);
}

// A model on two lines: it answers a rising clock on PA10 by pulling PA9 low, as a slave's
// acknowledge, and notes every level it saw.
static std::vector<std::pair<int, bool>> s_seen;
static void slave_watch(void *, int, int line, bool level) {
    s_seen.push_back({line, level});
    if (line == 10 && level)
        pio_drive(PIO_A, 9, pio_pull::low);
}

TEST_F(board_pio, watchers_see_output_changes_and_may_drive_lines_in_answer) {
    ASSERT_EQ(pio_watch(PIO_A, 10, slave_watch, nullptr), 0);
    ASSERT_EQ(pio_watch(PIO_A, 9, slave_watch, nullptr), 0);
    hw_write32(PIOA + PIO_PER, 1u << 9 | 1u << 10);
    hw_write32(PIOA + PIO_MDDR, 1u << 9);
    hw_write32(PIOA + PIO_CODR, 1u << 10);
    hw_write32(PIOA + PIO_OER, 1u << 10);  // SCL low
    hw_write32(PIOA + PIO_SODR, 1u << 10);  // SCL high: the slave acknowledges
    hw_write32(PIOA + PIO_SODR, 1u << 10);  // no change, nothing told
    EXPECT_EQ((hw_read32(PIOA + PIO_PDSR) >> 9) & 1, 0u);
    std::vector<std::pair<int, bool>> want = {{10, false}, {10, true}, {9, false}};
    EXPECT_EQ(s_seen, want);
}

TEST_F(board_pio, the_watcher_table_is_bounded) {
    int ok = 0;
    while (pio_watch(PIO_B, 0, slave_watch, nullptr) == 0)
        ok++;
    EXPECT_GT(ok, 0);
    EXPECT_LT(ok, PIO_WATCH_MAX);  // the board's own wiring holds some
}
