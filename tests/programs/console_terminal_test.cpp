// The terminal settings program on korvex-app's console line: its displays, the words it
// takes and refuses, the saved form going back in, and the line's byte timing following the
// speed it sets.
#include <string>
#include <vector>
#include "console_test_util.h"

namespace korvex {
namespace {

struct terminal_console : console_fixture {};

// What a command line brought back after its echo.
std::string answer(const std::string &out) { return out.substr(out.find('\n') + 1); }

TEST_F(terminal_console, the_displays_show_the_start_up_settings) {
    static std::string all, saved, differences;
    run([] {
        all = answer(console_command("stty -a"));
        saved = answer(console_command("stty -g"));
        differences = answer(console_command("stty"));
    });
    // the script's "stty 115200" over a line the driver opened raw at 9600
    EXPECT_EQ(all,
              "speed 115200 baud; cs8 -parenb -parodd -hupcl -cstopb -cread -clocal\r\n"
              "-ignbrk -brkint -ignpar -parmrk -inpck -istrip -inlcr -igncr -icrnl -ixon\r\n"
              "-ixoff\r\n"
              "-opost\r\n"
              "-isig -icanon -iexten -echo -echoe -echok -echonl -noflsh\r\n"
              "eof = ^@ eol = ^@ erase = ^@ intr = ^@ kill = ^@ quit = ^@ susp = ^@\r\n"
              "start = ^@ stop = ^@ min = 1 time = 0\r\n");
    EXPECT_EQ(saved, ":0:0:1032:0:1002:1002:0:0:0:0:0:0:1:0:0:0:0:0:0:0:0:0:0:0:0:0:\r\n");
    EXPECT_EQ(differences,
              "speed 115200 baud; cs8 -parenb -cread -brkint -ignpar -istrip -icrnl -opost\r\n"
              "-isig -icanon -iexten -echo -echoe eof = ^@ eol = ^@ erase = ^@ intr = ^@\r\n"
              "kill = ^@ quit = ^@ susp = ^@ start = ^@ stop = ^@\r\n");
}

TEST_F(terminal_console, words_change_the_record_and_refused_words_say_why_while_the_others_apply) {
    static std::vector<std::string> out;
    static const struct {
        const char *line, *answer;
    } cases[] = {
        {"stty raw", "unknown mode: -onlcr\n"},
        {"stty -g", ":0:0:1032:0:1002:1002:0:0:0:0:0:0:1:0:0:0:0:0:0:0:0:0:0:0:0:0:\r\n"},
        {"stty cooked", "unknown mode: onlcr\n"},
        {"stty -g", ":500:1:1032:800b:1002:1002:0:0:0:0:0:0:1:0:0:0:0:0:0:0:0:0:0:0:0:0:\r\n"},
        {"stty -ixon evenp time 50 intr ^c erase ^? kill x min 0x1f", ""},
        {"stty -g", ":100:1:1122:800b:1002:1002:3:0:7f:78:0:32:1f:0:0:0:0:0:0:0:0:0:0:0:0:0:\r\n"},
        {"stty 400000 -evenp", "illegal speed: '400000'\r\n"},
        {"stty min 256 time x intr undef quit ^ ispeed abc ospeed abc",
         "stty: illegal option value: '256'\r\nstty: illegal option value: 'x'\r\n"
         "stty: unable to set option to _POSIX_VDISABLE\n"
         "invalid argument to ispeed: 'abc'\r\ninvalid argument to ospeed: abc\n"},
        {"stty -g", ":100:1:1032:800b:1002:1002:3:5e:7f:78:0:32:1f:0:0:0:0:0:0:0:0:0:0:0:0:0:\r\n"},
        {"stty -a x", "unknown mode: -a\nunknown mode: x\n"},
        // 19 control characters; text after the last ':'; hexadecimal that is none
        {"stty :0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:",
         "error in saved settings ':0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:'\r\n"},
        {"stty :0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:x",
         "error in saved settings ':0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:x'\r\n"},
        {"stty :1:2:g", "error in saved settings ':1:2:g'\r\n"},
        {"stty ispeed 9600 ospeed 115200 -g", "unknown mode: -g\n"},
        {"stty", "speed 115200 baud; cs8 -parenb -cread -brkint -ignpar -istrip -echoe eof = ^@\r\n"
                 "eol = ^@ erase = ^? intr = ^C kill = x quit = ^ susp = ^@ start = ^@\r\n"
                 "stop = ^@ min = 31 time = 50\r\n"},
        // one speed field: the input speed is the line's speed too
        {"stty ispeed 9600", ""},
        {"stty", "speed 9600 baud; cs8 -parenb -cread -brkint -ignpar -istrip -echoe eof = ^@\r\n"
                 "eol = ^@ erase = ^? intr = ^C kill = x quit = ^ susp = ^@ start = ^@\r\n"
                 "stop = ^@ min = 31 time = 50\r\n"},
    };
    run([] {
        for (auto &c : cases)
            out.push_back(answer(console_command(c.line)));
    });
    ASSERT_EQ(out.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_EQ(out[i], cases[i].answer) << cases[i].line;
}

// The saved form goes back in whole (at 9600 bit/s it fits a shell line); sane keeps the line's
// speed (its other rules would leave speed code 0, a stopped line).
TEST_F(terminal_console, the_saved_form_restores_the_record_and_sane_keeps_the_speed) {
    static std::string before, changed, restored, sane, listing, to_file;
    run([] {
        console_command("stty 9600");
        before = answer(console_command("stty -g"));
        console_command("stty oddp hupcl ixoff echo time 7 susp ^z");
        changed = answer(console_command("stty -g"));
        console_command("stty " + before.substr(0, before.size() - 2));
        restored = answer(console_command("stty -g"));
        console_command("stty sane");
        sane = answer(console_command("stty -g"));
        listing = answer(console_command("pwd"));
        to_file = answer(console_command("stty 19200 > /var/o"));
    });
    EXPECT_NE(changed, before);
    EXPECT_EQ(restored, before);
    EXPECT_EQ(before, ":0:0:3d:0:d:d:0:0:0:0:0:0:1:0:0:0:0:0:0:0:0:0:0:0:0:0:\r\n");
    EXPECT_EQ(sane, ":102:1:bd:801b:d:d:7f:1c:8:15:4:0:1:0:11:13:1a:a:0:0:0:0:0:0:0:0:\r\n");
    EXPECT_EQ(listing, "/\r\n") << "the line still runs at its speed";
    EXPECT_EQ(to_file, "") << "nothing printed: the display goes to standard output only";
}

// Each byte takes ten bit times at the speed the line is set to, in both directions.
TEST_F(terminal_console, speeds_change_the_consoles_byte_timing) {
    static std::vector<double> gaps;
    run([] {
        for (const char *speed : {"stty 9600", "stty 115200", "stty 1200"}) {
            console_command(speed);
            size_t from = console_line.size();
            console_command("echo 0123456789abcdefghij");
            size_t at = console_line.find("0123456789abcdefghij", from + 10);  // past the echo
            ASSERT_NE(at, std::string::npos) << console_text(from);
            gaps.push_back((double)(console_times[at + 19] - console_times[at]) / 19);
        }
    });
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_NEAR(gaps[0], 1e10 / 9600, 1e10 / 9600 * 0.02);
    EXPECT_NEAR(gaps[1], 1e10 / 115200, 1e10 / 115200 * 0.02);
    EXPECT_NEAR(gaps[2], 1e10 / 1200, 1e10 / 1200 * 0.02);
}

}  // namespace
}  // namespace korvex
