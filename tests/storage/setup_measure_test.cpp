// The measurement settings between the live setup image and the manager's state: every field
// goes there and back, the limit and lead bit sets as the record's switches map them, fields
// behind a switch that is off keep their value, index fields outside their tables take the
// first entry, and the RCD type and the continuity polarity.
#include <cstring>
#include <string>
#include <gtest/gtest.h>
#include "mgr/mgr_state.h"
#include "storage/setup/setup.h"

namespace korvex {

namespace {

// Joins the two enable bytes, with limit_enable as bits 0-7 and limit_enable2 as bits 8-15. For
// example, limit_enable2 0xF0 alone gives 0xF000.
uint16_t limits_of(const mgr_state &s) { return uint16_t(s.limit_enable | s.limit_enable2 << 8); }

// The defaults of the base instrument with every switch off.
setup switches_off() {
    // Clears the alarm and lead switches the mapping cases look at, so each case turns on one of
    // them by itself.
    setup r = setup_defaults[0];
    r.contalarmOn = r.contleadOn = r.ohmalarmOn = r.ohmleadOn = r.MGalarmOn = 0;
    r._3PAlarmOn = r._3PLeadOn = r.loopZseuilOn = r.loopZAseuilOn = r.loopLeadOn = 0;
    r.lineAlarmOn = r.dropAlarmOn = r.clmpAlarmOn = r.rcdLeadOnDt = r.rcdLeadOnDn = 0;
    return r;
}

TEST(setup_measure, unpacking_then_packing_gives_back_every_measurement_field) {
    setup r = setup_defaults[1];
    r.UlCode = 2, r.mainsFreq = 2, r.iUref = 1;
    r.contcmpRe = 0.11f, r.contcmpRn = 0.12f, r.contcmpRl = 0.13f;
    r.loopcmpRe = 0.21f, r.loopcmpRn = 0.22f, r.loopcmpRl = 0.23f;
    r._3PcmpRe = 0.31f, r._3PcmpRn = 0.32f, r._3PcmpRl = 0.33f;
    r.contalarm = 1.5f, r.contalarmOn = 1, r.contleadOn = 1, r.contRep = 2, r.contcurrt = 12;
    r.ohmalarm = 300.0f, r.ohmalarmOn = 1, r.ohmleadOn = 1, r.ohmrep = 2;
    r.MGalarmOn = 0, r.MGrepeat = 2, r.MGvtest = 3, r.MGsmooth = 0;
    r._3PAlarm = 20.0f, r._3PAlarmOn = 0, r._3PLeadOn = 1, r._3Pmode = 1, r._3PRepeat = 0;
    r.loopZAseuil = 12.5f, r.loopZAseuilOn = 2, r.loopLeadOn = 1, r.loopSmth = 4, r.loopRep = 0;
    r.loopCurrt = 6;
    r.dropAlarm = 4.0f, r.dropAlarmOn = 1;
    r.rcdalarm0 = 0.01f, r.rcdalarm1 = 0.2f, r.rcdalarmOn = 3, r.rcdcurrt = 0.1f, r.rcdtime = 0.5f;
    r.rcdwav = 16, r.rcdinput = 2, r.rcdIrate = 5, r.rcdpwr = 3, r.rcdBsnsRa = 2;
    r.rcdLeadOnDt = 1, r.rcdLeadOnDn = 0;
    r.clmpAlarm = 40.0f, r.clmpAlarmOn = 1;
    // The record becomes the live image. After unpacking, the image is overwritten with 0xEE, so
    // only bytes the pack writes can match r again.
    setup_live = r;
    mgr_state s{};
    setup_unpack_measure(&s, 1);
    memset(&setup_live, 0xEE, sizeof setup_live);
    setup_pack_measure(&s);
    // What setup_pack_measure writes; the rest (limit values and choices of insulation, loop
    // and line, contpol, the general settings) it leaves.
    static const struct {
        size_t at, size;
    } packed[] = {{8, 1},   {23, 36},  {61, 1},  {63, 6},   {70, 2},  {72, 7},  {99, 4},
                  {103, 8}, {124, 9},  {146, 5}, {165, 24}, {192, 2}, {294, 1}, {296, 5},
                  {304, 1}};
    const uint8_t *want = (const uint8_t *)&r, *got = (const uint8_t *)&setup_live;
    for (auto &p : packed)
        EXPECT_EQ(std::string((const char *)got + p.at, p.size),
                  std::string((const char *)want + p.at, p.size))
            << "bytes from " << p.at;
    EXPECT_EQ(setup_live.contpol, 0xEE) << "contpol is not packed here";
    // The pack also leaves lineAlarmOn at 0xEE.
    EXPECT_EQ(setup_live.lineAlarmOn, 0xEE);
}

// Worked: lineAlarmOn 3 sets limit bits 3 and 4 (0x018), loopZseuilOn 3 sets bits 5 and 6 (0x060),
// and loopZAseuilOn 3 sets bits 7 and 8 (0x180). contalarmOn 2 sets nothing, since only its bit 0
// counts. loopLeadOn 2 gives lead bit 3, and 1 gives bit 4.
TEST(setup_measure, the_switches_map_to_their_limit_and_lead_bits) {
    static const struct {
        const char *what;
        void (*set)(setup &);
        uint16_t limits;
        uint8_t leads;
    } cases[] = {
        {"none", [](setup &) {}, 0, 0},
        {"contalarmOn", [](setup &r) { r.contalarmOn = 1; }, 0x001, 0},
        {"contalarmOn 2 (bit 0 only)", [](setup &r) { r.contalarmOn = 2; }, 0, 0},
        {"ohmalarmOn", [](setup &r) { r.ohmalarmOn = 1; }, 0x002, 0},
        {"3PAlarmOn", [](setup &r) { r._3PAlarmOn = 1; }, 0x004, 0},
        {"lineAlarmOn 3", [](setup &r) { r.lineAlarmOn = 3; }, 0x018, 0},
        {"loopZseuilOn 3", [](setup &r) { r.loopZseuilOn = 3; }, 0x060, 0},
        {"loopZAseuilOn 3", [](setup &r) { r.loopZAseuilOn = 3; }, 0x180, 0},
        {"MGalarmOn", [](setup &r) { r.MGalarmOn = 1; }, 0x200, 0},
        {"clmpAlarmOn", [](setup &r) { r.clmpAlarmOn = 1; }, 0x400, 0},
        {"dropAlarmOn", [](setup &r) { r.dropAlarmOn = 1; }, 0x800, 0},
        {"contleadOn", [](setup &r) { r.contleadOn = 1; }, 0, 0x01},
        {"ohmleadOn", [](setup &r) { r.ohmleadOn = 1; }, 0, 0x02},
        {"3PLeadOn", [](setup &r) { r._3PLeadOn = 1; }, 0, 0x04},
        {"loopLeadOn 2", [](setup &r) { r.loopLeadOn = 2; }, 0, 0x08},
        {"loopLeadOn 1", [](setup &r) { r.loopLeadOn = 1; }, 0, 0x10},
        {"rcdLeadOnDn", [](setup &r) { r.rcdLeadOnDn = 1; }, 0, 0x20},
        {"rcdLeadOnDt", [](setup &r) { r.rcdLeadOnDt = 1; }, 0, 0x40},
    };
    for (auto &c : cases) {
        setup r = switches_off();
        c.set(r);
        setup_live = r;
        mgr_state s{};
        s.limit_enable2 = 0xF0;  // bits 12-15 and lead bit 7 are not the setup's
        s.lead_enable = 0x80;
        setup_unpack_measure(&s, 0);
        // The preset high bits must survive the unpack alongside the bits of the case.
        EXPECT_EQ(limits_of(s), 0xF000 | c.limits) << c.what;
        EXPECT_EQ(s.lead_enable, 0x80 | c.leads) << c.what;
        setup_pack_measure(&s);
        // Only the loopLeadOn 2 case checks the way back: lead bit 3 packs back to 2, not 1.
        if (c.leads == 0x08) {
            EXPECT_EQ(setup_live.loopLeadOn, 2) << "packs back to 2";
        }
    }
}

TEST(setup_measure, limits_follow_their_choice_and_an_index_outside_its_table_takes_the_first) {
    static const struct {
        const char *what;
        void (*set)(setup &);
        float (*got)(const mgr_state &);
        float want;
    } cases[] = {
        {"insulation alarm off", [](setup &r) { r.MGalarmOn = 0, r.MGvtest = 2; },
         [](const mgr_state &s) { return s.mg_alarm; }, 0.0f},
        {"insulation alarm, voltage index 2", [](setup &r) { r.MGalarmOn = 1, r.MGvtest = 2; },
         [](const mgr_state &s) { return s.mg_alarm; }, 250000.0f},
        {"voltage index 9", [](setup &r) { r.MGalarmOn = 1, r.MGvtest = 9; },
         [](const mgr_state &s) { return s.mg_alarm; }, 1000000.0f},
        {"voltage index -3", [](setup &r) { r.MGalarmOn = 1, r.MGvtest = -3; },
         [](const mgr_state &s) { return s.mg_alarm; }, 1000000.0f},
        {"loop choice 0", [](setup &r) { r.loopZseuilOn = 0; },
         [](const mgr_state &s) { return s.loop_alarm; }, 50.0f},
        {"loop choice 1", [](setup &r) { r.loopZseuilOn = 1; },
         [](const mgr_state &s) { return s.loop_alarm; }, 50.0f},
        {"loop choice 3", [](setup &r) { r.loopZseuilOn = 3; },
         [](const mgr_state &s) { return s.loop_alarm; }, 362.0f},
        {"loop choice 7", [](setup &r) { r.loopZseuilOn = 7; },
         [](const mgr_state &s) { return s.loop_alarm; }, 50.0f},
        {"line choice 2", [](setup &r) { r.lineAlarmOn = 2; },
         [](const mgr_state &s) { return s.line_alarm; }, 10000.0f},
        {"line choice 200", [](setup &r) { r.lineAlarmOn = 200; },
         [](const mgr_state &s) { return s.line_alarm; }, 50.0f},
        {"UL code 0", [](setup &r) { r.UlCode = 0; },
         [](const mgr_state &s) { return (float)s.prm_acq.iv_voltage_limit; }, 25.0f},
        {"UL code 2", [](setup &r) { r.UlCode = 2; },
         [](const mgr_state &s) { return (float)s.prm_loop.iv_25_50; }, 65.0f},
        {"UL code 9", [](setup &r) { r.UlCode = 9; },
         [](const mgr_state &s) { return (float)s.prm_acq.iv_voltage_limit; }, 50.0f},
        {"UL code 9, loop block", [](setup &r) { r.UlCode = 9; },
         [](const mgr_state &s) { return (float)s.prm_loop.iv_25_50; }, 50.0f},
    };
    for (auto &c : cases) {
        setup r = setup_defaults[0];
        c.set(r);
        setup_live = r;
        mgr_state s{};
        setup_unpack_measure(&s, 0);
        EXPECT_EQ(c.got(s), c.want) << c.what;
    }
}

TEST(setup_measure, a_block_field_behind_a_switch_that_is_off_keeps_its_value) {
    setup_live = switches_off();
    mgr_state s{};
    s.prm_cont.iv_complead_cont = 9.5f;
    s.prm_cont.iv_seuil = 8.5f;
    s.prm_ohm.iv_complead_ohm = 7.5f;
    s.prm_ohm.iv_seuil = 6.5f;
    s.prm_3p.iv_complead_re = 5.5f;
    s.prm_loop.iv_complead_pe = 4.5f;
    s.prm_rcd.iv_typeb_code = 3;
    setup_live.rcdBsnsRa = 2;
    // With flag 0 and every switch off, the preset block values and the type-B byte must come
    // through untouched, even though rcdBsnsRa is 2.
    setup_unpack_measure(&s, 0);
    EXPECT_EQ(s.prm_cont.iv_complead_cont, 9.5f);
    EXPECT_EQ(s.prm_cont.iv_seuil, 8.5f);
    EXPECT_EQ(s.prm_ohm.iv_complead_ohm, 7.5f);
    EXPECT_EQ(s.prm_ohm.iv_seuil, 6.5f);
    EXPECT_EQ(s.prm_3p.iv_complead_re, 5.5f);
    EXPECT_EQ(s.prm_loop.iv_complead_pe, 4.5f);
    EXPECT_EQ(s.prm_rcd.iv_typeb_code, 3) << "board flag 0: the type-B byte is not touched";
    EXPECT_EQ(s.lead_enable & 1, 0);
    setup_live.contleadOn = 1, setup_live.contalarmOn = 1, setup_live._3PLeadOn = 1;
    // Turning on the continuity switches and 3PLeadOn, now with flag 1, makes these fields take
    // the record's values.
    setup_unpack_measure(&s, 1);
    EXPECT_FLOAT_EQ(s.prm_cont.iv_complead_cont, 0.06f) << "contcmpRe + contcmpRl";
    EXPECT_EQ(s.prm_cont.iv_seuil, 2.0f);
    // For three-phase, re reads 0 and rh takes _3PcmpRl.
    EXPECT_EQ(s.prm_3p.iv_complead_re, 0.0f);
    EXPECT_EQ(s.prm_3p.iv_complead_rh, 0.03f) << "3PcmpRl";
    EXPECT_EQ(s.prm_rcd.iv_typeb_code, 2) << "with the board";
}

TEST(setup_measure, repetitions_are_widened_with_their_sign_and_the_insulation_frequency_is_stored) {
    setup r = setup_defaults[0];
    // Signed bytes are sign-extended: _3PRepeat -2 becomes 0xFFFE in the 16-bit counter, and iUref
    // 0xFF becomes 0xFFFF.
    r.contRep = 2, r.ohmrep = 0, r.loopRep = -1, r._3PRepeat = -2, r.iUref = 0xFF;
    setup_live = r;
    mgr_state s{};
    setup_unpack_measure(&s, 0);
    EXPECT_EQ(s.prm_cont.iv_repeat, 2);
    EXPECT_EQ(s.prm_loop.iv_repeat, -1);
    EXPECT_EQ(s.prm_3p.iv_exec_cpt, 0xFFFE);
    EXPECT_EQ(s.iUref, 0xFFFF);
    EXPECT_EQ(s.UlCode, 1);
    // The two blocks hold different frequencies, so the check can tell which one the pack stores
    // in mainsFreq.
    s.prm_cont.iv_domfreq = 2;
    s.prm_mohm.iv_domfreq = 0;
    setup_pack_measure(&s);
    EXPECT_EQ(setup_live.contRep, 2);
    EXPECT_EQ(setup_live.ohmrep, 0);
    EXPECT_EQ(setup_live.loopRep, -1);
    EXPECT_EQ(setup_live.mainsFreq, 0) << "the insulation block's value";
}

TEST(setup_measure, the_rcd_type_comes_from_the_wave_or_the_type_b_choice_with_the_board) {
    // With flag 1 and rcdBon set, the type follows rcdBsnsRa: 2 gives 6, and 0 gives 4. Otherwise
    // it follows the wave: 16 gives 1, 1 gives 2, 0 gives 3, and 5 gives 0. Flags 0 and 255 clear
    // a set rcdBon.
    static const struct {
        uint8_t flag, bon, bsnsra, wave, type, bon_after;
    } cases[] = {
        {1, 1, 2, 17, 6, 1}, {1, 0, 2, 16, 1, 0}, {1, 1, 0, 0, 4, 1},
        {0, 1, 2, 1, 2, 0},  {255, 1, 2, 0, 3, 0}, {0, 0, 0, 5, 0, 0},
    };
    for (auto &c : cases) {
        setup_live = setup_defaults[0];
        setup_live.rcdBon = c.bon, setup_live.rcdBsnsRa = c.bsnsra, setup_live.rcdwav = c.wave;
        setup_values v{};
        setup_select_rcd_type(&v, c.flag);
        EXPECT_EQ(v.rcd_type, c.type) << "flag " << (int)c.flag << " wave " << (int)c.wave;
        EXPECT_EQ(setup_live.rcdBon, c.bon_after) << "flag " << (int)c.flag;
    }
}

// defaults[0] gives iv_polar 2. Here only setup_put_cont_polarity writes contpol back, and the
// pack leaves it alone.
TEST(setup_measure, the_continuity_polarity_moves_between_the_record_and_the_block) {
    setup_live = setup_defaults[0];
    mgr_state s{};
    setup_get_cont_polarity(&s);
    EXPECT_EQ(s.prm_cont.iv_polar, 2);
    s.prm_cont.iv_polar = 1;
    setup_put_cont_polarity(&s);
    EXPECT_EQ(setup_live.contpol, 1);
    setup_pack_measure(&s);
    EXPECT_EQ(setup_live.contpol, 1) << "packing leaves it";
}

}  // namespace

}  // namespace korvex
