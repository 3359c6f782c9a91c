// Checking a setup that a PC left in "/etc/.setup": every rule at the values just inside and
// just outside its bounds, the length and the model, thresholds that are not numbers; an
// accepted file becomes the live image, the unpacked settings and the backup, a refused one is
// removed and the settings in use stay.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "mgr/mgr_state.h"
#include "setup_test_util.h"
#include "storage/setup/setup.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using setup_validate_test = setup_fixture;

// The width and signedness that put_value writes. u8 and i8 store the same way, and so do i16 and
// u16. The difference only records the field's type in the table.
enum class kind { u8, i8, i16, u16, i32, f32 };

// One row of the table: the rule number (0 for thresholds and unchecked fields), a printable field
// name, the byte offset into setup, and the values that must be accepted and those that must be
// refused.
struct rule_case {
    int rule;
    const char *field;
    size_t at;
    kind type;
    std::vector<double> inside, outside;
};

// Expands to the row's field and at initializers: the name as a string and its offset.
#define FIELD(name) #name, offsetof(setup, name)

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// The single-precision neighbours of f.
double below(float f) { return std::nextafter(f, -std::numeric_limits<float>::infinity()); }
// Both neighbours use the float overload of nextafter. The result is therefore the adjacent float
// widened to double, and put_value's cast back to float restores it exactly. above(2.5f) is thus
// the first stored value past 2.5.
double above(float f) { return std::nextafter(f, std::numeric_limits<float>::infinity()); }

// Integers go through int64_t and are then cut to the field's width. So -1 written as u8 stores
// 0xFF, and -253 written as i32 stores 0xFFFFFF03, the same low byte as 0x7FFFFF03. f32 narrows
// the double, and NaN and the infinities carry through unchanged.
void put_value(setup &s, size_t at, kind type, double value) {
    uint8_t *p = (uint8_t *)&s + at;
    switch (type) {
    case kind::u8:
    case kind::i8: p[0] = uint8_t((int64_t)value); break;
    case kind::i16:
    case kind::u16: {
        uint16_t v = uint16_t((int64_t)value);
        memcpy(p, &v, 2);
        break;
    }
    case kind::i32: {
        uint32_t v = uint32_t((int64_t)value);
        memcpy(p, &v, 4);
        break;
    }
    case kind::f32: {
        float f = (float)value;
        memcpy(p, &f, 4);
        break;
    }
    }
}

// The values for one-bit flags: 0 and 1 must pass, while 2 and 255 must be refused.
const std::vector<double> ONE_BIT_IN = {0, 1}, ONE_BIT_OUT = {2, 255};

// Builds the rows in rule order from three pieces: rules 3 to 10, the nine compensation values of
// rule 11, then rules 12 to 54. The rule-0 thresholds come last.
std::vector<rule_case> rule_cases() {
    std::vector<rule_case> c = {
        {3, FIELD(battType), kind::u8, {0}, {1, 255}},
        {4, FIELD(dateFmt), kind::u8, {0, 4}, {5, 255}},
        {5, FIELD(bklitdelay), kind::u8, {1, 10}, {0, 11}},
        {6, FIELD(shutoff), kind::u8, {0, 30}, {31, 255}},
        {7, FIELD(mainsFreq), kind::u8, {1}, {0, 2}},
        {8, FIELD(langu), kind::u8, {1, 6}, {0, 7}},
        {9, FIELD(sndlevel), kind::u8, {0, 4}, {5}},
        {10, FIELD(pcSpeed), kind::u16, {4098}, {4097, 4099, 0x1002 + 0x100}},
    };
    // The compensation values accept up to 2.5, including 0 and -1. The smallest float above 2.5,
    // NaN and both infinities must be refused.
    const std::vector<double> comp_in = {2.5, 0, -1}, comp_out = {above(2.5f), NaN, -INF, INF};
    for (auto f : {rule_case{11, FIELD(contcmpRe), kind::f32, comp_in, comp_out},
                   rule_case{11, FIELD(contcmpRn), kind::f32, comp_in, comp_out},
                   rule_case{11, FIELD(contcmpRl), kind::f32, comp_in, comp_out},
                   rule_case{11, FIELD(loopcmpRe), kind::f32, comp_in, comp_out},
                   rule_case{11, FIELD(loopcmpRn), kind::f32, comp_in, comp_out},
                   rule_case{11, FIELD(loopcmpRl), kind::f32, comp_in, comp_out},
                   rule_case{11, FIELD(_3PcmpRe), kind::f32, comp_in, comp_out},
                   rule_case{11, FIELD(_3PcmpRn), kind::f32, comp_in, comp_out},
                   rule_case{11, FIELD(_3PcmpRl), kind::f32, comp_in, comp_out}})
        c.push_back(f);
    // Bounds are given as pairs on each side. For example, contrastLvl accepts 60 and 79 and
    // refuses 59 and 80. loopCurrt accepts only the listed steps and refuses every value between
    // and around them.
    std::vector<rule_case> rest = {
        {12, FIELD(contrastLvl), kind::u8, {60, 79}, {59, 80}},
        {13, FIELD(lumLvl), kind::u8, {1, 10, 68, 69, 99}, {0, 100}},
        {14, FIELD(UlCode), kind::u8, {0, 2}, {3}},
        {15, FIELD(VbipOn), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {16, FIELD(contalarmOn), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {17, FIELD(contleadOn), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {18, FIELD(contpol), kind::u8, {0, 2}, {3}},
        {19, FIELD(contRep), kind::i8, {0, 2}, {-1, 1, 3}},
        {20, FIELD(contcurrt), kind::u8, {0, 12, 200}, {1, 11, 13, 199, 201}},
        {21, FIELD(ohmalarmOn), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {22, FIELD(ohmleadOn), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {23, FIELD(ohmrep), kind::i8, {0, 2}, {-1, 1, 3}},
        {24, FIELD(MGalarmOn), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {25, FIELD(MGrepeat), kind::i8, {0}, {-1, 1}},
        {26, FIELD(MGvtest), kind::i8, {0, 4}, {-1, 5}},
        {27, FIELD(MGsmooth), kind::i8, {1}, {0, 2}},
        {28, FIELD(_3PAlarmOn), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {29, FIELD(_3PLeadOn), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {30, FIELD(_3Pmode), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {31, FIELD(_3PRepeat), kind::i8, {1}, {0, 2}},
        {32, FIELD(loopZAseuilOn), kind::u8, {0, 1, 2}, {3}},
        {33, FIELD(loopZseuilOn), kind::u8, {0, 3}, {4}},
        {34, FIELD(loopLeadOn), kind::u8, {0, 3}, {4}},
        {35, FIELD(loopSmth), kind::i8, {1, 4}, {0, 2, 3, 5}},
        {36, FIELD(loopRep), kind::i8, {1}, {0, 2}},
        {37, FIELD(loopCurrt), kind::i8, {12, 9, 6, 0}, {-1, 1, 5, 7, 8, 10, 11, 13, -12}},
        {38, FIELD(lineAlarmOn), kind::u8, {0, 3}, {4}},
        {39, FIELD(loopUseUf), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {40, FIELD(rcdalarmOn), kind::i32, {0, 3, 0x7FFFFF03, -253}, {4, -1, 0x104}},
        {41, FIELD(rcdcurrt), kind::f32, {0.03f, 0.5, 1.0}, {below(0.03f), above(1.0f), NaN}},
        {42, FIELD(rcdtime), kind::f32, {0.04f}, {0.041f, below(0.04f), above(0.04f), NaN}},
        {43, FIELD(rcdwav), kind::u8, {17, 16, 1, 0}, {2, 15, 18}},
        {44, FIELD(rcdinput), kind::u8, {0, 3}, {4}},
        {45, FIELD(rcdpwr), kind::u8, {3}, {2, 4}},
        {46, FIELD(rcdItype), kind::i16, {0, 6}, {-1, 7, 256}},
        {47, FIELD(rcdLeadOnDn), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {48, FIELD(rcdLeadOnDt), kind::u8, ONE_BIT_IN, ONE_BIT_OUT},
        {49, FIELD(iUref), kind::u8, {0, 2}, {3}},
        {50, FIELD(rcdUfChk), kind::f32, {0, 0.2f, 0.35f, 0.5f},
         {0.1f, below(0.2f), above(0.5f), -0.2f, NaN, INF}},
        {51, FIELD(RcdSWait), kind::u8, {30, 255}, {29, 0}},
        {52, FIELD(dbg), kind::u8, ONE_BIT_IN, {2}},
        {53, FIELD(bipFlg), kind::u8, ONE_BIT_IN, {2}},
        {54, FIELD(VbipFlg), kind::u8, ONE_BIT_IN, {2}},
    };
    // Appending after rule 11 keeps the rows in ascending rule order.
    c.insert(c.end(), rest.begin(), rest.end());
    // Thresholds and limits take any number, but a number.
    const std::vector<double> any_in = {0, -5, 1e30}, any_out = {NaN, INF, -INF};
    // The last trip-time limit sits 92 bytes past the first, which is the 24th 4-byte value.
    for (auto f : {rule_case{0, FIELD(contalarm), kind::f32, any_in, any_out},
                   rule_case{0, FIELD(ohmalarm), kind::f32, any_in, any_out},
                   rule_case{0, FIELD(MGalarm5), kind::f32, any_in, any_out},
                   rule_case{0, FIELD(MGalarm1k), kind::f32, any_in, any_out},
                   rule_case{0, FIELD(_3PAlarm), kind::f32, any_in, any_out},
                   rule_case{0, FIELD(loopZseuil2), kind::f32, any_in, any_out},
                   rule_case{0, FIELD(loopZAseuil), kind::f32, any_in, any_out},
                   rule_case{0, FIELD(lineAlarm0), kind::f32, any_in, any_out},
                   rule_case{0, FIELD(dropAlarm), kind::f32, any_in, any_out},
                   rule_case{0, FIELD(rcdalarm0), kind::f32, any_in, any_out},
                   rule_case{0, FIELD(rcdalarm1), kind::f32, any_in, any_out},
                   rule_case{0, FIELD(clmpAlarm), kind::f32, any_in, any_out},
                   rule_case{0, "first trip-time limit", offsetof(setup, rcdiDta), kind::f32,
                             any_in, any_out},
                   rule_case{0, "last trip-time limit", offsetof(setup, rcdiDta) + 92, kind::f32,
                             any_in, any_out}})
        c.push_back(f);
    return c;
}

// Fields that no rule looks at: any byte passes.
std::vector<rule_case> free_cases() {
    // outside is empty, so these rows only check acceptance. Rule 0 places them in the same test
    // as the thresholds.
    return {
        {0, FIELD(release), kind::u16, {0, 0xFFFF}, {}},
        {0, FIELD(calDate), kind::i32, {0, -1}, {}},
        {0, FIELD(dropAlarmOn), kind::u8, {0, 255}, {}},
        {0, FIELD(zidvToggle), kind::u8, {0, 255}, {}},
        {0, FIELD(fuseType), kind::i32, {-1, 99}, {}},
        {0, FIELD(rcdIrate), kind::u8, {0, 255}, {}},
        {0, FIELD(rcdtyp), kind::u8, {0, 255}, {}},
        {0, FIELD(rcdBsnsRa), kind::u8, {0, 255}, {}},
        {0, FIELD(rcdBon), kind::u8, {0, 255}, {}},
        {0, FIELD(clmpAlarmOn), kind::u8, {0, 255}, {}},
        {0, FIELD(MaxIfiles), kind::u8, {0, 'Z'}, {}},
        {0, FIELD(memMode), kind::u8, {0, 1}, {}},
        {0, FIELD(sortOrder), kind::u8, {0, 255}, {}},
        {0, FIELD(reserved), kind::u8, {0, 255}, {}},
    };
}

#undef FIELD

// The settings in use at the start of each case: the base instrument's, loaded from its files.
setup s_in_use;
// Static so that the capture-less power-on lambdas can reach it. setup_validate unpacks into it.
mgr_state s_state;
// This lies outside rule 8's accepted 1 to 6. If the language still equals MARK after validation,
// nothing was unpacked.
constexpr int32_t MARK = 77;  // in setup_values.language of the settings in use

// %.9g gives enough significant digits to tell neighbouring floats apart in a failure message.
std::string describe(const rule_case &c, double v) {
    char buf[96];
    ::snprintf(buf, sizeof buf, "rule %d, %s = %.9g", c.rule, c.field, v);
    return buf;
}

// Leaves candidate in "/etc/.setup" and validates it against the settings in use.
int validate(const std::string &candidate) {
    // The live image and the two unpacked fields are reset before every candidate. Each case
    // therefore starts from the same settings whatever the previous case left. UlCode 9 is outside
    // rule 14's 0 to 2, so it shows whether the measurement settings were unpacked.
    setup_live = s_in_use;
    s_state.setup_values.language = MARK;
    s_state.UlCode = 9;
    put_file(SETUP_PATH, candidate);
    return setup_validate(&s_state);
}

// A refused file is gone and nothing of it is in use.
void expect_refused(const std::string &candidate, const std::string &what) {
    // The backup is read before validation, so a refusal can be shown to leave it byte for byte as
    // it was.
    std::string backup = get_file(SETUP_BACKUP_PATH);
    // A refusal returns 0.
    EXPECT_EQ(validate(candidate), 0) << what;
    EXPECT_FALSE(exists(SETUP_PATH)) << what << ": removed";
    EXPECT_TRUE(image_bytes(setup_live) == image_bytes(s_in_use)) << what << ": live image kept";
    EXPECT_EQ(s_state.setup_values.language, MARK) << what;
    EXPECT_EQ(s_state.UlCode, 9) << what;
    EXPECT_TRUE(get_file(SETUP_BACKUP_PATH) == backup) << what << ": backup kept";
}

// An accepted file is the live image, the file in use and the backup.
void expect_accepted(const setup &candidate, const std::string &what) {
    std::string bytes = image_bytes(candidate);
    // An acceptance returns SETUP_SIZE.
    EXPECT_EQ(validate(bytes), SETUP_SIZE) << what;
    EXPECT_TRUE(image_bytes(setup_live) == bytes) << what << ": the live image";
    EXPECT_TRUE(get_file(SETUP_PATH) == bytes) << what << ": the file in use";
    EXPECT_TRUE(get_file(SETUP_BACKUP_PATH) == bytes) << what << ": the backup";
    // langu and UlCode each show that one of the two unpack steps ran.
    EXPECT_EQ(s_state.setup_values.language, candidate.langu) << what << ": unpacked";
    EXPECT_EQ(s_state.UlCode, candidate.UlCode) << what << ": measurement settings unpacked";
}

// The files are removed first because the fixture's EEPROM persists, and earlier cases would
// otherwise change the starting settings. rcdb_board 0 selects the base instrument.
void load_base_settings() {
    remove_setup_files();
    s_state = mgr_state{};
    s_state.rcdb_board = 0;
    ASSERT_EQ(setup_load(&s_state.setup_values, 0), 0);
    s_in_use = setup_live;
}

// The cases of the rules first to last (0: the thresholds and the fields no rule looks at),
// each value in its own file, against the base instrument's settings.
const int *s_range;

// The range goes through a static for the capture-less lambda. Each value starts from a fresh copy
// of s_in_use, so only one field differs from the settings in use.
void run_rule_cases(const setup_fixture &f, const int (&range)[2]) {
    s_range = range;
    setup_power_on(f, [] {
        load_base_settings();
        std::vector<rule_case> cases = rule_cases();
        for (const rule_case &c : free_cases())
            cases.push_back(c);
        for (const rule_case &c : cases) {
            // The bounds are inclusive. {0, 0} selects only the thresholds and the fields that no
            // rule looks at.
            if (c.rule < s_range[0] || c.rule > s_range[1])
                continue;
            for (double v : c.inside) {
                setup s = s_in_use;
                put_value(s, c.at, c.type, v);
                expect_accepted(s, describe(c, v));
            }
            for (double v : c.outside) {
                setup s = s_in_use;
                put_value(s, c.at, c.type, v);
                expect_refused(image_bytes(s), describe(c, v));
            }
        }
    });
}

}  // namespace

// The table is run in parts, so that the parts run side by side.
TEST_F(setup_validate_test, the_general_rules_accept_the_values_just_inside_and_refuse_those_just_outside) {
    // Rules 1 and 2, the length and the model, have a test of their own below.
    run_rule_cases(*this, {3, 15});
}

TEST_F(setup_validate_test, the_continuity_insulation_and_earth_rules_hold_at_their_bounds) {
    run_rule_cases(*this, {16, 31});
}

TEST_F(setup_validate_test, the_loop_and_line_rules_hold_at_their_bounds) {
    run_rule_cases(*this, {32, 39});
}

TEST_F(setup_validate_test, the_rcd_and_last_rules_hold_at_their_bounds) {
    run_rule_cases(*this, {40, 54});
}

TEST_F(setup_validate_test, a_threshold_that_is_not_a_number_is_refused_and_unchecked_fields_take_any_value) {
    run_rule_cases(*this, {0, 0});
}

TEST_F(setup_validate_test, a_file_of_another_length_or_model_is_refused) {
    setup_power_on(*this, [] {
        load_base_settings();
        std::string whole = image_bytes(s_in_use);
        // resize either cuts the valid image or pads it with zero bytes. Every one of these
        // lengths must be refused.
        for (size_t length : {0, 1, 323, 325, 579, 580, 581, 2000}) {
            std::string bytes = whole;
            bytes.resize(length, '\0');
            expect_refused(bytes, "rule 1, " + std::to_string(length) + " bytes");
        }
        setup other = s_in_use;
        // setup_defaults[1] holds the other variant's model, which a board-0 state must refuse.
        other.model = setup_defaults[1].model;
        expect_refused(image_bytes(other), "rule 2, the other variant's model");
        other.model = 0;
        expect_refused(image_bytes(other), "rule 2, model 0");
    });
}

// The results go through statics because the lambda captures nothing and they are checked outside
// the power-on.
TEST_F(setup_validate_test, the_other_variant_takes_only_its_own_model_and_unpacks_with_its_board) {
    static int refused, accepted;
    static uint16_t model;
    static uint8_t lang;
    setup_power_on(*this, [] {
        remove_setup_files();
        s_state = mgr_state{};
        s_state.rcdb_board = 1;
        // Loading for board 1 makes setup_live that variant's image. A base instrument's defaults
        // are then refused, and a copy of the live image with langu 4 is accepted.
        setup_load(&s_state.setup_values, 1);
        setup base = setup_defaults[0];
        put_file(SETUP_PATH, image_bytes(base));
        refused = setup_validate(&s_state);
        setup own = setup_live;
        own.langu = 4;
        put_file(SETUP_PATH, image_bytes(own));
        accepted = setup_validate(&s_state);
        model = setup_live.model;
        lang = (uint8_t)s_state.setup_values.language;
    });
    EXPECT_EQ(refused, 0) << "a base instrument's file";
    EXPECT_EQ(accepted, SETUP_SIZE);
    EXPECT_EQ(model, setup_model_bcd(model_number_rcdb));
    EXPECT_EQ(lang, 4);
}

TEST_F(setup_validate_test, no_file_changes_nothing_and_after_a_refusal_a_save_writes_the_settings_in_use) {
    static int missing;
    static std::string backup_before, backup_after, saved, live;
    static bool made;
    setup_power_on(*this, [] {
        load_base_settings();
        // With no file, validation must return 0, create nothing and leave the backup alone.
        remove(SETUP_PATH);
        backup_before = get_file(SETUP_BACKUP_PATH);
        setup_live = s_in_use;
        missing = setup_validate(&s_state);
        made = exists(SETUP_PATH);
        backup_after = get_file(SETUP_BACKUP_PATH);

        setup bad = s_in_use;
        // A value of 2 breaks only rule 54. The changed langu shows whether anything of the
        // refused file leaks into the save.
        bad.VbipFlg = 2;  // the last rule
        bad.langu = 5;
        expect_refused(image_bytes(bad), "VbipFlg 2");
        // setup_save writes from the state's values. Setting language 3 here proves the saved file
        // comes from the state, not from the refused file.
        s_state.setup_values.language = 3;
        EXPECT_EQ(setup_save(&s_state.setup_values), SETUP_SIZE);
        saved = get_file(SETUP_PATH);
        live = image_bytes(setup_live);
    });
    EXPECT_EQ(missing, 0);
    EXPECT_FALSE(made);
    EXPECT_EQ(backup_after, backup_before);
    EXPECT_EQ(saved, live);
    EXPECT_EQ(image_of(saved).langu, 3) << "the settings in use, not the refused file's 5";
    EXPECT_EQ(image_of(saved).VbipFlg, s_in_use.VbipFlg);
}

}  // namespace korvex
