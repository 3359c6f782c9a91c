// The I2C EEPROM on PA7/PA8: the protocol as a master sees it on the lines, page wrap, the
// write cycle, sequential reads, and what a power loss keeps.
#include <unistd.h>
#include "storage_test_util.h"

struct eeprom_chip : storage_fixture {
    void SetUp() override {
        storage_fixture::SetUp();
        write_file(path(STATE_EEPROM), std::string(32768, '\xFF'));  // a blank chip fitted
        power_on();
        i2c_init();
        eeprom_trace_clear();
    }
    // Past the write cycle, the bus idle: the CPU runs its timers meanwhile.
    void settle() {
        run([] { cyg_thread_delay((cyg_tick_count_t)(EEPROM_WRITE_NS / 1000000 + 1)); });
    }
};

TEST_F(eeprom_chip, a_page_write_then_a_random_read_give_the_bytes_and_the_bus_trace) {
    ASSERT_TRUE(i2c_write(0x50, 0x0010, "\x11\x22\x33"));
    EXPECT_STREQ(eeprom_trace(), "S A0+ 00+ 10+ 11+ 22+ 33+ P ");
    settle();
    eeprom_trace_clear();
    std::string got;
    ASSERT_TRUE(i2c_read(0x50, 0x000F, 5, &got));
    EXPECT_EQ(got, std::string("\xFF\x11\x22\x33\xFF"));
    EXPECT_STREQ(eeprom_trace(), "S A0+ 00+ 0F+ S A1+ FF>+ 11>+ 22>+ 33>+ FF>- P ");
    EXPECT_EQ(state(STATE_EEPROM, 0x10, 3), "\x11\x22\x33");
}

TEST_F(eeprom_chip, writes_wrap_inside_their_page_and_reads_wrap_at_the_end_of_the_memory) {
    ASSERT_TRUE(i2c_write(0x50, 62, "abcd"));
    settle();
    EXPECT_EQ(state(STATE_EEPROM, 62, 2), "ab");
    EXPECT_EQ(state(STATE_EEPROM, 0, 2), "cd") << "the page's start, not address 64";
    EXPECT_EQ(state(STATE_EEPROM, 64, 1), "\xFF");
    ASSERT_TRUE(i2c_write(0x50, 0xFFFF, "z"));  // the address's top bit is ignored: 0x7FFF
    settle();
    std::string got;
    ASSERT_TRUE(i2c_read(0x50, 0x7FFF, 3, &got));
    EXPECT_EQ(got, "zcd");
}

TEST_F(eeprom_chip, during_the_write_cycle_the_chip_acknowledges_nothing) {
    ASSERT_TRUE(i2c_write(0x50, 0x100, "x"));
    eeprom_trace_clear();
    std::string got;
    EXPECT_FALSE(i2c_read(0x50, 0x100, 1, &got));
    EXPECT_STREQ(eeprom_trace(), "S A0- P ");
    settle();
    ASSERT_TRUE(i2c_read(0x50, 0x100, 1, &got));
    EXPECT_EQ(got, "x");
}

TEST_F(eeprom_chip, only_its_own_address_is_acknowledged_and_without_its_file_none) {
    std::string got;
    EXPECT_FALSE(i2c_read(0x51, 0, 1, &got));
    EXPECT_FALSE(i2c_write(0x28, 0, "q"));
    EXPECT_STREQ(eeprom_trace(), "S A2- P S 50- P ");
    unlink(path(STATE_EEPROM).c_str());
    power_on();
    i2c_init();
    EXPECT_FALSE(i2c_read(0x50, 0, 1, &got));
}

TEST_F(eeprom_chip, a_page_reaches_the_file_when_its_write_cycle_ends_and_not_before) {
    ASSERT_TRUE(i2c_write(0x50, 0x200, "kept"));
    settle();
    ASSERT_TRUE(i2c_write(0x50, 0x300, "lost"));  // the power goes during this write cycle
    power_on();
    i2c_init();
    std::string got;
    ASSERT_TRUE(i2c_read(0x50, 0x200, 4, &got));
    EXPECT_EQ(got, "kept");
    ASSERT_TRUE(i2c_read(0x50, 0x300, 4, &got));
    EXPECT_EQ(got, std::string(4, '\xFF'));
}

TEST_F(eeprom_chip, a_write_broken_off_by_a_start_before_its_stop_writes_nothing) {
    i2c_start();
    ASSERT_TRUE(i2c_send(0xA0));
    ASSERT_TRUE(i2c_send(0x04));
    ASSERT_TRUE(i2c_send(0x00));
    ASSERT_TRUE(i2c_send('n'));
    std::string got;
    ASSERT_TRUE(i2c_read(0x50, 0x400, 1, &got));  // its repeated start drops the data
    settle();
    EXPECT_EQ(state(STATE_EEPROM, 0x400, 1), "\xFF");
}
