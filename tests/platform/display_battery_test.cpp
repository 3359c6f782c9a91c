// The battery monitor chip: its bus protocol, registers kept in the battery file, the supply
// bit, and the battery's charge flowing through the counters as the driver counts it.
#include "display_test_util.h"

using display_battery = board_fixture;

static uint32_t read16(char r) {
    return battery_read_reg(r) | (uint32_t)battery_read_reg((char)(r + 1)) << 8;
}

static void write16(char r, uint32_t v) {
    battery_write_reg(r, (uint8_t)v);
    battery_write_reg((char)(r + 1), (uint8_t)(v >> 8));
}

// One update as the driver makes it: the counter difference, the copies written back.
static int32_t driver_update() {
    int32_t in = (int32_t)read16('|'), in_last = (int32_t)read16('a');
    int32_t out = (int32_t)read16('~'), out_last = (int32_t)read16('_');
    int32_t d;
    if (in <= 499 && in_last > 65000)
        d = (in + 65536 - in_last) + (out_last - out);
    else if (out <= 499 && out_last > 65000)
        d = (in - in_last) + (out_last - out - 65536);
    else
        d = (in - in_last) + (out_last - out);
    write16('a', (uint32_t)in);
    write16('_', (uint32_t)out);
    return d;
}

// The driver's charge after an update, from the charge it held before.
static float driver_charge(float c, int32_t d) {
    float p = (float)(d * 1000 / 2.22);
    c = c + p / 5800;
    return c > 5800 ? 5800 : c <= 0 ? 0 : c;
}

static int percent_of(float c) { return (int)(c / 5800 * 100); }

TEST_F(display_battery, registers_are_written_and_read_through_the_two_ports) {
    battery_write_reg('o', 0xA5);
    battery_write_reg('n', 0x5A);
    hw_write8(BATTERY_COMMAND, 'o');
    EXPECT_EQ(hw_read8(BATTERY_COMMAND) & 4, 4) << "busy right after the read command";
    EXPECT_EQ(battery_read_reg('o'), 0xA5);
    EXPECT_EQ(battery_read_reg('n'), 0x5A);
    EXPECT_EQ(hw_read8(BATTERY_COMMAND) & 4, 0);
}

TEST_F(display_battery, the_status_shows_the_power_source_in_bits_0_and_1) {
    // 1 no external supply; with it 0 while the battery charges, 2 once it is full
    EXPECT_EQ(hw_read8(BATTERY_COMMAND), 1) << "a new battery file: full, no supply";
    supply_set(true);
    EXPECT_EQ(hw_read8(BATTERY_COMMAND), 2);
    EXPECT_TRUE(supply_is_on());
    battery_set(99);
    EXPECT_EQ(hw_read8(BATTERY_COMMAND), 0);
    battery_set(0);
    EXPECT_EQ(hw_read8(BATTERY_COMMAND), 0);
    battery_set(100);
    EXPECT_EQ(hw_read8(BATTERY_COMMAND), 2);
    supply_set(false);
    EXPECT_EQ(hw_read8(BATTERY_COMMAND), 1);
    battery_set(40);
    EXPECT_EQ(hw_read8(BATTERY_COMMAND), 1);
}

TEST_F(display_battery, an_absent_chip_leaves_the_bus_floating_high) {
    battery_set_present(false);
    battery_write_reg('o', 0xA5);
    EXPECT_EQ(hw_read8(BATTERY_COMMAND), 0xFF);
    EXPECT_EQ(hw_read8(BATTERY_DATA), 0xFF);
    battery_set_present(true);
    EXPECT_NE(battery_read_reg('o'), 0xA5) << "writes to an absent chip are lost";
}

TEST_F(display_battery, noise_on_the_bus_answers_the_given_reads_then_the_true_value) {
    battery_write_reg('m', 8);
    const uint8_t noise[] = {5, 7, 9};
    battery_glitch('m', noise, 3);
    EXPECT_EQ(battery_read_reg('n'), 0) << "another register is not affected";
    EXPECT_EQ(battery_read_reg('m'), 5);
    EXPECT_EQ(battery_read_reg('m'), 7);
    EXPECT_EQ(battery_read_reg('m'), 9);
    EXPECT_EQ(battery_read_reg('m'), 8);
}

TEST_F(display_battery, the_chip_registers_and_the_supply_survive_a_power_off) {
    battery_write_reg('k', 0x56);
    battery_write_reg('m', 8);
    battery_write_reg('^', 1);
    battery_write_reg('A', 0x33);  // outside the kept registers
    supply_set(true);
    battery_set(40);
    power_on();
    EXPECT_EQ(battery_read_reg('k'), 0x56);
    EXPECT_EQ(battery_read_reg('m'), 8);
    EXPECT_EQ(battery_read_reg('^'), 1);
    EXPECT_EQ(battery_read_reg('A'), 0);
    EXPECT_TRUE(supply_is_on());
    EXPECT_EQ(battery_get(), 40);
}

TEST_F(display_battery, a_new_battery_file_is_a_full_battery_without_supply) {
    EXPECT_EQ(battery_get(), 100);
    EXPECT_FALSE(supply_is_on());
    EXPECT_EQ(battery_read_reg('m'), 0) << "an uninitialised chip";
    write_file(path("battery.bin"), std::string(64, '\x55'));  // garbage: a foreign record
    power_on();
    EXPECT_EQ(battery_get(), 100);
    EXPECT_EQ(battery_read_reg('m'), 0);
}

TEST_F(display_battery, the_driver_counting_from_full_follows_the_battery_to_each_percent) {
    float c = 5800;  // the driver's charge after a full charge
    for (int want : {50, 49, 73, 10, 1, 0, 99, 100, 37}) {
        battery_set(want);
        for (int i = 0; i < 4; i++)  // large changes take more than one update
            c = driver_charge(c, driver_update());
        EXPECT_EQ(percent_of(c), want) << "charge " << c;
    }
}

TEST_F(display_battery, a_small_change_is_seen_at_the_drivers_next_update) {
    float c = 5800;
    c = driver_charge(c, driver_update());
    battery_set(60);
    c = driver_charge(c, driver_update());
    EXPECT_EQ(percent_of(c), 60);
}

TEST_F(display_battery, counters_near_their_wrap_move_only_as_far_as_the_driver_follows) {
    struct {
        uint32_t in;  // inflow counter and the driver's copy before the change
    } cases[] = {{65400}, {65000}, {64000}, {100}};
    for (auto &k : cases) {
        power_on();
        battery_set(0);
        float c = 0;
        for (int i = 0; i < 4; i++)
            c = driver_charge(c, driver_update());
        battery_register_set('|', (uint8_t)k.in);
        battery_register_set('}', (uint8_t)(k.in >> 8));
        write16('a', k.in);
        battery_set(80);
        for (int i = 0; i < 6; i++)
            c = driver_charge(c, driver_update());
        EXPECT_EQ(percent_of(c), 80) << "inflow counter at " << k.in;
    }
}

TEST_F(display_battery, a_setup_write_restarts_counters_and_the_untaken_flow_flows_again) {
    float c = 5800;
    c = driver_charge(c, driver_update());
    battery_set(70);  // flows out through '~'
    battery_write_reg('t', 13);  // external supply: the outflow counters restart
    EXPECT_EQ(read16('~'), 0u);
    EXPECT_EQ(read16('x'), 0u);
    write16('c', 0);
    write16('_', 0);
    c = driver_charge(c, driver_update());
    EXPECT_EQ(percent_of(c), 70) << "the outflow not yet taken was counted again";
    battery_set(90);  // flows in through '|'
    battery_write_reg('t', 22);  // on battery: the inflow counters restart
    EXPECT_EQ(read16('|'), 0u);
    write16('e', 0);
    write16('a', 0);
    c = driver_charge(c, driver_update());
    EXPECT_EQ(percent_of(c), 90);
}

TEST_F(display_battery, percentages_outside_0_to_100_are_refused) {
    EXPECT_EQ(battery_set(-1), -1);
    EXPECT_EQ(battery_set(101), -1);
    EXPECT_EQ(battery_get(), 100);
}
