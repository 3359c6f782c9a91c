// The instrument protecting its user and itself through korvex-sim, in one run at the loop
// position: a battery below 9 V shows the low-battery message; 650 V between L and N opens the
// error page with message 5; the supervisor's L-PE alarm opens it with message 60; a
// co-processor that stops answering is reset at the monitoring's deadline and the main screen
// reopens without values until it answers again; below 8 V the instrument switches itself
// off. The screens are read off screenshots with the text probe. The battery is the board's:
// set while the instrument is off, it is the one the next power-on runs on.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "gui_probe.h"
#include "sim_screen.h"

namespace {

using korvex::gui_probe_find;

constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;
const std::string APP_PROMPT = "mireth#3$ ";
// The bound of a wait for what the instrument's own clock brings after seconds: the start or
// the screen before it (SIM_WAIT_MS), and three times those seconds.
constexpr int after_seconds_ms(int seconds) { return SIM_WAIT_MS + 3 * seconds * 1000; }

struct instrument {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim_screen screen{tmp.path};
};

bool shows(const png_image &p, const char *font, const char *text, uint32_t ink = BLACK) {
    int x, y;
    return p.error.empty() && gui_probe_find(p, font, text, ink, &x, &y);
}

bool loop_screen_at_230(const png_image &p) { return shows(p, "ArialDigit32", " 230.0"); }

TEST(guard_sim, low_battery_overvoltage_alarm_and_a_silent_co_processor_then_an_empty_battery) {
    instrument in;
    in.sim.start({"--state", in.state, "--off"});
    ASSERT_TRUE(in.sim.wait_said("korvex-sim: state folder")) << in.sim.said;
    sim_file_write(in.state + "/scenario", "battery.volts 8.5\n");
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("power on").rfind("ok", 0), 0u) << in.sim.said;

    // a battery below 9 V from the start: the low-battery message at the third 5-s check
    EXPECT_TRUE(in.screen.until(ctl, [](const png_image &p) { return shows(p, "Arial", "Battery low."); },
                                after_seconds_ms(15)))
        << "message 4\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("set battery.volts 12"), "ok");
    ASSERT_EQ(ctl.ask("key left press"), "ok");
    // the message lies over the loop screen, whose 230 V may show beside it: the screen
    // reopened once the message has gone and its monitor has drawn a voltage again
    ASSERT_TRUE(in.screen.until(ctl, [](const png_image &p) {
        return loop_screen_at_230(p) && !shows(p, "Arial", "Battery low.");
    })) << "the loop screen\n" << in.sim.said;

    // 650 V between L and N: message 5 (shown as 1013) over the loop screen
    ASSERT_EQ(ctl.ask("set mains.uln 650"), "ok");
    EXPECT_TRUE(in.screen.until(ctl, [](const png_image &p) { return shows(p, "Arial", "1013"); }))
        << "message 5\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("set mains.uln 230"), "ok");
    ASSERT_EQ(ctl.ask("key left press"), "ok");
    ASSERT_TRUE(in.screen.until(ctl, [](const png_image &p) {
        return loop_screen_at_230(p) && !shows(p, "Arial", "1013");
    })) << "back on the loop screen\n" << in.sim.said;

    // the supervisor's L-PE alarm, which the loop's monitor enables: message 60
    ASSERT_EQ(ctl.ask("set r8c.event 0x01"), "ok");
    EXPECT_TRUE(in.screen.until(ctl, [](const png_image &p) { return shows(p, "Arial", "Voltage alarm"); }))
        << "message 60\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key left press"), "ok");
    ASSERT_TRUE(in.screen.until(ctl, [](const png_image &p) {
        return loop_screen_at_230(p) && !shows(p, "Arial", "Voltage alarm");
    })) << in.sim.said;

    // silent: 14 s later the co-processor is reset and the loop screen opens again, without
    // values while it stays silent; answering again, it shows them
    ASSERT_EQ(ctl.ask("set m16c.silent 1"), "ok");
    EXPECT_TRUE(in.screen.until(ctl, [](const png_image &p) {
        return shows(p, "ArialDigit32", " ---.-") && !loop_screen_at_230(p);
    }, after_seconds_ms(14))) << "the loop screen reopened after the time-out\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("set m16c.silent 0"), "ok");
    EXPECT_TRUE(in.screen.until(ctl, loop_screen_at_230, 60000)) << "monitoring again\n" << in.sim.said;

    // below 8 V: switched off at the next check
    EXPECT_EQ(ctl.ask("status").rfind("ok on", 0), 0u) << "still on";
    ASSERT_EQ(ctl.ask("set battery.volts 7.9"), "ok");
    EXPECT_TRUE(in.sim.wait_said("korvex-app switched off")) << in.sim.said;
}

// The supervisor's L-PE alarm raised once is shown every time, also when it comes as a main
// screen reopens after the error page, before the screen's monitor has enabled the alarm in the
// R8C's mask (the page leaves the idle mask): it waits in the R8C until the mask enables it.
// At the loop, RCD trip-time and clamp positions, several times each. The first alarm at a
// position waits for its title: one raised as the switch moves may come while the position
// before still has its alarm enabled, and the move takes that position's alarm away with it.
TEST(guard_sim, an_alarm_raised_once_as_a_main_screen_reopens_is_shown_every_time) {
    instrument in;
    in.sim.start({"--state", in.state});
    ASSERT_TRUE(in.sim.wait_said("korvex-app starts")) << in.sim.said;
    sim_control_conn ctl(in.state);
    auto alarm = [](const png_image &p) { return shows(p, "Arial", "Voltage alarm"); };
    const struct {
        const char *sw, *title;
    } positions[] = {{"5", "ZLOOP Zs"}, {"8", "RCD: Ta"}, {"9", "CURRENT"}};
    constexpr int ROUNDS = 4;
    for (const auto &position : positions) {
        const char *sw = position.sw;
        ASSERT_EQ(ctl.ask(std::string("switch ") + sw), "ok");
        ASSERT_TRUE(in.screen.until(ctl, [&](const png_image &p) {
            return shows(p, "Terminal", position.title, WHITE) && loop_screen_at_230(p);
        })) << "switch " << sw << ": its main screen\n" << in.sim.said;
        for (int round = 0; round < ROUNDS; round++) {
            ASSERT_EQ(ctl.ask("set r8c.event 0x01"), "ok");
            ASSERT_TRUE(in.screen.until(ctl, alarm))
                << "switch " << sw << ", round " << round << ": message 60\n" << in.sim.said;
            ASSERT_EQ(ctl.ask("key left press"), "ok");
            // the next alarm as soon as the page is gone, the main screen drawn again with the
            // idle mask the page left
            ASSERT_TRUE(in.screen.until(ctl, [&](const png_image &p) {
                return p.error.empty() && !alarm(p);
            })) << "switch " << sw << ", round " << round << ": the page closed\n" << in.sim.said;
        }
    }
}

// The instrument's time of day in seconds, as `date` at its shell shows it; -1 when the shell
// did not answer with one.
int shell_time_of_day(sim_console_conn &con) {
    std::string out;
    if (!con.command("date", APP_PROMPT, &out))
        return -1;
    for (size_t at = out.find(':'); at != std::string::npos; at = out.find(':', at + 1)) {
        int h, m, sec;
        if (at >= 2 && sscanf(out.c_str() + at - 2, "%2d:%2d:%2d", &h, &m, &sec) == 3)
            return h * 3600 + m * 60 + sec;
    }
    return -1;
}

// An empty battery switches the instrument off at the manager's first low-battery check (below
// 8 V), some 10 s after the power-on. Charged to 80 % while the instrument is off, the next
// power-on runs on that battery: it stays on past two of those checks, and the battery
// monitor's driver follows the charge into "/var/.pwr".
TEST(guard_sim, a_battery_charged_while_off_is_the_one_the_next_power_on_runs_on) {
    instrument in;
    in.sim.start({"--state", in.state, "--off"});
    ASSERT_TRUE(in.sim.wait_said("korvex-sim: state folder")) << in.sim.said;
    sim_control_conn ctl(in.state);
    sim_console_conn con(in.state);
    ASSERT_EQ(ctl.ask("battery 0"), "ok") << "the battery while off";
    ASSERT_EQ(ctl.ask("power on").rfind("ok", 0), 0u) << in.sim.said;
    ASSERT_TRUE(con.wait_for("mireth shell\r\n")) << con.transcript << in.sim.said;
    ASSERT_TRUE(in.sim.wait_said("off: korvex-app switched off")) << "the empty battery\n"
                                                                  << in.sim.said;

    ASSERT_EQ(ctl.ask("battery 80"), "ok") << "the battery while off";
    ASSERT_EQ(ctl.ask("power on").rfind("ok", 0), 0u) << in.sim.said;
    ASSERT_TRUE(con.shell_ready(APP_PROMPT)) << con.transcript << in.sim.said;
    ASSERT_TRUE(in.screen.until(ctl, loop_screen_at_230)) << "the loop screen\n" << in.sim.said;
    int from = shell_time_of_day(con), now = from;
    ASSERT_GE(from, 0) << con.transcript;
    while (now >= 0 && (now - from + 86400) % 86400 < 12)
        now = shell_time_of_day(con);
    ASSERT_GE(now, 0) << "switched off\n" << con.transcript << in.sim.said;
    EXPECT_EQ(ctl.ask("status").rfind("ok on", 0), 0u) << in.sim.said;
    // The monitor's driver counts the charge in 5800 units a full battery; a change this large
    // reaches it over its updates, so it is on its way from empty to 80 % (4669).
    std::string out;
    ASSERT_TRUE(con.command("od -x /var/.pwr", APP_PROMPT, &out));
    unsigned capacity = 0, charge = 0;
    size_t at = out.find("0000000");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(sscanf(out.c_str() + at, "0000000 %x %x", &capacity, &charge), 2) << out;
    EXPECT_GT(charge, 5800u / 2) << out;
    EXPECT_LE(charge, 4669u) << out;
}

}  // namespace
