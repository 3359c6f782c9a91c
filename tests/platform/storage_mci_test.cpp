// The SD/MMC host controller and the card: identification of each kind of card, the status
// sequences of commands without data and of single and multiple block transfers through the
// DMA channel, the stop command, time-outs, and what reaches the card image.
#include <unistd.h>
#include "storage_test_util.h"

namespace {

// MCI is the controller's register base, and the offsets are added to it.
constexpr uint32_t MCI = 0xFFFA8000;
constexpr uint32_t CR = 0x00, MR = 0x04, DTOR = 0x08, SDCR = 0x0C, ARGR = 0x10, CMDR = 0x14,
                   RSPR = 0x20, SR = 0x40, IER = 0x44, IDR = 0x48, RPR = 0x100, RCR = 0x104,
                   TPR = 0x108, TCR = 0x10C, PTCR = 0x120;
// Status bits as read from SR; command() and wait_for() OR successive reads together, so any bit
// that flashes past is kept.
constexpr uint32_t CMDRDY = 0x1, BLKE = 0x8, DTIP = 0x10, NOTBUSY = 0x20, ENDRX = 0x40,
                   RXBUFF = 0x4000, TXBUFE = 0x8000, RCRCE = 0x40000, RTOE = 0x100000,
                   DCRCE = 0x200000, DTOE = 0x400000;
// Command register values of the commands used here.
constexpr uint32_t C_INIT = 0x900, C0 = 0x0, C1 = 0x841, C2 = 0x82, C3 = 0x1043, C7 = 0x1047,
                   C8 = 0x1048, C9 = 0x1089, C12 = 0x2104C, C13 = 0x104D, C16 = 0x1050,
                   C17 = 0x51051, C18 = 0xD1052, C24 = 0x11058, C25 = 0x91059, C55 = 0x1077,
                   A6 = 0x1046, A41 = 0x69;

struct mci_result {
    uint32_t sr;       // status bits seen while waiting (sticky ones accumulated)
    uint32_t rsp[4];
};

// Sends a command and polls until `until` is in the status; the bits seen on the way.
mci_result command(uint32_t cmdr, uint32_t arg, uint32_t until = CMDRDY, int words = 1) {
    // The argument is set first because the CMDR write starts the command.
    hw_write32(MCI + ARGR, arg);
    hw_write32(MCI + CMDR, cmdr);
    mci_result r{};
    // The polling stops after 2,000,000 reads even if no bit of `until` came, and the caller then
    // finds the bit absent from sr. It also stops at any one bit of `until`, so passing DCRCE |
    // DTOE ends at whichever fault comes first.
    for (int i = 0; i < 2000000 && !(r.sr & until); i++)
        r.sr |= hw_read32(MCI + SR);
    // Each RSPR read yields the next response word; words = 4 collects a long response such as CID
    // or CSD.
    for (int i = 0; i < words; i++)
        r.rsp[i] = hw_read32(MCI + RSPR);
    return r;
}

// Unlike command(), this waits until every requested bit has been seen, within the same read
// limit.
uint32_t wait_for(uint32_t bits) {
    uint32_t seen = 0;
    for (int i = 0; i < 2000000 && (seen & bits) != bits; i++)
        seen |= hw_read32(MCI + SR);
    return seen;
}

// Block length goes in MR from bit 16 up (512 << 16); the write replaces MR entirely, including
// the value fit() set.
void set_block(uint32_t len) { hw_write32(MCI + MR, len << 16 | 0x8000 | 2); }

struct mci_card : storage_fixture {
    uint16_t rca = 0;
    // Stays 0 until identify() succeeds.
    uint32_t card_type = 0;  // 1 SD, 2 SDHC, 3 MMC as the card reported itself

    // The card kind is written to a state file before power_on, so the card model starts as that
    // kind; the trace is cleared last so it holds only commands sent after setup.
    void fit(const char *kind) {
        write_file(path(STATE_CARD_TYPE), kind);
        power_on();
        hw_write32(MCI + CR, 0x80);
        hw_write32(MCI + CR, 0x0A);
        hw_write32(MCI + DTOR, 0x7F);
        hw_write32(MCI + MR, 107 | 0x700);
        hw_write32(MCI + SDCR, 0x80);
        hw_write32(MCI + CR, 0x01);
        sdcard_trace_clear();
    }
    // Identification up to the transfer state with the 4-bit bus; false when a step failed.
    bool identify() {
        command(C_INIT, 0);
        command(C0, 0);
        // An answer to CMD8 marks a v2 card. A time-out marks a v1 card or an MMC, though the card
        // still logs the 8, as every trace shows.
        bool v2 = !(command(C8, 0x1AA).sr & RTOE);
        uint32_t ocr = 0;
        bool sd = true;
        // ACMD41 is retried up to 10 times until OCR bit 31 is set. HCS (bit 30) is requested only
        // from v2 cards.
        for (int i = 0; i < 10 && !(ocr >> 31); i++) {
            // A time-out on CMD55 means the card is not an SD card, so it falls back to CMD0 and
            // CMD1, giving the MMC trace "0 8 55 0 1 1 1".
            if (command(C55, 0).sr & RTOE) {
                sd = false;
                break;
            }
            ocr = command(A41, 0x001F8000 | (v2 ? 0x40000000 : 0)).rsp[0];
        }
        if (!sd) {
            command(C0, 0);
            for (int i = 0; i < 10 && !(ocr >> 31); i++)
                ocr = command(C1, 0x001F8000).rsp[0];
        }
        if (!(ocr >> 31))
            return false;
        // CCS (OCR bit 30) separates SDHC (2) from standard capacity (1).
        card_type = !sd ? 3 : (ocr >> 30 & 1) ? 2 : 1;
        if (command(C2, 0, CMDRDY, 4).sr & RTOE)
            return false;
        // An SD card publishes its RCA in response bits 31..16. An MMC is given one: argument
        // 0x10000 assigns RCA 1.
        mci_result r3 = command(C3, sd ? 0 : 0x10000);
        rca = sd ? (uint16_t)(r3.rsp[0] >> 16) : 1;
        command(C7, (uint32_t)rca << 16);
        if (sd) {
            command(C55, (uint32_t)rca << 16);
            // ACMD6 with argument 2 selects the 4-bit bus.
            command(A6, 2);
        }
        // Only standard-capacity cards get CMD16, so only the sdsc and sdv1 traces contain 16.
        if (card_type == 1)
            command(C16, 512);
        // 0x900 is the tran state (0x900 >> 9 & 0xF = 4) plus bit 8, which the tests expect once a
        // card is ready.
        return command(C13, (uint32_t)rca << 16).rsp[0] == 0x900;
    }
    uint32_t status() { return command(C13, (uint32_t)rca << 16).rsp[0]; }
    void card_bytes(uint64_t at, const std::string &bytes) {
        FILE *f = fopen(path(STATE_CARD).c_str(), "r+b");
        fseeko(f, (off_t)at, SEEK_SET);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // PTCR 0x202 stops both DMA directions before the pointer and count change, and 1 then starts
    // reception. RCR counts 32-bit words: 128 per 512-byte block, so 3 blocks gives 384.
    void start_read(uint8_t *buf, uint32_t blocks) {
        set_block(512);
        hw_write32(MCI + PTCR, 0x202);
        hw_write32(MCI + RPR, (uint32_t)(uintptr_t)buf);
        hw_write32(MCI + RCR, blocks * 128);
        hw_write32(MCI + PTCR, 1);
    }
    // As start_read, but the final 0x100 starts transmission.
    void start_write(const uint8_t *buf, uint32_t blocks) {
        set_block(512);
        hw_write32(MCI + PTCR, 0x202);
        hw_write32(MCI + TPR, (uint32_t)(uintptr_t)buf);
        hw_write32(MCI + TCR, blocks * 128);
        hw_write32(MCI + PTCR, 0x100);
    }
};

}  // namespace

TEST_F(mci_card, each_kind_of_card_identifies_itself_as_the_protocols_give_it) {
    struct {
        const char *kind;
        uint32_t type;
        const char *trace;  // the commands the card saw
        uint32_t csd_structure;
    } cases[] = {
        {"sdhc", 2, "0 8 55 a41 55 a41 55 a41 2 3 7 55 a6 13 ", 1},
        {"sdsc", 1, "0 8 55 a41 55 a41 55 a41 2 3 7 55 a6 16 13 ", 0},
        {"sdv1", 1, "0 8 55 a41 55 a41 55 a41 2 3 7 55 a6 16 13 ", 0},
        {"mmc", 3, "0 8 55 0 1 1 1 2 3 7 13 ", 2},
    };
    for (auto &c : cases) {
        fit(c.kind);
        ASSERT_TRUE(identify()) << c.kind;
        EXPECT_EQ(card_type, c.type) << c.kind;
        EXPECT_STREQ(sdcard_trace(), c.trace) << c.kind;
        EXPECT_EQ(rca, c.type == 3 ? 1 : 0x5A5A) << c.kind;
        // CMD9 needs stand-by, so the card is first deselected with RCA 0.
        command(C7, 0);  // deselect for CMD9 in stby
        mci_result csd = command(C9, (uint32_t)rca << 16, CMDRDY, 4);
        EXPECT_EQ(csd.rsp[0] >> 30, c.csd_structure) << c.kind;
        // The lowest bit of the fourth word carries the end bit of the long response.
        EXPECT_EQ(csd.rsp[3] & 1, 1u) << "the end bit";
    }
}

TEST_F(mci_card, an_empty_slot_times_out_and_the_ocr_comes_with_a_response_crc_error) {
    fit("none");
    mci_result r = command(C8, 0x1AA);
    // A time-out still raises CMDRDY, so command() returns instead of polling to its limit.
    EXPECT_EQ(r.sr & (RTOE | CMDRDY), RTOE | CMDRDY);
    fit("sdhc");
    command(C0, 0);
    EXPECT_EQ(command(C8, 0x1AA).rsp[0], 0x1AAu) << "voltage and pattern echoed";
    command(C55, 0);
    r = command(A41, 0x401F8000);
    // The R3 answer to ACMD41 carries no valid CRC, so the controller flags RCRCE while RTOE stays
    // clear.
    EXPECT_EQ(r.sr & (RCRCE | RTOE), RCRCE);
    // Bit 31 is still clear on this first try, so identify() would send ACMD41 again.
    EXPECT_EQ(r.rsp[0], 0x40FF8000u) << "OCR: busy, CCS, voltages";
    hw_write32(MCI + ARGR, 0);
    hw_write32(MCI + CMDR, C13);
    // SR is read straight after the CMDR write, before any answer arrives.
    EXPECT_EQ(hw_read32(MCI + SR) & (RCRCE | CMDRDY), 0u) << "a new command clears them";
}

TEST_F(mci_card, a_single_block_read_ends_on_rxbuff_without_a_stop_and_the_card_returns_to_tran) {
    fit("sdhc");
    ASSERT_TRUE(identify());
    card_bytes(3 * 512, std::string(512, 'r'));
    static uint8_t buf[512];
    start_read(buf, 1);
    hw_write32(MCI + IER, ENDRX);
    // Because sr accumulates, DTIP shows the transfer was in progress at some point; the next
    // check shows it has since cleared.
    mci_result r = command(C17, 3, RXBUFF);
    EXPECT_EQ(r.sr & (CMDRDY | ENDRX | RXBUFF | DTIP), CMDRDY | ENDRX | RXBUFF | DTIP);
    EXPECT_EQ(hw_read32(MCI + SR) & DTIP, 0u);
    EXPECT_EQ(std::string((char *)buf, 512), std::string(512, 'r'));
    // No CMD12 follows a single-block read; the card is already back in tran.
    EXPECT_EQ(status(), 0x900u);
    hw_write32(MCI + IDR, ~0u);
}

TEST_F(mci_card, a_three_block_read_pauses_at_rxbuff_until_the_stop_command) {
    fit("sdsc");
    ASSERT_TRUE(identify());
    std::string data = std::string(512, 'a') + std::string(512, 'b') + std::string(512, 'c');
    card_bytes(0x10000, data);
    static uint8_t buf[1536];
    start_read(buf, 3);
    // For standard capacity the argument is a byte address (0x10000), whereas SDHC takes block
    // numbers: block 3 on the sdhc card was byte 1536.
    command(C18, 0x10000, RXBUFF);  // a byte address on a standard-capacity card
    EXPECT_EQ(std::string((char *)buf, 1536), data);
    // 5 is the data state; the card stays there until CMD12.
    EXPECT_EQ(status() >> 9 & 0xF, 5u) << "the card waits in its data state";
    mci_result stop = command(C12, 0, CMDRDY);
    EXPECT_EQ(stop.sr & NOTBUSY, NOTBUSY);
    EXPECT_EQ(stop.rsp[0] >> 9 & 0xF, 5u) << "the stop's answer shows the state it ended";
    EXPECT_EQ(status(), 0x900u);
}

TEST_F(mci_card, writes_end_with_txbufe_then_blke_and_notbusy_after_the_programming) {
    fit("sdhc");
    ASSERT_TRUE(identify());
    static uint8_t one[512], three[1536];
    memset(one, '1', sizeof one);
    memset(three, '3', sizeof three);
    start_write(one, 1);
    command(C24, 7, TXBUFE);
    // Right after TXBUFE the block is still moving: DTIP is set and NOTBUSY clear.
    EXPECT_EQ(hw_read32(MCI + SR) & (NOTBUSY | DTIP), DTIP) << "busy while the block moves";
    // BLKE comes while the card is still busy, before NOTBUSY.
    EXPECT_EQ(wait_for(BLKE) & (NOTBUSY | BLKE), BLKE) << "then programming it";
    EXPECT_EQ(wait_for(NOTBUSY) & NOTBUSY, NOTBUSY);
    // Block 7 lands at byte 3584 of the image.
    EXPECT_EQ(state(STATE_CARD, 7 * 512, 512), std::string(512, '1'));
    EXPECT_EQ(status(), 0x900u);
    start_write(three, 3);
    command(C25, 20, TXBUFE);
    EXPECT_EQ(wait_for(BLKE) & BLKE, BLKE);
    EXPECT_EQ(status() >> 9 & 0xF, 6u) << "rcv: waiting for more or the stop";
    mci_result stop = command(C12, 0, CMDRDY);
    // The stop's answer arrives while the last block is still being programmed, so NOTBUSY is
    // clear and must be waited for.
    EXPECT_EQ(stop.sr & NOTBUSY, 0u) << "programming the last block";
    EXPECT_EQ(wait_for(NOTBUSY) & NOTBUSY, NOTBUSY);
    EXPECT_EQ(status(), 0x900u);
    EXPECT_EQ(state(STATE_CARD, 20 * 512, 1536), std::string(1536, '3'));
}

TEST_F(mci_card, data_faults_show_as_data_time_out_and_data_crc_error) {
    fit("sdhc");
    ASSERT_TRUE(identify());
    static uint8_t buf[512];
    hw_write32(MCI + DTOR, 0x12);  // 2 x 16 card clocks
    start_read(buf, 1);
    // Block 0x7FFFFFF lies past the card's end, so no data arrives and the data time-out fires.
    mci_result r = command(C17, 0x7FFFFFF, DTOE);  // past the card's end: no data comes
    EXPECT_EQ(r.sr & DTOE, DTOE);
    EXPECT_EQ(r.rsp[0] >> 31, 1u) << "OUT_OF_RANGE in the answer";
    sdcard_set_fault(sd_fault::data_crc);
    start_read(buf, 1);
    // command() stops at whichever bit comes first; only DCRCE should have come.
    EXPECT_EQ(command(C17, 0, DCRCE | DTOE).sr & (DCRCE | DTOE), DCRCE);
    sdcard_set_fault(sd_fault::silent);
    // With the silent fault the card gives no answer at all, so CMD13 times out.
    EXPECT_EQ(command(C13, (uint32_t)rca << 16).sr & RTOE, RTOE);
}

TEST_F(mci_card, the_interrupt_line_follows_the_enabled_status_bits) {
    fit("sdhc");
    // AIC source 9 is the line tested here; mode 3 makes the pending bit follow the line's level.
    hw_write32(AIC_SMR + 4 * 9, 3);  // level-sensitive, so that the request shows the line
    command(C0, 0);
    EXPECT_EQ(hw_read32(AIC_IPR) & (1u << 9), 0u);
    hw_write32(MCI + IER, CMDRDY);
    EXPECT_NE(hw_read32(AIC_IPR) & (1u << 9), 0u);
    hw_write32(MCI + IDR, CMDRDY);
    EXPECT_EQ(hw_read32(AIC_IPR) & (1u << 9), 0u);
}

TEST_F(mci_card, a_card_of_the_least_image_size_still_holds_the_flag_bytes) {
    write_file(path(STATE_CARD), "");
    // An empty image extended to the least size: every byte reads as zero.
    truncate(path(STATE_CARD).c_str(), (off_t)STATE_CARD_MIN_SIZE);
    fit("sdhc");
    ASSERT_TRUE(identify());
    command(C7, 0);
    mci_result csd = command(C9, (uint32_t)rca << 16, CMDRDY, 4);
    // C_SIZE of a version 2 CSD spans the low 6 bits of rsp[1] and the top 16 of rsp[2]; capacity
    // is (C_SIZE + 1) × 512 KiB.
    uint64_t c_size = (csd.rsp[1] & 0x3F) << 16 | csd.rsp[2] >> 16;
    EXPECT_GE((c_size + 1) * (512u << 10), (uint64_t)STATE_CARD_MIN_SIZE) << "rounded up";
    command(C7, (uint32_t)rca << 16);
    static uint8_t buf[512];
    // 0x55 fill shows that the read itself stored the zeros.
    memset(buf, 0x55, sizeof buf);
    start_read(buf, 1);
    EXPECT_EQ(command(C17, 0x0CA00000 / 512, RXBUFF | DTOE).sr & (RXBUFF | DTOE), RXBUFF);
    EXPECT_EQ(buf[0], 0) << "past the file's end: zeros";
}
