// The interrupt controller: source modes (level or edge, polarity), the enable and pending
// registers on the CPU's own mask and pending state, and the mode the kernel configures.
#include "board_test_util.h"

using board_aic = board_fixture;

// Steps: H or L sets the source's output, C writes its bit to ICCR; the digit after each is
// whether the source is then pending (IPR).
TEST_F(board_aic, level_sources_follow_the_line_and_edge_sources_latch_until_cleared) {
    struct {
        const char *what;
        int src;
        uint32_t smr;
        bool start;
        const char *steps;
    } cases[] = {
        {"internal, level", PID_TC1, 0x00, false, "H1 L0 H1 C1 L0"},
        {"internal, level (type 2)", PID_TC1, 0x40, false, "H1 L0"},
        {"internal, edge", PID_TC1, 0x20, false, "H1 L1 C0 H1 C0 H0 L0 H1"},
        {"external, low level", PID_IRQ0, 0x00, true, "L1 H0 L1 C1"},
        {"external, falling edge", PID_IRQ0, 0x20, true, "L1 H1 C0 L1 L1"},
        {"external, high level", PID_IRQ0, 0x40, true, "L0 H1 C1 L0"},
        {"external, rising edge", PID_IRQ0, 0x60, false, "H1 L1 C0 H1 C0 H0"},
    };
    for (auto &c : cases) {
        aic_set_source(c.src, c.start);
        hw_write32(AIC_SMR + 4 * (uint32_t)c.src, c.smr | 3);
        hw_write32(AIC_ICCR, 1u << c.src);
        const char *s = c.steps;
        for (int step = 0; *s; step++, s += (s[2] ? 3 : 2)) {
            if (s[0] == 'C')
                hw_write32(AIC_ICCR, 1u << c.src);
            else
                aic_set_source(c.src, s[0] == 'H');
            bool pending = hw_read32(AIC_IPR) >> c.src & 1;
            EXPECT_EQ(pending, s[1] == '1') << c.what << ", step " << step + 1 << " of " << c.steps;
        }
        EXPECT_EQ(hw_read32(AIC_SMR + 4 * (uint32_t)c.src), c.smr | 3) << c.what;
    }
}

// A driver's split routine: the service routine masks and acknowledges; the deferred routine
// unmasks and only then reads the unit's status, which lowers its output.
static int s_isr_runs;
static cyg_uint32 split_isr(cyg_vector_t v, cyg_addrword_t) {
    s_isr_runs++;
    cyg_interrupt_mask(v);
    cyg_interrupt_acknowledge(v);
    return CYG_ISR_HANDLED | CYG_ISR_CALL_DSR;
}
static void split_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t) {
    cyg_interrupt_unmask(v);
    aic_set_source((int)v, false);  // the status read
}

TEST_F(board_aic, an_edge_source_serves_one_event_once_where_a_level_source_serves_it_twice) {
    static cyg_interrupt in;
    cyg_handle_t h;
    cyg_interrupt_create(PID_TC2, 3, 0, split_isr, split_dsr, &h, &in);
    cyg_interrupt_attach(h);
    struct {
        uint32_t smr;
        int runs;
    } cases[] = {{0x23, 1}, {0x03, 2}};
    for (auto &c : cases) {
        s_isr_runs = 0;
        run([&] {
            hw_write32(AIC_SMR + 4 * PID_TC2, c.smr);
            hw_write32(AIC_ICCR, 1u << PID_TC2);
            hw_write32(AIC_IECR, 1u << PID_TC2);
            aic_set_source(PID_TC2, true);  // one compare event
            for (int i = 0; i < 5; i++)
                cpu_poll(1000);
        });
        EXPECT_EQ(s_isr_runs, c.runs) << "SMR " << c.smr;
    }
}

TEST_F(board_aic, sources_start_masked_and_the_enable_registers_are_the_cpu_mask) {
    EXPECT_EQ(hw_read32(AIC_IMR), 0u);
    hw_write32(AIC_IECR, 1u << PID_US1 | 1u << PID_TC2 | 1u << PID_PIOC);
    EXPECT_EQ(cpu_irq_mask_bits() & (1u << PID_TC2), 0u);
    cyg_interrupt_mask(PID_US1);
    EXPECT_EQ(hw_read32(AIC_IMR), 1u << PID_TC2 | 1u << PID_PIOC);
    hw_write32(AIC_IDCR, 0xFFFFFFFF);
    EXPECT_EQ(hw_read32(AIC_IMR), 0u);
    hw_write32(AIC_ISCR, 1u << PID_US0);  // a software-set request pends until cleared
    EXPECT_EQ(hw_read32(AIC_IPR) & (1u << PID_US0), 1u << PID_US0);
    hw_write32(AIC_ICCR, 0xFFFFFFFF);
    EXPECT_EQ(hw_read32(AIC_IPR) & (1u << PID_US0), 0u);
    hw_write32(AIC_DCR, 0);
    EXPECT_EQ(hw_read32(AIC_DCR), 0u);
}

TEST_F(board_aic, power_on_modes_are_edge_triggered_except_the_shared_system_interrupt) {
    for (int src = 0; src < 32; src++)
        EXPECT_EQ(hw_read32(AIC_SMR + 4 * (uint32_t)src), src == PID_SYS ? 0x40u : 0x60u) << src;
    EXPECT_EQ(hw_read32(AIC_IPR), 0u) << "nothing pending at power-on";
}

TEST_F(board_aic, the_kernels_configure_call_sets_the_source_type_and_keeps_the_priority) {
    struct {
        bool level, up;
        uint32_t type;
    } cases[] = {{false, true, 0x60}, {false, false, 0x20}, {true, true, 0x40}, {true, false, 0x00}};
    for (auto &c : cases) {
        hw_write32(AIC_SMR + 4 * PID_IRQ1, 0x67);
        cyg_interrupt_configure(PID_IRQ1, c.level, c.up);
        EXPECT_EQ(hw_read32(AIC_SMR + 4 * PID_IRQ1), c.type | 7) << c.level << c.up;
    }
}

// The system interrupt's units on their own vectors: the debug unit's routine on 38 runs while
// the unit asserts; masking 38 stops it although source 1 stays asserted, and a unit nobody
// attached to (the RTT on 33) is masked at its first request instead of spinning.
static std::vector<cyg_vector_t> s_sub_runs;
static cyg_uint32 sub_isr(cyg_vector_t v, cyg_addrword_t) {
    s_sub_runs.push_back(v);
    cyg_interrupt_mask(v);
    return CYG_ISR_HANDLED;
}

TEST_F(board_aic, system_units_interrupt_on_their_own_vectors_behind_source_1) {
    static cyg_interrupt in;
    cyg_handle_t h;
    cyg_interrupt_create(VEC_SYS_DBGU, 3, 0, sub_isr, nullptr, &h, &in);
    cyg_interrupt_attach(h);
    run([] {
        cyg_interrupt_unmask(VEC_SYS_DBGU);
        EXPECT_EQ(hw_read32(AIC_IMR), 1u << PID_SYS) << "source 1 unmasked with its unit";
        aic_set_sys_source(sys_unit::dbgu, true);
        cpu_poll(1000);
        cpu_poll(1000);
        EXPECT_EQ(s_sub_runs, std::vector<cyg_vector_t>{VEC_SYS_DBGU});
        EXPECT_TRUE(hw_read32(AIC_IPR) >> PID_SYS & 1) << "the unit still asserts";
        cyg_interrupt_unmask(VEC_SYS_RTT);
        aic_set_sys_source(sys_unit::rtt, true);
        cyg_thread_delay(2);  // the idle CPU finds nothing due: no routine runs in a loop
        EXPECT_EQ(s_sub_runs.size(), 1u);
        aic_set_sys_source(sys_unit::rtt, false);
        cyg_interrupt_unmask(VEC_SYS_DBGU);
        EXPECT_EQ(s_sub_runs.size(), 2u) << "unmasked while still asserting: served again";
        aic_set_sys_source(sys_unit::dbgu, false);
    });
}

// A routine attached to source 1 itself takes every unit's request, as before.
static int s_sys_runs;
static cyg_uint32 sys_isr(cyg_vector_t v, cyg_addrword_t) {
    s_sys_runs++;
    cyg_interrupt_mask(v);
    return CYG_ISR_HANDLED;
}

TEST_F(board_aic, a_routine_on_source_1_itself_takes_the_whole_system_interrupt) {
    static cyg_interrupt in, sub;
    cyg_handle_t h, hs;
    cyg_interrupt_create(PID_SYS, 3, 0, sys_isr, nullptr, &h, &in);
    cyg_interrupt_attach(h);
    cyg_interrupt_create(VEC_SYS_DBGU, 3, 0, sub_isr, nullptr, &hs, &sub);
    cyg_interrupt_attach(hs);
    run([] {
        cyg_interrupt_unmask(VEC_SYS_DBGU);
        aic_set_sys_source(sys_unit::wdt, true);
        cpu_poll(1000);
        EXPECT_EQ(s_sys_runs, 1);
        EXPECT_TRUE(s_sub_runs.empty());
    });
}
