// Battery and charger: the charger state from the board, the state machine that keeps the
// battery monitor's mode in step with it, "/var/.pwr", and the charging screen's pictures and
// its power-off when the charger is pulled.
#include <cstdlib>
#include <cstring>
#include "drivers/pwr/dev_pwr.h"
#include "mgr/mgr_battery.h"
#include "outside.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using pages_battery_test = pages_fixture;

// The battery block as the monitor's driver reads it now.
pwr_status monitor_status() {
    int fd = open("/dev/pwr0", OPEN_READ | OPEN_WRITE);
    pwr_status p{};
    read(fd, &p, sizeof p);
    close(fd);
    return p;
}
int monitor_mode() { return monitor_status().mode; }

TEST_F(pages_battery_test, the_charger_state_follows_the_supply_and_the_charge) {
    pages_run(*this, [] {
        struct { bool supply; int percent; int state; } cases[] = {
            {false, 50, CHARGER_NONE}, {true, 50, CHARGER_CHARGING}, {true, 100, CHARGER_COMPLETE},
            {false, 100, CHARGER_NONE}, {true, 0, CHARGER_CHARGING}};
        for (auto &c : cases) {
            supply_set(c.supply);
            battery_set(c.percent);
            EXPECT_EQ(mgr_charger_state(&p_ctx), c.state) << c.supply << " " << c.percent;
        }
    });
}

TEST_F(pages_battery_test, a_full_charge_switches_the_monitor_at_the_seventh_complete_check) {
    pages_run(*this, [] {
        supply_set(true);
        battery_set(100);
        ASSERT_EQ(mgr_pwr_command(0, PWR_MODE_MAINS), 0);
        full_debounce = 0;
        for (int check = 1; check <= 6; check++) {
            ASSERT_EQ(mgr_charger_step(&p_ctx), 0);
            EXPECT_EQ(monitor_mode(), PWR_MAINS) << "check " << check;
        }
        battery_set(90);  // one check still charging restarts the count
        mgr_charger_step(&p_ctx);
        battery_set(100);
        for (int check = 1; check <= 6; check++) {
            mgr_charger_step(&p_ctx);
            EXPECT_EQ(monitor_mode(), PWR_MAINS) << "check " << check << " after the restart";
        }
        mgr_charger_step(&p_ctx);
        EXPECT_EQ(monitor_mode(), PWR_CHARGING) << "the 7th in a row: charge complete";
        EXPECT_EQ(full_debounce, 0);
        supply_set(false);
        mgr_charger_step(&p_ctx);
        EXPECT_EQ(monitor_mode(), PWR_BATTERY) << "complete, then unplugged: on battery";
        supply_set(true);
        battery_set(60);
        mgr_charger_step(&p_ctx);
        EXPECT_EQ(monitor_mode(), PWR_MAINS);
    });
}

void battery_follow(int percent);

// On battery with the monitor's count set full, then the battery moved to percent: the driver
// follows the counters over its next reads.
void battery_counted(int percent) {
    ASSERT_EQ(mgr_pwr_command(0, PWR_MODE_CHARGE), 0);
    ASSERT_EQ(mgr_pwr_command(0, PWR_MODE_BATTERY), 0);
    battery_follow(percent);
}

// The battery moved to percent on battery, followed by the driver; steps of at most half the
// charge, which its 16-bit counters carry without a doubt about their wrap.
void battery_follow(int percent) {
    for (int at = battery_get(); at != percent;) {
        at = std::abs(percent - at) > 50 ? at + (percent > at ? 50 : -50) : percent;
        battery_set(at);
        for (int i = 0; i < 400 && std::abs(monitor_status().percent - at) > 1; i++) {
        }
    }
}

TEST_F(pages_battery_test, on_battery_at_ten_percent_or_less_every_check_saves_the_charge) {
    pages_run(*this, [] {
        supply_set(false);
        battery_counted(40);
        mgr_charger_step(&p_ctx);
        EXPECT_GT(p_state.pwr_status.percent, 10);
        EXPECT_EQ(p_state.pwr_status.mode, PWR_BATTERY) << "no request above 10 %";
        battery_follow(9);
        for (int check = 0; check < 2; check++) {
            mgr_charger_step(&p_ctx);
            EXPECT_LE(p_state.pwr_status.percent, 10);
            EXPECT_EQ(p_state.pwr_status.mode, PWR_MODE_LOW) << "saved, marked in the copy only";
            EXPECT_EQ(monitor_mode(), PWR_BATTERY) << "the monitor keeps its own mode";
        }
    });
}

TEST_F(pages_battery_test, the_battery_summary_file_holds_capacity_charge_and_adapter) {
    pages_run(*this, [] {
        mkdir("/var", 0);
        supply_set(true);
        battery_counted(50);
        p_state.charger = CHARGER_CHARGING;
        ASSERT_EQ(mgr_read_battery(&p_ctx), 0);
        int fd = open("/var/.pwr", OPEN_READ);
        uint8_t b[8] = {};
        ASSERT_EQ(read(fd, b, sizeof b), 6);
        close(fd);
        EXPECT_EQ(b[0] | b[1] << 8, p_state.pwr_status.capacity);
        EXPECT_EQ(b[2] | b[3] << 8, p_state.pwr_status.charge);
        EXPECT_GT(p_state.pwr_status.charge, 0);
        EXPECT_EQ(b[4], 1) << "a charger is present";
        EXPECT_EQ(b[5], 0);
    });
}

TEST_F(pages_battery_test, the_charging_screen_alternates_the_arrow_pair_of_the_charge) {
    pages_run(*this, [] {
        supply_set(true);
        battery_set(45);
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_CHARGING), 0);
        auto second = [] {
            tk_wait(1000);
            mgr_charging_screen(&p_ctx, GUI_NO_KEY, 0, GUI_EV_TICK, 1);
        };
        second();  // the battery is read and the monitor set to charging
        second();  // the animation's clock starts
        EXPECT_EQ(p_state.pwr_status.mode, PWR_MAINS);
        struct { int percent; int a, b; } cases[] = {{45, 2, 3}, {100, 5, 4}, {5, 0, 1}, {90, 5, 4}};
        for (auto &c : cases) {
            p_state.pwr_status.percent = (uint8_t)c.percent;
            std::vector<int> shown;
            for (int i = 0; i < 4; i++) {
                second();
                shown.push_back(arrow_index);
            }
            EXPECT_TRUE((shown == std::vector<int>{c.a, c.b, c.a, c.b}) ||
                        (shown == std::vector<int>{c.b, c.a, c.b, c.a}))
                << c.percent << ": " << shown[0] << shown[1] << shown[2] << shown[3];
        }
        EXPECT_EQ(p_state.charge_kind_shown, 3) << "the charging cell";
        p_state.pwr_status.mode = PWR_CHARGING;
        second();
        EXPECT_EQ(arrow_index, 5) << "charge complete: the full arrow";
    });
}

TEST_F(pages_battery_test, pulling_the_charger_on_the_charging_screen_switches_off) {
    pages_run(*this, [] {
        supply_set(true);
        battery_set(45);
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_CHARGING), 0);
        tk_wait(1000);
        mgr_charging_screen(&p_ctx, GUI_NO_KEY, 0, GUI_EV_TICK, 1);
        supply_set(false);
        tk_wait(1000);
        mgr_charging_screen(&p_ctx, GUI_NO_KEY, 0, GUI_EV_TICK, 1);
        ADD_FAILURE() << "still running after the charger was pulled";
    });
    ASSERT_FALSE(display_ends.empty());
    EXPECT_EQ(display_ends.back(), board_exit_reason::power_off);
}

}  // namespace
}  // namespace korvex
