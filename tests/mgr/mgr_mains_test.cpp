// The mains range of the measured L-N voltage with its choice pictures, the nominal voltage,
// and the continuous alarm tone as the board's buzzer plays it.
#include "mgr/mgr_mains.h"
#include "mgr_test_util.h"
#include "outside.h"
#include "ulib/syscalls.h"

namespace korvex {

// The built-in pictures of the choices (made by mkpicture).
extern const nx_image_hdr mains_icon_uln_bits, mains_icon_380v_bits, mains_icon_400v_bits,
    mains_icon_110v_bits, mains_icon_127v_bits;

namespace {

TEST(mgr_mains_test, the_range_follows_the_voltage_with_its_bounds) {
    struct {
        uint8_t range;
        float volts;
        uint8_t want;
    } cases[] = {
        {0, 175.0f, 1}, {0, 340.0f, 2}, {0, 0.0f, 1},   {0, 89.9f, 1},  {0, 90.0f, 0},
        {0, 170.0f, 0}, {0, 330.0f, 1}, {0, 120.0f, 0},
        {1, 120.0f, 0}, {1, 90.0f, 1},  {1, 150.0f, 1}, {1, 340.0f, 2}, {1, 330.0f, 1},
        {1, 0.0f, 1},   {1, 230.0f, 1},
        {2, 100.0f, 0}, {2, 60.0f, 1},  {2, 300.0f, 2}, {2, 270.0f, 2}, {2, 269.9f, 1},
        {2, 150.0f, 1}, {2, 90.0f, 0},  {2, 400.0f, 2},
        {7, 120.0f, 0}, {7, 230.0f, 1},  // a range no table knows is judged as range 1
    };
    for (auto &c : cases) {
        mgr_state s{};
        s.mains_range = c.range;
        s.res_volt.vln_rms = c.volts;
        int changed = mgr_mains_range(&s);
        EXPECT_EQ(s.mains_range, c.want) << (int)c.range << " at " << c.volts << " V";
        EXPECT_EQ(changed, c.want != c.range) << (int)c.range << " at " << c.volts << " V";
    }
}

TEST(mgr_mains_test, a_range_change_brings_that_ranges_pictures) {
    mgr_state s{};
    s.mains_range = 1;
    s.res_volt.vln_rms = 400.0f;
    ASSERT_EQ(mgr_mains_range(&s), 1);
    EXPECT_EQ(mains_choice_icons[0]->image, &mains_icon_uln_bits);
    EXPECT_EQ(mains_choice_icons[1]->image, &mains_icon_380v_bits);
    EXPECT_EQ(mains_choice_icons[2]->image, &mains_icon_400v_bits);
    s.res_volt.vln_rms = 115.0f;
    ASSERT_EQ(mgr_mains_range(&s), 1);
    EXPECT_EQ(mains_choice_icons[1]->image, &mains_icon_110v_bits);
    EXPECT_EQ(mains_choice_icons[2]->image, &mains_icon_127v_bits);
    for (const gui_image *p : mains_choice_icons) {
        EXPECT_EQ(p->width, 58);
        EXPECT_EQ(p->height, 13);
        EXPECT_EQ(p->image->width, 58);
        EXPECT_EQ(p->image->height, 13);
    }
    s.res_volt.vln_rms = 120.0f;
    EXPECT_EQ(mgr_mains_range(&s), 0);
    EXPECT_EQ(mains_choice_icons[1]->image, &mains_icon_110v_bits) << "no change, no new set";
}

TEST(mgr_mains_test, the_nominal_voltage_of_the_range_and_the_edited_choice) {
    struct {
        uint8_t range, choice;
        int32_t edit;
        int32_t volts;
        uint8_t choice_after;
    } cases[] = {
        {2, 1, 2, 400, 2}, {2, 2, 0, 0, 0},    {2, 1, 3, 380, 1}, {2, 2, -1, 400, 2},
        {0, 0, 1, 110, 1}, {1, 1, 99, 220, 1}, {1, 2, -1, 230, 2},
        {5, 1, -1, 0, 1},  {1, 9, -1, 0, 9},  // outside the table: the measured voltage
    };
    for (auto &c : cases) {
        mgr_state s{};
        s.mains_range = c.range;
        s.unom_choice = c.choice;
        unom_edit_choice = c.edit;
        EXPECT_EQ(mgr_nominal_voltage(&s), c.volts) << (int)c.range << " " << c.edit;
        EXPECT_EQ(s.unom_choice, c.choice_after) << (int)c.range << " " << c.edit;
    }
    unom_edit_choice = -1;
    EXPECT_EQ(nominal_voltage_table[4], 220);
}

using mgr_alarm_test = mgr_fixture;

// The alarm tone sounds until it is stopped: two starts send two requests of duration 0, the
// buzzer plays on between them, and the stop (duration -1) ends the one tone the buzzer heard.
TEST_F(mgr_alarm_test, the_tone_sounds_until_stopped_and_key_repeat_pauses_meanwhile) {
    mgr_run(*this, [] {
        gui_ctx ctx{};
        ctx.board_fd = open("/dev/board", OPEN_WRITE);
        ASSERT_GE(ctx.board_fd, 0);
        ctx.alarm_hz = 2000;
        ctx.click_level = 2;
        ctx.repeat_delay = 100;
        g_beeps.clear();
        mgr_alarm_tone(&ctx, 1);
        EXPECT_EQ(alarm_tone_on, 1);
        EXPECT_EQ(ctx.repeat_delay, 0);
        mgr_wait(1500);
        mgr_alarm_tone(&ctx, 1);
        mgr_wait(1500);
        EXPECT_TRUE(buzzer_is_sounding()) << "duration 0 sounds until stopped";
        mgr_alarm_tone(&ctx, 0);
        EXPECT_EQ(alarm_tone_on, 0);
        EXPECT_EQ(ctx.repeat_delay, 100);
        mgr_wait(100);
        EXPECT_FALSE(buzzer_is_sounding());
        ASSERT_EQ(g_beeps.size(), 3u);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(g_beeps[i].frequency, 2000u) << i;
            EXPECT_EQ(g_beeps[i].volume, 2u) << i;
        }
        EXPECT_EQ(g_beeps[0].duration, 0);
        EXPECT_EQ(g_beeps[1].duration, 0);
        EXPECT_EQ(g_beeps[2].duration, -1);
        buzzer_tone tones[4];
        ASSERT_EQ(buzzer_tones(tones, 4), 1) << "one tone, started twice";
        EXPECT_EQ(tones[0].hz, 2000u);
        EXPECT_NEAR((double)tones[0].length_ms, 3000.0, 10.0);

        // any other value: remembered, nothing sent, key repeat unchanged
        mgr_alarm_tone(&ctx, 2);
        EXPECT_EQ(alarm_tone_on, 2);
        EXPECT_EQ(g_beeps.size(), 3u);
        EXPECT_EQ(ctx.repeat_delay, 100);
        close(ctx.board_fd);
    });
}

}  // namespace
}  // namespace korvex
