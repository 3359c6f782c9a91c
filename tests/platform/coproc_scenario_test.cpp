// The scenario of the installation: its file written with the defaults when missing and read
// at every power-on, a bad line reported and skipped, and the control commands set, get and
// scenario reload, which refuse what they cannot take and change nothing then.
#include <fstream>
#include <sstream>
#include "board_test_util.h"
#include "board_link.h"
#include "coproc.h"
#include "outside.h"

using coproc_scenario = board_fixture;

static std::string answer_of(const std::string &line) {
    char answer[CONTROL_ANSWER_MAX];
    // control_run writes its reply into the fixed buffer, which is returned as a string for the
    // comparisons.
    control_run(line.c_str(), answer);
    return answer;
}

TEST_F(coproc_scenario, a_new_state_folder_gets_the_file_with_every_kept_key_at_its_default) {
    // SetUp's power-on on the fresh folder has already written the file, so no set-up is needed
    // here.
    std::string text = read_file(path(STATE_SCENARIO));
    struct {
        const char *line;
    } keys[] = {{"\nmains.uln 230\n"},   {"\nmains.ulpe 230\n"}, {"\nmains.unpe 0.3\n"},
                {"\nmains.freq 50\n"},   {"\nrod 0\n"},          {"\nloop.z 0.45\n"},
                {"\nline.z 0.3\n"},      {"\nrcd.trip 0.7\n"},   {"\nrcd.ms 25\n"},
                {"\nearth.ra 20\n"},     {"\ncontinuity.r 0.15\n"}, {"\ninsulation.r 250000000\n"},
                {"\nearth.re 25\n"},     {"\nearth.rh 1200\n"},  {"\nearth.rs 1000\n"},
                {"\nclamp.i 5\n"},       {"\nload.pf 0.98\n"},   {"\nharmonics.u 3\n"},
                {"\nrcdb 0\n"},          {"\nfault.res_loop.error 0x0\n"},
                {"\nfault.res_volt.warning 0x0\n"}, {"\nm16c.silent 0\n"}, {"\nm16c.busy 0\n"},
                {"\nlink.corrupt 0\n"},  {"\nbattery.volts 0\n"}, {"\nr8c.temp 25\n"},
                {"\nr8c.version 600\n"}, {"\nclamp.hz 50\n"}, {"\nphases.u 0\n"},
                {"\nphases.order direct\n"}};
    // Each key is searched for with a newline on both sides, so it must stand as a whole line and
    // not be found inside a longer key or value. The first key can match this way only because the
    // file opens with a comment line.
    for (auto &k : keys)
        EXPECT_NE(text.find(k.line), std::string::npos) << k.line;
    EXPECT_EQ(text.find("r8c.event"), std::string::npos) << "an action is not kept";
    EXPECT_EQ(text[0], '#') << "it opens with a comment";
}

TEST_F(coproc_scenario, set_and_get_take_a_value_in_range_and_refuse_anything_else) {
    struct {
        std::string line, answer;
    } cases[] = {
        {"set loop.z 0.35", "ok"},
        {"get loop.z", "ok 0.35"},
        {"set insulation.r 1.5e6", "ok"},
        {"get insulation.r", "ok 1500000"},
        {"set fault.res_rcd.error 0x80000", "ok"},
        {"get fault.res_rcd.error", "ok 0x80000"},
        {"set fault.res_rcd.warning 10", "ok"},
        {"get fault.res_rcd.warning", "ok 0xA"},
        {"set r8c.clamp 010", "ok"},
        {"get r8c.clamp", "ok 10"},
        {"set phases.order reverse", "ok"},
        {"get phases.order", "ok reverse"},
        {"set phases.order 1", "error: phases.order takes direct or reverse, not '1'"},
        {"set phases.order Direct", "error: phases.order takes direct or reverse, not 'Direct'"},
        {"get phases.order", "ok reverse"},
        {"set phases.order direct", "ok"},
        {"get phases.order", "ok direct"},
        {"set loop.z fast", "error: loop.z takes a number, not 'fast'"},
        {"set loop.z 0.4x", "error: loop.z takes a number, not '0.4x'"},
        {"set loop.z -1", "error: loop.z takes 0.001 to 1000000, not '-1'"},
        {"set loop.z nan", "error: loop.z takes a number, not 'nan'"},
        {"set rod 2", "error: rod takes 0 to 1, not '2'"},
        {"set rod 0.5", "error: rod takes a whole number, not '0.5'"},
        {"set fault.res_rcd.error -1", "error: fault.res_rcd.error takes 0x0 to 0xFFFFFFFF, not '-1'"},
        {"set r8c.version 70000", "error: r8c.version takes 0 to 65535, not '70000'"},
        {"set nosuch.key 1", "error: no key named 'nosuch.key'"},
        {"set loop.z", "error: usage: set KEY VALUE"},
        {"set loop.z 1 2", "error: usage: set KEY VALUE"},
        {"get nosuch.key", "error: no key named 'nosuch.key'"},
        {"get", "error: usage: get KEY"},
        {"get loop.z", "ok 0.35"},
        {"scenario", "error: usage: scenario reload"},
        {"scenario load", "error: usage: scenario reload"},
    };
    // The cases run in order on one world, so each get sees the sets above it. 1.5e6 reads back as
    // 1500000, the decimal 10 given to a fault word reads back as 0xA, and 010 is taken as ten.
    // The gets after the errors show that a refused set changes nothing.
    for (auto &c : cases)
        EXPECT_EQ(answer_of(c.line), c.answer) << c.line;
    EXPECT_EQ(read_file(path(STATE_SCENARIO)).find("loop.z 0.35"), std::string::npos)
        << "set changes the running world, not the file";
}

TEST_F(coproc_scenario, the_file_is_read_at_power_on_and_reload_with_bad_lines_skipped) {
    // Besides the comment and blank lines, seven lines are bad: the value fast, the unknown key,
    // the missing value, the extra value, the action, the negative earth.ra and the over-long
    // line. The reload below reports these 7.
    write_file(path(STATE_SCENARIO), "# a comment\n"
                                     "\n"
                                     "loop.z 0.9\n"
                                     "  mains.freq   60  \n"
                                     "rcd.ms fast\n"        // bad value
                                     "nosuch 1\n"           // unknown key
                                     "rod\n"                // no value
                                     "rod 1 2\n"            // too much
                                     "r8c.event 0x40\n"     // an action
                                     "earth.ra -3\n"        // out of range
                                     + std::string(400, 'x') + "\n"  // too long
                                     "line.z 0.5\n");
    // Only a power-on or a reload reads the file, so the text written above takes effect here.
    power_on();
    char v[32];
    EXPECT_EQ(scenario_get("loop.z", v, sizeof v), 0);
    EXPECT_STREQ(v, "0.9");
    // Spaces around the key and the value are ignored.
    scenario_get("mains.freq", v, sizeof v);
    EXPECT_STREQ(v, "60");
    scenario_get("line.z", v, sizeof v);
    EXPECT_STREQ(v, "0.5") << "the line after the long one";
    scenario_get("rcd.ms", v, sizeof v);
    EXPECT_STREQ(v, "25") << "a bad line leaves the default";
    scenario_get("rod", v, sizeof v);
    EXPECT_STREQ(v, "0");
    // Register 2 stays 0, so the action line in the file was skipped and not carried out.
    EXPECT_EQ(r8c_get_reg(2), 0) << "no event from the file";

    // A value given by set lasts only until the next reload, which takes the file again.
    EXPECT_EQ(answer_of("set loop.z 0.35"), "ok");
    EXPECT_EQ(answer_of("scenario reload"), "ok, 7 bad lines skipped (see the log)");
    EXPECT_EQ(answer_of("get loop.z"), "ok 0.9") << "back to the file";
    // A reload starts from the defaults, so any key the new file lacks returns to its default.
    write_file(path(STATE_SCENARIO), "loop.z 1.25\n");
    EXPECT_EQ(answer_of("scenario reload"), "ok");
    EXPECT_EQ(answer_of("get loop.z"), "ok 1.25");
    EXPECT_EQ(answer_of("get mains.freq"), "ok 50") << "a key the file lacks takes its default";
    // With the file gone, a reload writes it again with the defaults, loop.z at 0.45 among them.
    std::remove(path(STATE_SCENARIO).c_str());
    EXPECT_EQ(answer_of("scenario reload"), "ok");
    EXPECT_NE(read_file(path(STATE_SCENARIO)).find("loop.z 0.45"), std::string::npos)
        << "written again with the defaults";
}

TEST_F(coproc_scenario, the_r8c_follows_the_battery_and_its_own_keys) {
    EXPECT_EQ(answer_of("battery 20"), "ok");
    // The battery command sets the word in registers 11 and 12, low byte first.
    EXPECT_EQ(r8c_get_reg(11) | r8c_get_reg(12) << 8, 1090);
    EXPECT_EQ(answer_of("battery 0"), "ok");
    EXPECT_EQ(r8c_get_reg(11) | r8c_get_reg(12) << 8, 962) << "7.5 V";
    EXPECT_EQ(answer_of("set r8c.temp -10"), "ok");
    // Registers 9 and 10 hold a signed 16-bit word, and -10 degrees reads as -62.
    EXPECT_EQ((int16_t)(r8c_get_reg(9) | r8c_get_reg(10) << 8), -62);
    // Hex is accepted here, and 0x20C reads back as 524.
    EXPECT_EQ(answer_of("set r8c.version 0x20C"), "ok");
    EXPECT_EQ(r8c_get_reg(0) | r8c_get_reg(1) << 8, 524);
    // set does not write the file, so the new power-on restores version 600 from it, while the
    // battery word keeps its last value.
    power_on();
    EXPECT_EQ(r8c_get_reg(0) | r8c_get_reg(1) << 8, 600) << "a new power-on reads the file";
    EXPECT_EQ(r8c_get_reg(11) | r8c_get_reg(12) << 8, 962) << "the battery kept its charge";
}
