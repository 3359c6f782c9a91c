// mci.cpp - the SD/MMC host controller (MCI, 0xFFFA8000, peripheral 9) with its DMA channel,
// driving the card of sdcard.cpp on slot A.
//
// A write of CMDR sends a command: the card answers at once (sdcard_command), and the
// controller shows the outcome when the bits would have crossed the line at the card clock
// (master clock / (2 x (CLKDIV + 1)), a 1- or 4-bit bus by SDCR): CMDRDY with the response in
// RSPR, or RTOE when the card stays silent (CMDRDY too), RCRCE with a response whose CRC is
// not valid (the OCR). A data command (TRCMD start) then moves blocks of BLKLEN bytes:
//   read   after the card's access time each block arrives and the DMA channel stores it at RPR
//          (RCR counts 32-bit words; the next pointer and counter follow when RCR runs out);
//          a multiple-block read pauses, the clock held, when both counters are 0, until the
//          stop command; a single block ends the transfer. A block that does not fit a
//          running channel is an overrun (OVRE); a card that sends nothing, a data time-out
//          (DTOE) after DTOR's cycles; a bad block CRC, DCRCE.
//   write  the channel hands the card one block at a time from TPR/TCR (a block starts only
//          once the channel is on and has data: until then the controller waits); each block
//          reaches the card image when its CRC status is back, and the card then holds the
//          data line busy while it programs. When the channel is empty after a block
//          (TXBUFE), BLKE marks the end of the last block; a block the channel cannot supply
//          is an underrun (UNRE).
// CMD12 (TRCMD stop) ends a paused multiple-block transfer. NOTBUSY is low while write data
// moves and while the card programs.
//
// Status: CMDRDY 0x1, BLKE 0x8, DTIP 0x10, NOTBUSY 0x20, ENDRX 0x40 (RCR 0), ENDTX 0x80 (TCR 0),
// RXBUFF 0x4000 and TXBUFE 0x8000 (both counters 0); RINDE, RDIRE, RCRCE, RENDE, RTOE
// (0x10000-0x100000) until the next command; DCRCE, DTOE, OVRE, UNRE, like BLKE, until SR is
// read. The interrupt line (level) is SR AND IMR. Events come from the model's timer at the
// 1 ms tick and from every register access, whichever is first.
//
// Registers: CR 0x00 (MCIEN 1, MCIDIS 2, PWSEN 4, PWSDIS 8, SWRST 0x80), MR 0x04, DTOR 0x08,
// SDCR 0x0C, ARGR 0x10, CMDR 0x14, RSPR 0x20-0x2C (each read gives the next response word),
// SR 0x40, IER 0x44, IDR 0x48, IMR 0x4C; the DMA channel RPR, RCR, TPR, TCR, RNPR, RNCR, TNPR,
// TNCR 0x100-0x11C, PTCR 0x120, PTSR 0x124. RDR and TDR (transfers without the DMA channel)
// are not modelled.
#include <climits>
#include <cstring>
#include "board_internal.h"
#include "bus.h"
#include "sdcard.h"

namespace {

constexpr uint32_t MCI_BASE = 0xFFFA8000, MCI_SIZE = 0x4000;

constexpr uint32_t CMDRDY = 0x1, BLKE = 0x8, DTIP = 0x10, NOTBUSY = 0x20, ENDRX = 0x40,
                   ENDTX = 0x80, RXBUFF = 0x4000, TXBUFE = 0x8000, RCRCE = 0x40000,
                   RTOE = 0x100000, DCRCE = 0x200000, DTOE = 0x400000, OVRE = 0x40000000,
                   UNRE = 0x80000000;
constexpr uint32_t RESPONSE_ERRORS = 0x1F0000;
constexpr uint32_t CLEARED_ON_READ = BLKE | DCRCE | DTOE | OVRE | UNRE;
constexpr uint32_t CR_MCIEN = 1, CR_MCIDIS = 2, CR_SWRST = 0x80;
constexpr uint32_t MR_PDCMODE = 0x8000;
constexpr uint32_t SDCR_4BIT = 0x80;

// Timing of the card side, in card clocks or ns.
constexpr uint32_t CLOCKS_COMMAND = 48, CLOCKS_NCR = 8, CLOCKS_NO_RESPONSE = 64,
                   CLOCKS_INIT = 74, CLOCKS_CRC_STATUS = 8, CLOCKS_NWR = 2;
constexpr uint64_t ACCESS_NS = 100000;   // a read's access time before the first block
constexpr uint64_t PROGRAM_NS = 300000;  // the card programs a block

enum class stage {
    idle,
    response,      // the command and its response are on the line
    read_data,     // the next block arrives at `at`
    write_data,    // the next block has crossed the line at `at`
    data_timeout,  // DTOE at `at`
};

struct mci_ctl {
    // registers
    uint32_t mr, dtor, sdcr, argr, cmdr, imr;
    bool enabled;
    uint32_t flags;                   // the sticky status bits
    uint32_t rsp[4];
    int rsp_next;
    uint32_t rpr, rcr, rnpr, rncr, tpr, tcr, tnpr, tncr;
    bool rx_on, tx_on;
    // the command in flight
    stage st;
    uint64_t at;                      // when the stage's next step happens
    sd_answer answer;
    bool data_start;                  // TRCMD start: a data phase follows the response
    bool holding;                     // a write block taken from the channel is on the line
    uint8_t held[4096];
    model_timer timer;
};

mci_ctl s_mci;

uint32_t card_hz() {
    return pmc_master_clock_hz() / (2 * ((s_mci.mr & 0xFF) + 1));
}

// When `clocks` card clocks from `from` have passed; never with the card clock stopped.
uint64_t after(uint64_t from, uint64_t clocks) {
    uint32_t hz = card_hz();
    return hz ? from + clock_time_of(clocks, hz) : UINT64_MAX;
}

uint32_t block_len() { return s_mci.mr >> 16; }

uint64_t block_clocks() {
    uint64_t lines = s_mci.sdcr & SDCR_4BIT ? 4 : 1;
    return block_len() * 8 / lines + 16 + 2;
}

uint64_t data_timeout_clocks() {
    static const uint32_t mul[8] = {1, 16, 128, 256, 1024, 4096, 65536, 1048576};
    return (uint64_t)(s_mci.dtor & 0xF) * mul[(s_mci.dtor >> 4) & 7];
}

bool card_busy() {
    return (s_mci.st == stage::write_data) || cpu_now_ns() < sdcard_busy_until();
}

uint32_t status() {
    const mci_ctl &m = s_mci;
    uint32_t s = m.flags;
    if (!card_busy())
        s |= NOTBUSY;
    if (m.st == stage::read_data || m.st == stage::write_data)
        s |= DTIP;
    if (m.rcr == 0)
        s |= ENDRX;
    if (m.rcr == 0 && m.rncr == 0)
        s |= RXBUFF;
    if (m.tcr == 0)
        s |= ENDTX;
    if (m.tcr == 0 && m.tncr == 0)
        s |= TXBUFE;
    return s;
}

// The interrupt line; and the time held while a command runs or the driver still waits for an
// event (its interrupt mask not yet cleared): the driver allows each block a deadline.
void mci_signal() {
    aic_set_source(PID_MCI, (status() & s_mci.imr) != 0);
    model_timer_hold(&s_mci.timer, s_mci.st != stage::idle || s_mci.imr != 0);
}

// The DMA channel stores n bytes received (words while a counter lasts); false when they
// did not all fit.
bool pdc_put(const uint8_t *data, uint32_t n) {
    mci_ctl &m = s_mci;
    for (uint32_t i = 0; i < n; i += 4) {
        if (m.rcr == 0 && m.rncr) {
            m.rpr = m.rnpr;
            m.rcr = m.rncr;
            m.rncr = 0;
        }
        if (m.rcr == 0 || !m.rx_on)
            return false;
        memcpy((void *)(uintptr_t)m.rpr, data + i, 4);
        m.rpr += 4;
        m.rcr--;
    }
    return true;
}

bool pdc_take(uint8_t *data, uint32_t n) {
    mci_ctl &m = s_mci;
    for (uint32_t i = 0; i < n; i += 4) {
        if (m.tcr == 0 && m.tncr) {
            m.tpr = m.tnpr;
            m.tcr = m.tncr;
            m.tncr = 0;
        }
        if (m.tcr == 0 || !m.tx_on)
            return false;
        memcpy(data + i, (const void *)(uintptr_t)m.tpr, 4);
        m.tpr += 4;
        m.tcr--;
    }
    return true;
}

uint32_t pdc_rx_room() { return (s_mci.rcr + s_mci.rncr) * 4; }

void end_response() {
    mci_ctl &m = s_mci;
    uint32_t rsptyp = (m.cmdr >> 6) & 3;
    m.flags |= CMDRDY;
    m.st = stage::idle;
    if (rsptyp && !m.answer.answered) {
        m.flags |= RTOE;
        return;
    }
    memcpy(m.rsp, m.answer.r, sizeof m.rsp);
    if (rsptyp && m.answer.crc_bad)
        m.flags |= RCRCE;
    if (!m.data_start)
        return;
    sd_data d = sdcard_data();
    if (d == sd_data::none) {  // the card refused the transfer: no data comes
        m.st = stage::data_timeout;
        m.at = after(m.at, data_timeout_clocks());
    } else if (d == sd_data::read_one || d == sd_data::read_many) {
        m.st = stage::read_data;
        m.at = after(m.at + ACCESS_NS, block_clocks());
    } else {
        m.holding = false;
        m.st = stage::write_data;
        m.at = after(m.at, CLOCKS_NWR);
    }
}

void read_step() {
    mci_ctl &m = s_mci;
    uint8_t block[4096];
    uint32_t n = block_len();
    if (n == 0 || n > sizeof block || n % 4) {
        m.flags |= OVRE;
        m.st = stage::idle;
        return;
    }
    bool crc_bad;
    if (!sdcard_read_block(block, &crc_bad)) {
        m.st = stage::data_timeout;
        m.at = after(m.at, data_timeout_clocks());
        return;
    }
    if (crc_bad) {  // the transfer stops; a multiple-block read waits for its stop
        m.flags |= DCRCE;
        m.st = stage::idle;
        if (sdcard_data() == sd_data::read_one)
            sdcard_data_end();
        return;
    }
    if (!pdc_put(block, n))
        m.flags |= OVRE;
    if (sdcard_data() == sd_data::read_one) {
        sdcard_data_end();
        m.st = stage::idle;
    } else if (pdc_rx_room() < n) {
        m.st = stage::idle;  // the clock is held until the stop command
    } else {
        m.at = after(m.at, block_clocks());
    }
}

// Whether the channel can hand over the start of a write block.
bool pdc_has_data() { return s_mci.tx_on && (s_mci.tcr || s_mci.tncr); }

// A block of a write: the channel hands it over as it starts (the controller waits for a
// channel not yet on or empty); when it has crossed the line and its CRC status is back, the
// card has it.
void write_step() {
    mci_ctl &m = s_mci;
    uint32_t n = block_len();
    if (!m.holding && !pdc_has_data()) {
        m.at = UINT64_MAX;  // mci_update starts the block once the channel has data
        return;
    }
    if (!m.holding) {
        if (n == 0 || n > sizeof m.held || n % 4 || !pdc_take(m.held, n)) {
            m.flags |= UNRE;
            m.st = stage::idle;
            return;
        }
        m.holding = true;
        m.at = after(m.at, block_clocks() + CLOCKS_CRC_STATUS);
        return;
    }
    m.holding = false;
    sdcard_write_block(m.held, m.at + PROGRAM_NS);
    if (sdcard_data() == sd_data::write_many && (m.tcr || m.tncr)) {
        m.at = after(m.at, CLOCKS_NWR);
        return;
    }
    m.flags |= BLKE;
    m.st = stage::idle;
    if (sdcard_data() == sd_data::write_one)
        sdcard_data_end();
}

// Runs every step whose time has come, then sets the timer for the next event. A step taken
// late (the timer fires at the 1 ms tick) counts the time of the steps after it from now, so
// that the driver sees each event before the next one happens, as on the real controller.
void mci_update() {
    mci_ctl &m = s_mci;
    uint64_t now = cpu_now_ns();
    if (m.st == stage::write_data && m.at == UINT64_MAX && pdc_has_data())
        m.at = now;
    while (m.st != stage::idle && m.at <= now) {
        m.at = now;
        switch (m.st) {
        case stage::response: end_response(); break;
        case stage::read_data: read_step(); break;
        case stage::write_data: write_step(); break;
        case stage::data_timeout:
            m.flags |= DTOE;
            m.st = stage::idle;
            break;
        case stage::idle: break;
        }
    }
    uint64_t next = m.st != stage::idle ? m.at : UINT64_MAX;
    uint64_t busy = sdcard_busy_until();
    if ((m.imr & NOTBUSY) && busy > now && busy < next)
        next = busy;
    if (next != UINT64_MAX)
        model_timer_at(&m.timer, next);
    mci_signal();
}

void mci_command(uint32_t cmdr) {
    mci_ctl &m = s_mci;
    if (!m.enabled) {
        bus_bad_access("mci", "command while the controller is disabled", 0x14, 4);
        return;
    }
    m.cmdr = cmdr;
    m.flags &= ~(CMDRDY | RESPONSE_ERRORS);
    m.rsp_next = 0;
    uint32_t rsptyp = (cmdr >> 6) & 3, spcmd = (cmdr >> 8) & 7, trcmd = (cmdr >> 16) & 3;
    uint64_t now = cpu_now_ns();
    if (spcmd == 1) {  // the initialisation clocks: nothing for the card to answer
        m.answer = sd_answer{false, false, 0, {0, 0, 0, 0}};
        m.data_start = false;
        m.st = stage::response;
        m.at = after(now, CLOCKS_INIT);
        return;
    }
    if (trcmd == 2 && m.st != stage::response)  // the stop command ends a paused transfer
        m.st = stage::idle;
    m.answer = sdcard_command(cmdr & 0x3F, m.argr);
    m.data_start = trcmd == 1 && m.answer.answered;
    uint64_t clocks = CLOCKS_COMMAND;
    if (rsptyp && !m.answer.answered)
        clocks += CLOCKS_NO_RESPONSE;
    else if (rsptyp)
        clocks += CLOCKS_NCR + (rsptyp == 2 ? 136 : 48);
    m.st = stage::response;
    m.at = after(now, clocks);
}

void mci_reset() {
    mci_ctl &m = s_mci;
    model_timer timer = m.timer;
    m = mci_ctl{};
    m.timer = timer;
}

uint32_t mci_read(uint32_t off, int width) {
    mci_ctl &m = s_mci;
    if (width != 4) {
        bus_bad_access("mci", "registers are 32-bit", off, width);
        return 0;
    }
    mci_update();
    switch (off) {
    case 0x04: return m.mr;
    case 0x08: return m.dtor;
    case 0x0C: return m.sdcr;
    case 0x10: return m.argr;
    case 0x20: case 0x24: case 0x28: case 0x2C: return m.rsp[m.rsp_next++ & 3];
    case 0x40: {
        uint32_t s = status();
        m.flags &= ~CLEARED_ON_READ;
        mci_signal();
        return s;
    }
    case 0x4C: return m.imr;
    case 0x100: return m.rpr;
    case 0x104: return m.rcr;
    case 0x108: return m.tpr;
    case 0x10C: return m.tcr;
    case 0x110: return m.rnpr;
    case 0x114: return m.rncr;
    case 0x118: return m.tnpr;
    case 0x11C: return m.tncr;
    case 0x124: return (m.rx_on ? 1u : 0u) | (m.tx_on ? 0x100u : 0u);
    default:
        bus_bad_access("mci", "read of a register not modelled", off, width);
        return 0;
    }
}

void mci_control(uint32_t v) {
    mci_ctl &m = s_mci;
    if (v & CR_SWRST)
        mci_reset();
    if (v & CR_MCIEN)
        m.enabled = true;
    if (v & CR_MCIDIS) {
        m.enabled = false;
        m.st = stage::idle;
    }
}

void mci_pdc_control(uint32_t v) {
    mci_ctl &m = s_mci;
    if (v & 1)
        m.rx_on = true;
    if (v & 2)
        m.rx_on = false;
    if (v & 0x100)
        m.tx_on = true;
    if (v & 0x200)
        m.tx_on = false;
}

void mci_write(uint32_t off, uint32_t v, int width) {
    mci_ctl &m = s_mci;
    if (width != 4) {
        bus_bad_access("mci", "registers are 32-bit", off, width);
        return;
    }
    mci_update();
    switch (off) {
    case 0x00: mci_control(v); break;
    case 0x04: m.mr = v & (0xFFFF0000 | MR_PDCMODE | 0x47FF); break;
    case 0x08: m.dtor = v & 0x7F; break;
    case 0x0C: m.sdcr = v & 0x83; break;
    case 0x10: m.argr = v; break;
    case 0x14: mci_command(v); break;
    case 0x44: m.imr |= v; break;
    case 0x48: m.imr &= ~v; break;
    case 0x100: m.rpr = v; break;
    case 0x104: m.rcr = v & 0xFFFF; break;
    case 0x108: m.tpr = v; break;
    case 0x10C: m.tcr = v & 0xFFFF; break;
    case 0x110: m.rnpr = v; break;
    case 0x114: m.rncr = v & 0xFFFF; break;
    case 0x118: m.tnpr = v; break;
    case 0x11C: m.tncr = v & 0xFFFF; break;
    case 0x120: mci_pdc_control(v); break;
    default:
        bus_bad_access("mci", "write of a register not modelled", off, width);
        return;
    }
    mci_update();
}

const bus_model s_model = {"mci", MCI_BASE, MCI_SIZE, mci_read, mci_write};

}  // namespace

int mci_attach() {
    mci_reset();
    model_timer_init(&s_mci.timer, mci_update);
    if (sdcard_attach() < 0)
        return -1;
    return bus_attach(&s_model);
}
