// The NOR flash chips: erased state, command cycles, status bits while busy, programming that
// only clears bits, sector and chip erase, and what a power loss keeps.
#include <sys/stat.h>
#include "hal_flash.h"
#include "storage_test_util.h"

using flash_chip = storage_fixture;

// CHIP0 and CHIP1 are the bus bases of the two chips; the tests pass 0 to flash_is_idle after work
// on CHIP0 and 1 after work on CHIP1.
constexpr uint32_t CHIP0 = 0x10000000, CHIP1 = 0x30000000;
// HDC lies 0x500000 bytes into chip 0, and the unlock and command cycles issued from it reach the
// whole chip: the chip erase sent from HDC clears CHIP0 itself.
constexpr uint32_t HDC = CHIP0 + 0x500000;  // a partition base: the unlock cycles are relative

// Reads array data through the HAL instead of hw_read16, so the checks go through the same path a
// reader of the flash would use.
static uint16_t flash_word(uint32_t addr) {
    uint16_t w;
    hal_flash_read(&w, addr, 2);
    return w;
}

// Returns as soon as the data word is written, without waiting, so callers must flash_wait before
// the next command; the power-loss test relies on this to cut power mid-program.
static void program(uint32_t base, uint32_t addr, uint16_t value) {
    flash_unlock(base);
    flash_cycle(base, 0x555, 0xA0A0);
    hw_write16(addr, value);
}

// A sector erase takes six cycles: unlock, 0x8080, unlock again, then 0x3030 at any address inside
// the sector (the erase test passes sector + 0x200).
static void sector_erase(uint32_t base, uint32_t addr) {
    flash_unlock(base);
    flash_cycle(base, 0x555, 0x8080);
    flash_unlock(base);
    hw_write16(addr, 0x3030);
}

TEST_F(flash_chip, a_new_chip_is_erased_and_its_state_file_stays_sparse) {
    uint8_t buf[8];
    // The last 8 bytes of chip 0 check the far end of the image, not just its start.
    hal_flash_read(buf, CHIP0 + FLASH_CHIP_SIZE - 8, 8);
    for (uint8_t b : buf)
        EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(hw_read16(CHIP1 + 0x1234), 0xFFFF);
    EXPECT_EQ(hw_read32(CHIP1), 0xFFFFFFFFu);
    struct stat st;
    ASSERT_EQ(stat(path(STATE_FLASH0).c_str(), &st), 0);
    EXPECT_EQ((uint64_t)st.st_size, (uint64_t)FLASH_CHIP_SIZE);
    // The file has the full chip size but fewer than 1 MiB of allocated blocks, so a blank chip is
    // never written out in full.
    EXPECT_LT((uint64_t)st.st_blocks * 512, 1u << 20);
}

TEST_F(flash_chip, a_word_programmed_in_unlock_bypass_toggles_dq6_then_reads_back_and_persists) {
    uint32_t at = HDC + 0x1000;
    flash_unlock(HDC);
    // After 0x2020 the chip stays in bypass, where each program needs only the 0xA0A0 cycle and
    // the data, as the second word shows.
    flash_cycle(HDC, 0x555, 0x2020);  // enter unlock bypass
    flash_cycle(HDC, 0x555, 0xA0A0);
    hw_write16(at, 0x1234);
    uint16_t a = hw_read16(at), b = hw_read16(at);
    EXPECT_EQ((a ^ b) & 0x40, 0x40) << "DQ6 toggles while busy";
    EXPECT_EQ((a ^ b) & 0x04, 0) << "DQ2 stays during a program";
    // 0x1234 has bit 7 clear, so while the program runs DQ7 reads as 0x80.
    EXPECT_EQ(a & 0x80, (~0x1234) & 0x80) << "DQ7 is the complement of the data's bit 7";
    EXPECT_EQ(a & 0x20, 0);
    // More than 2 reads means the first pair still differed in DQ6, so the chip really was busy.
    EXPECT_GT(flash_wait(at), 2);
    EXPECT_EQ(hw_read16(at), 0x1234);
    flash_cycle(HDC, 0x555, 0xA0A0);  // still in bypass: two cycles a word
    hw_write16(at + 2, 0xABCD);
    flash_wait(at + 2);
    // 0x9090 then 0x0000 leave unlock bypass and return the chip to read mode.
    flash_cycle(HDC, 0, 0x9090);
    flash_cycle(HDC, 0, 0x0000);
    EXPECT_TRUE(flash_is_idle(0));
    EXPECT_EQ(flash_word(at), 0x1234);
    // 0x1234 at file offset 0x501000 (HDC + 0x1000 - CHIP0) is stored little-endian and
    // bit-inverted: 34 12 becomes CB ED, which is also why an all-zero sparse file reads as erased
    // 0xFF.
    EXPECT_EQ(state(STATE_FLASH0, 0x501000, 2), std::string("\xCB\xED")) << "stored inverted";
    power_on();
    EXPECT_EQ(flash_word(at + 2), 0xABCD);
}

TEST_F(flash_chip, programming_clears_bits_only_and_a_one_over_a_zero_fails_with_dq5) {
    struct {
        uint16_t first, second, result;
        bool fails;
    } cases[] = {
        {0x00FF, 0x000F, 0x000F, false},  // clearing more bits works
        {0x0000, 0x0000, 0x0000, false},  // zero over zero
        {0x00F0, 0x00FF, 0x00F0, true},   // a 1 over a 0 cannot be made
    };
    uint32_t at = CHIP1 + 0x40;
    for (auto &c : cases) {
        // Erasing on each pass makes every case start from 0xFFFF.
        sector_erase(CHIP1, at);
        flash_wait(at);
        program(CHIP1, at, c.first);
        flash_wait(at);
        program(CHIP1, at, c.second);
        uint16_t a = 0, b = 0;
        // 400 pairs of reads outlast the program time, so only a failed program can still be
        // toggling.
        for (int i = 0; i < 400; i++) {  // well past the program time
            a = hw_read16(at);
            b = hw_read16(at);
        }
        EXPECT_EQ((a ^ b) & 0x40 ? true : false, c.fails) << c.second;
        EXPECT_EQ((b & 0x20) != 0, c.fails) << "DQ5 after the time limit";
        // After a failure the chip stays busy until a reset at its base returns it to read mode.
        if (c.fails)
            hw_write16(CHIP1, 0xF0F0);  // the reset ends the failed program
        EXPECT_TRUE(flash_is_idle(1));
        EXPECT_EQ(hw_read16(at), c.result);
    }
}

TEST_F(flash_chip, a_sector_erase_toggles_dq6_and_dq2_and_erases_that_sector_alone) {
    // The four words programmed are the last word before the sector, its first and last words, and
    // the first word of the next sector, so an erase that spills over either edge shows.
    uint32_t sector = HDC + 3 * FLASH_SECTOR_SIZE;
    for (uint32_t at : {sector - 2, sector, sector + FLASH_SECTOR_SIZE - 2, sector + FLASH_SECTOR_SIZE}) {
        program(HDC, at, 0x0000);
        flash_wait(at);
    }
    sector_erase(HDC, sector + 0x200);
    uint16_t a = hw_read16(sector), b = hw_read16(sector);
    EXPECT_EQ((a ^ b) & 0x44, 0x44) << "DQ6 and DQ2 toggle during an erase";
    EXPECT_EQ(a & 0x08, 0x08) << "DQ3: the erase runs";
    // DQ7 reads 0 while an erase runs.
    EXPECT_EQ(a & 0x80, 0);
    flash_wait(sector);
    EXPECT_EQ(flash_word(sector - 2), 0x0000);
    EXPECT_EQ(flash_word(sector), 0xFFFF);
    EXPECT_EQ(flash_word(sector + FLASH_SECTOR_SIZE - 2), 0xFFFF);
    EXPECT_EQ(flash_word(sector + FLASH_SECTOR_SIZE), 0x0000);
}

TEST_F(flash_chip, a_chip_erase_erases_every_partition_of_its_chip_and_not_the_other_chip) {
    for (uint32_t at : {CHIP0, CHIP0 + 0x100000, CHIP0 + FLASH_CHIP_SIZE - 2, CHIP1 + 0x10}) {
        program(at < CHIP1 ? CHIP0 : CHIP1, at, 0x1111);
        flash_wait(at);
    }
    // A chip erase ends with 0x1010 at the 0x555 cycle where a sector erase would write 0x3030
    // into the sector.
    flash_unlock(HDC);
    flash_cycle(HDC, 0x555, 0x8080);
    flash_unlock(HDC);
    flash_cycle(HDC, 0x555, 0x1010);
    flash_wait(HDC);
    EXPECT_EQ(flash_word(CHIP0), 0xFFFF);
    EXPECT_EQ(flash_word(CHIP0 + 0x100000), 0xFFFF);
    EXPECT_EQ(flash_word(CHIP0 + FLASH_CHIP_SIZE - 2), 0xFFFF);
    EXPECT_EQ(flash_word(CHIP1 + 0x10), 0x1111);
}

TEST_F(flash_chip, a_power_loss_keeps_what_ended_and_loses_the_operation_in_flight) {
    uint32_t done = CHIP1 + 0x100, sector = CHIP1 + 2 * FLASH_SECTOR_SIZE;
    program(CHIP1, done, 0x5A5A);
    flash_wait(done);
    program(CHIP1, sector, 0x0000);
    flash_wait(sector);
    // sector_erase returns while the erase runs, so the power_on that follows cuts it off.
    sector_erase(CHIP1, sector);  // power goes while the erase runs
    power_on();
    EXPECT_TRUE(flash_is_idle(1)) << "a new power-on starts in read mode";
    EXPECT_EQ(flash_word(done), 0x5A5A);
    EXPECT_EQ(flash_word(sector), 0x0000) << "the erase never ended";
    program(CHIP1, done + 2, 0x0F0F);  // power goes during the word's program cycle
    power_on();
    EXPECT_EQ(flash_word(done + 2), 0xFFFF);
}
