// pwr0 over the battery monitor: initialisation, the status record, the mode requests, voting,
// the supply flag and the bounds of positions.
#include <cstring>
#include "display_test_util.h"
#include "drivers/pwr/dev_pwr.h"

namespace korvex {

using pwr_test = display_fixture;

// Reads the 24-byte record from position 0; the seek is needed because each read advances the
// position.
static pwr_status read_status(int fd) {
    pwr_status s{};
    dlseek(fd, 0, 0);
    EXPECT_EQ(dread(fd, &s, 24), 24);
    return s;
}

TEST_F(pwr_test, a_new_chip_is_initialised_and_reports_an_unknown_charge) {
    display_run(*this, [] {
        // Registers are read straight from the battery model, by letter.
        EXPECT_EQ(battery_register('m'), PWR_UNKNOWN);
        EXPECT_EQ(battery_register('^'), 1);
        EXPECT_EQ(battery_register('t'), 31);
        EXPECT_EQ(battery_register('u'), 14);
        int fd = dopen("/dev/pwr0", OPEN_READ | OPEN_WRITE);
        pwr_status s = read_status(fd);
        EXPECT_EQ(s.charge, 0);
        EXPECT_EQ(s.mode, PWR_UNKNOWN);
        EXPECT_EQ(s.percent, 0);
        EXPECT_EQ(s.capacity, 1) << "'g' equal to 'i' reads one more";
    });
}

TEST_F(pwr_test, charge_mode_fills_and_the_battery_then_follows_the_counters) {
    display_run(*this, [] {
        int fd = dopen("/dev/pwr0", OPEN_READ | OPEN_WRITE);
        EXPECT_EQ(dioctl(fd, PWR_MODE_CHARGE), 0);
        pwr_status s = read_status(fd);
        // Charge mode marks the battery full: 5800 and 100 percent.
        EXPECT_EQ(s.charge, 5800);
        EXPECT_EQ(s.percent, 100);
        EXPECT_EQ(s.mode, PWR_CHARGING);
        EXPECT_EQ(battery_register('^'), 0);
        battery_set(50);
        s = read_status(fd);
        EXPECT_EQ(s.percent, 50);
        // At 50 percent the charge is about half of 5800.
        EXPECT_NEAR(s.charge, 2900, 30);
        EXPECT_EQ(dioctl(fd, PWR_MODE_BATTERY), 0);
        s = read_status(fd);
        EXPECT_EQ(s.mode, PWR_BATTERY);
        EXPECT_EQ(s.percent, 50);
        EXPECT_EQ(battery_register('t'), 22);
        // PWR_SET_EMPTY zeroes both charge and percent.
        EXPECT_EQ(dioctl(fd, PWR_SET_EMPTY), 0);
        s = read_status(fd);
        EXPECT_EQ(s.charge, 0);
        EXPECT_EQ(s.percent, 0);
        // 99 is not a known request.
        EXPECT_EQ(dioctl(fd, 99), -1);
    });
}

TEST_F(pwr_test, the_saved_charge_survives_a_power_off) {
    display_run(*this, [] {
        int fd = dopen("/dev/pwr0", OPEN_READ | OPEN_WRITE);
        dioctl(fd, PWR_MODE_CHARGE);
        battery_set(30);
        read_status(fd);
        dioctl(fd, PWR_SAVE_CHARGE);
    });
    // The second run boots again over the same fixture folder, so the charge saved by the first
    // run is read back.
    display_run(*this, [] {
        int fd = dopen("/dev/pwr0", OPEN_READ | OPEN_WRITE);
        pwr_status s = read_status(fd);
        EXPECT_EQ(s.mode, PWR_CHARGING);
        EXPECT_EQ(s.percent, 30);
    });
}

TEST_F(pwr_test, reads_deliver_the_status_once_and_report_what_they_delivered) {
    display_run(*this, [] {
        int fd = dopen("/dev/pwr0", OPEN_READ | OPEN_WRITE);
        uint8_t buf[32];
        EXPECT_EQ(dread(fd, buf, 24), 24);
        EXPECT_EQ(dlseek(fd, 0, 1), 24);
        // The position is now 24, the end of the record, so nothing more is read.
        EXPECT_EQ(dread(fd, buf, 24), 0);
        dlseek(fd, 0, 0);
        EXPECT_EQ(dread(fd, buf, 32), 24) << "24 bytes delivered, not the 32 asked";
        // 200 is refused and the position stays at 24.
        EXPECT_EQ(dlseek(fd, 200, 0), -1);
        EXPECT_EQ(dlseek(fd, 0, 1), 24);
        EXPECT_EQ(dlseek(fd, 30, 2), -1) << "no negative position";
        // 0x6D is the code of 'm': the position picks the register that a write lands in.
        EXPECT_EQ(dlseek(fd, 0x6D, 0), 0x6D);
        uint8_t three[3] = {8, 9, 9};
        EXPECT_EQ(dwrite(fd, three, 3), 3);
        EXPECT_EQ(battery_register('m'), 8) << "one register write, the first byte";
        // 'n' keeps its value, so the two extra bytes go nowhere.
        EXPECT_EQ(battery_register('n'), 0x5A);
    });
}

TEST_F(pwr_test, bytes_are_voted_and_the_supply_shows_in_the_flag) {
    display_run(*this, [] {
        int fd = dopen("/dev/pwr0", OPEN_READ | OPEN_WRITE);
        dioctl(fd, PWR_MODE_MAINS);
        const uint8_t two_of_three[] = {5, 7, 5}, all_differ[] = {5, 7, 9};
        battery_register_set('m', 2);
        // The next reads of 'm' return the three glitched values; a byte is taken when at least
        // two of three reads agree.
        battery_glitch('m', two_of_three, 3);
        EXPECT_EQ(read_status(fd).mode, 5);
        battery_glitch('m', all_differ, 3);
        // When all three differ, the mode reads as 0.
        EXPECT_EQ(read_status(fd).mode, 0);
        // With the glitches used up, the register's own 2 is read.
        EXPECT_EQ(read_status(fd).mode, 2);
        // the flag is bit 0 of the board status: set while no external supply is connected
        EXPECT_EQ(read_status(fd).flag, 1);
        supply_set(true);
        EXPECT_EQ(read_status(fd).flag, 0);
        supply_set(false);
        EXPECT_EQ(read_status(fd).flag, 1);
    });
}

TEST_F(pwr_test, an_absent_chip_makes_no_device) {
    display_run(*this, [] {
        battery_set_present(false);
        const device_desc *d = device_get(DEV_PWR0);
        // load returns -1 without the chip, so driver_node makes no node for it.
        EXPECT_EQ(d->load(0), -1);
        battery_set_present(true);
    });
}

}  // namespace korvex
