// aic.cpp - the advanced interrupt controller (0xFFFFF000), in front of the CPU's vectors.
//
// Each source has a mode (SMR: priority 0-2, source type 5-6). Internal sources are level
// sensitive (types 0, 2) or rising-edge triggered (1, 3); the external ones (FIQ 0, IRQ0-2
// 29-31) are low level, falling edge, high level or rising edge (0-3). A model reports its
// interrupt output with aic_set_source; the AIC turns it into an asserted CPU line (level) or a
// latched request (edge) on the same vector. The enable and pending state is the CPU's own:
// IECR/IDCR unmask and mask the vector as cyg_interrupt_unmask/mask do, ICCR clears a latched
// edge as cyg_interrupt_acknowledge does, and IMR/IPR read the CPU's mask and pending bits.
// The CPU calls the service routines itself, so the vector registers IVR, FVR, ISR and EOICR
// are not modelled (a driver touching them fails loudly). Source 28, reserved on the
// controller, is the board's host I/O doorbell (host_io.h): IECR, IDCR, ICCR and ISCR ignore
// it and IPR, IMR and CISR never show it, so the firmware can neither stop nor see it.
//
// The shared system interrupt's units are reported to the CPU as its sub-vectors too
// (cpu_set_sub_lines), so a driver may attach to its unit's own vector (the debug unit's 38)
// instead of to source 1; each is a level, its unit's output.
//
// At power-on the hardware layer leaves every source and sub-vector masked and every source
// edge-triggered, except the shared system interrupt, which is level sensitive. The drivers' service routines mask the
// vector, do the work and acknowledge, and their deferred routines unmask it before reading
// the unit's status; a level source would then be serviced twice for one event.
#include "board_internal.h"
#include "bus.h"
#include "host_io.h"

constexpr uint32_t SMR_TYPE_SHIFT = 5;
constexpr uint32_t SMR_EDGE = 1u << SMR_TYPE_SHIFT;  // odd types are edge-triggered
constexpr uint32_t SMR_HIGH = 2u << SMR_TYPE_SHIFT;  // external: high level / rising edge
constexpr uint32_t SMR_MASK = 0x67;
constexpr uint32_t EXTERNAL_SOURCES = 1u | 7u << 29;
constexpr uint32_t BOARD_ONLY = 1u << PID_HOST_IO;  // the board's own doorbell (host_io.h)

static struct {
    uint32_t smr[CPU_VECTORS], svr[CPU_VECTORS];
    uint32_t spu, dcr;
    uint32_t level;  // the sources' outputs (external: pin levels)
    uint32_t sys;    // system-interrupt units asserting, by sys_unit
} s_aic;

// Whether a source's output counts as active for its type (external low/falling invert).
static bool aic_active(int src, bool level) {
    bool inverted = ((EXTERNAL_SOURCES >> src) & 1) && !(s_aic.smr[src] & SMR_HIGH);
    return inverted ? !level : level;
}

static bool aic_is_edge(int src) { return s_aic.smr[src] & SMR_EDGE; }

// Presents a source to the CPU after its output or its mode changed.
static void aic_present(int src, bool was_active) {
    bool now = aic_active(src, (s_aic.level >> src) & 1);
    if (!aic_is_edge(src)) {
        cpu_set_irq_line((cyg_vector_t)src, now);
        return;
    }
    cpu_set_irq_line((cyg_vector_t)src, false);
    if (now && !was_active)
        cpu_raise_irq((cyg_vector_t)src);
}

void aic_set_source(int src, bool level) {
    if (src < 0 || src >= CPU_VECTORS)
        return;
    bool was = aic_active(src, (s_aic.level >> src) & 1);
    if (level)
        s_aic.level |= 1u << src;
    else
        s_aic.level &= ~(1u << src);
    aic_present(src, was);
}

// The sub-vector of each system unit, by sys_unit.
static const cyg_vector_t s_sys_vector[SYS_UNITS] = {VEC_SYS_PMC, VEC_SYS_RSTC, VEC_SYS_RTT,
                                                     VEC_SYS_WDT, VEC_SYS_PIT, VEC_SYS_DBGU};

static void aic_report_sys() {
    uint32_t lines = 0;
    for (int u = 0; u < SYS_UNITS; u++)
        if (s_aic.sys >> u & 1)
            lines |= 1u << (s_sys_vector[u] - CPU_VECTORS);
    cpu_set_sub_lines(PID_SYS, lines);
}

void aic_set_sys_source(sys_unit unit, bool level) {
    uint32_t bit = 1u << (int)unit;
    s_aic.sys = level ? s_aic.sys | bit : s_aic.sys & ~bit;
    aic_report_sys();
    aic_set_source(PID_SYS, s_aic.sys != 0);
}

// A mode change never makes an edge by itself: only the output's next rise does.
static void aic_set_mode(int src, uint32_t smr) {
    s_aic.smr[src] = smr & SMR_MASK;
    aic_present(src, true);
}

// cyg_interrupt_configure: level or edge, high/rising or low/falling.
static void aic_configure(cyg_vector_t v, bool level, bool up) {
    uint32_t type = (level ? 0 : SMR_EDGE) | (up ? SMR_HIGH : 0);
    aic_set_mode((int)v, (s_aic.smr[v] & 7) | type);
}

static void aic_each_bit(uint32_t bits, void (*fn)(cyg_vector_t)) {
    while (bits) {
        unsigned v = (unsigned)__builtin_ctz(bits);
        bits &= bits - 1;
        fn(v);
    }
}

static uint32_t aic_read(uint32_t off, int width) {
    if (width == 4 && off < 0x100 && !(off & 3))
        return off < 0x80 ? s_aic.smr[off / 4] : s_aic.svr[(off - 0x80) / 4];
    uint32_t pending = cpu_irq_pending_bits() & ~cpu_irq_mask_bits() & ~BOARD_ONLY;
    if (width == 4) {
        switch (off) {
        case 0x10C: return cpu_irq_pending_bits() & ~BOARD_ONLY;  // IPR
        case 0x110: return ~cpu_irq_mask_bits() & ~BOARD_ONLY;    // IMR
        case 0x114: return (pending & 1) | (pending & ~1u ? 2 : 0);  // CISR: NFIQ, NIRQ
        case 0x134: return s_aic.spu;
        case 0x138: return s_aic.dcr;
        }
    }
    bus_bad_access("aic", "register not modelled", off, width);
    return 0;
}

static void aic_write(uint32_t off, uint32_t v, int width) {
    if (width == 4 && off < 0x100 && !(off & 3)) {
        if (off < 0x80)
            aic_set_mode((int)(off / 4), v);
        else
            s_aic.svr[(off - 0x80) / 4] = v;
        return;
    }
    uint32_t sources = v & ~BOARD_ONLY;
    if (width == 4) {
        switch (off) {
        case 0x120: aic_each_bit(sources, cyg_interrupt_unmask); return;      // IECR
        case 0x124: aic_each_bit(sources, cyg_interrupt_mask); return;        // IDCR
        case 0x128: aic_each_bit(sources, cyg_interrupt_acknowledge); return; // ICCR
        case 0x12C: aic_each_bit(sources, cpu_raise_irq); return;             // ISCR
        case 0x134: s_aic.spu = v; return;
        case 0x138: s_aic.dcr = v & 3; return;
        }
    }
    bus_bad_access("aic", "register not modelled", off, width);
}

static const bus_model s_aic_model = {"aic", 0xFFFFF000, 0x200, aic_read, aic_write};

int aic_attach() {
    s_aic = {};
    for (int v = 0; v < CPU_VECTORS; v++) {
        s_aic.smr[v] = v == PID_SYS ? SMR_HIGH : SMR_EDGE | SMR_HIGH;
        cyg_interrupt_mask((cyg_vector_t)v);
        cpu_set_irq_line((cyg_vector_t)v, false);
        cyg_interrupt_acknowledge((cyg_vector_t)v);
    }
    for (int v = CPU_VECTORS; v < CPU_VECTORS + CPU_SUB_VECTORS; v++)
        cyg_interrupt_mask((cyg_vector_t)v);
    aic_report_sys();
    cpu_set_configure_hook(aic_configure);
    return bus_attach(&s_aic_model);
}
