// wrapr's templates: value items against the host's printf, the calculator, variables,
// messages, escapes, the template-file mode and the limits of each item.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "programs/wrapr/wrapr.h"
#include "ulib/syscalls.h"
#include "utils_test_util.h"

namespace korvex {
namespace {

std::string bytes_of(const void *p, size_t n) { return std::string((const char *)p, n); }

// The host's printf of one value.
template <typename T>
std::string host_printf(const char *format, T value) {
    char buf[128];
    int n = ::snprintf(buf, sizeof buf, format, value);
    return std::string(buf, (size_t)n);
}

// A command line holds 64 characters: longer templates go through a template file, /var/t.
struct wrapr_case {
    std::vector<const char *> args;  // after "wrapr"
    std::string data;                 // /var/d, the data file of the cases that name it
    std::string input;                // standard input
    std::string out;
    int status;
    std::string err;
    std::string file{};               // /var/t
};

void run_cases(const std::vector<wrapr_case> &cases) {
    static const std::vector<wrapr_case> *s_cases;
    static std::vector<run_result> s_results;
    s_cases = &cases;
    s_results.clear();
    utils_run([] {
        for (const wrapr_case &c : *s_cases) {
            put_file("/var/d", c.data);
            put_file("/var/t", c.file);
            std::vector<const char *> argv = {"wrapr"};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            s_results.push_back(run(argv, c.input));
        }
    });
    ASSERT_EQ(s_results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        std::string what = "case " + std::to_string(i) + ": " + cases[i].args.back();
        EXPECT_EQ(s_results[i].out, cases[i].out) << what;
        EXPECT_EQ(s_results[i].status, cases[i].status & 0xFF) << what;
        EXPECT_EQ(s_results[i].err, cases[i].err) << what;
    }
}

// The templates of the value cases live as long as the cases.
std::vector<std::string> s_templates;
const char *tmpl(const std::string &t) {
    s_templates.push_back(t);
    return s_templates.back().c_str();
}

TEST_F(utils_fixture, wrapr_prints_value_items_as_the_hosts_printf_does) {
    s_templates.clear();
    s_templates.reserve(200);
    const uint8_t b1[] = {0xFF}, c1[] = {0x41};
    const uint16_t w2[] = {0xFFFF, 0x1234};
    const uint32_t w4[] = {0xFFFFFFFFu, 0x12345678u, 0x80000000u};
    struct {
        const char *format;
        int size;
        std::string data;
        std::string want;
    } rows[] = {
        {"%d", 1, bytes_of(b1, 1), host_printf("%d", 255)},
        {"%u", 1, bytes_of(b1, 1), host_printf("%u", 255u)},
        {"%x", 1, bytes_of(b1, 1), host_printf("%x", 255u)},
        {"%c", 1, bytes_of(c1, 1), host_printf("%c", 0x41)},
        {"%4c", 1, bytes_of(c1, 1), host_printf("%4c", 0x41)},
        {"%d", 2, bytes_of(&w2[0], 2), host_printf("%d", -1)},
        {"%u", 2, bytes_of(&w2[0], 2), host_printf("%u", (unsigned)-1)},
        {"%hx", 2, bytes_of(&w2[0], 2), host_printf("%hx", (unsigned)-1)},
        {"%+06d", 2, bytes_of(&w2[1], 2), host_printf("%+06d", 0x1234)},
        {"%-6x", 2, bytes_of(&w2[1], 2), host_printf("%-6x", 0x1234)},
        {"%d", 4, bytes_of(&w4[0], 4), host_printf("%d", -1)},
        {"%d", 4, bytes_of(&w4[2], 4), host_printf("%d", INT32_MIN)},
        {"%u", 4, bytes_of(&w4[2], 4), host_printf("%u", 0x80000000u)},
        {"%08X", 4, bytes_of(&w4[1], 4), host_printf("%08X", 0x12345678u)},
        {"%o", 4, bytes_of(&w4[1], 4), host_printf("%o", 0x12345678u)},
        {"%hhd", 4, bytes_of(&w4[0], 4), host_printf("%hhd", -1)},
        {"%l", 1, bytes_of(b1, 1), host_printf("%ld", 255L)},
        {"%l", 2, bytes_of(&w2[0], 2), host_printf("%ld", -1L)},
        {"%l", 4, bytes_of(&w4[1], 4), host_printf("%ld", 0x12345678L)},
        {"%s", 3, "abc", host_printf("%s", "abc")},
        {"%5s", 2, "xyz", host_printf("%5s", "xy")},
        {"%.2s", 7, "abcdefg", host_printf("%.2s", "abcdefg")},
        {"%s", 7, std::string("ab\0cd", 5) + "ef", host_printf("%s", "ab")},
    };
    std::vector<wrapr_case> cases;
    for (auto &r : rows)
        cases.push_back({{"/var/d", "-w", tmpl("[@0" + std::string(r.format) + "#" + std::to_string(r.size) + "]")},
                         r.data, "", r.want, 0, ""});
    // floats and doubles
    const float fv[] = {3.25f, -1234.5f, 1e-3f};
    const double dv[] = {3.25, -1e10, 2.0 / 3.0};
    for (float f : fv)
        for (const char *format : {"%f", "%.2f", "%9.3f", "%lf"})
            cases.push_back({{"/var/d", "-w", tmpl("[@0" + std::string(format) + "#4]")}, bytes_of(&f, 4), "",
                             host_printf(format, (double)f), 0, ""});
    for (double d : dv)
        for (const char *format : {"%f", "%.4f", "%-12.1f"})
            cases.push_back({{"/var/d", "-w", tmpl("[@0" + std::string(format) + "#8]")}, bytes_of(&d, 8), "",
                             host_printf(format, d), 0, ""});
    run_cases(cases);
}

TEST_F(utils_fixture, wrapr_prints_e_and_F_through_the_float_texts_and_refuses_sizes_outside_each_letters_list) {
    const float f = 1234.5f;
    const double d = 1234.5;
    const uint32_t w = 7;
    std::string f4 = bytes_of(&f, 4), d8 = bytes_of(&d, 8), w8 = bytes_of(&w, 4) + std::string(4, '\0');
    run_cases({
        {{"/var/d", "-w", "[@0%e#4]"}, f4, "", "+1234.5000000e+00", 0, ""},
        {{"/var/d", "-w", "[@0%G#8]"}, d8, "", "+1234.5000000e+00", 0, ""},
        {{"/var/d", "-w", "[@0%F#4]"}, f4, "", "+1.2345000000 K", 0, ""},
        {{"/var/d", "-w", "[@0%F#8]"}, d8, "", "+1.2345000000 K", 0, ""},
        // a letter outside the table reads its bytes and prints nothing
        {{"/var/d", "-w", "[@0%q#4]x"}, w8, "", "x", 0, ""},
        // sizes outside the letter's list
        {{"/var/d", "-w", "[@0%d#8]"}, w8, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%u#3]"}, w8, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%l#8]"}, w8, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%c#8]"}, w8, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%x#0]"}, w8, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%f#2]"}, w8, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%e#1]"}, w8, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%F#2]"}, w8, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%s#8]"}, w8, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%q#9]"}, w8 + "x", "", "", -1, ""},
        // fewer bytes than SIZE
        {{"/var/d", "-w", "[@6%d#4]"}, w8, "", "", -1, ""},
        // without a data file the value comes from standard input
        {{"-w", "[%d#4]\\r\\n"}, "", "\xfe\xff\xff\xff", "-2\r\n", 0, ""},
        // a seek to 16, then the signed 32-bit value there, then a line end
        {{"/var/d", "-w", "[@16%d#4]\\r\\n"}, std::string(16, 'x') + "\xfb\xff\xff\xff", "", "-5\r\n", 0, ""},
        {{"/var/d", "-w", "[@2#2%d#1]"}, "\1\2\3\4\5", "", "5", 0, ""},
    });
}

// The mend of the format text: only one conversion of the value's kind reaches the formatter.
TEST_F(utils_fixture, wrapr_passes_a_format_to_the_formatter_only_when_it_is_one_conversion_of_the_values_kind) {
    const uint32_t w = 0x41;
    std::string w4 = bytes_of(&w, 4);
    run_cases({
        {{"/var/d", "-w", "[@0%s%s#4]"}, w4, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%d%x#4]"}, w4, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%*d#4]"}, w4, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%.*d#4]"}, w4, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%lld#4]"}, w4, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%Lf#4]"}, w4, "", "", -1, ""},
        {{"/var/d", "-w", "[@0%ls#4]"}, w4, "", "", -1, ""},
        // n and p are no letters of the table: the bytes are read and nothing is printed
        {{"/var/d", "-w", "[@0%n#4]."}, w4, "", ".", 0, ""},
        {{"/var/d", "-w", "[@0%p#4]."}, w4, "", ".", 0, ""},
        // a variable's format must print its type's kind
        {{"/var/d", "-w", "[$v=@0%d#4][$v%s]"}, w4, "", "", -1, ""},
        {{"/var/d", "-w", "[$v=@0%d#4][$v%x][$v%c]"}, w4, "", "41A", 0, ""},
    });
}

TEST_F(utils_fixture, wrapr_calculator_stores_its_results_in_variables) {
    run_cases({
        {{"-w", "[`5 $x =`][$x]"}, "", "", "5", 0, ""},
        {{"-w", "[`7 2 / $x =`][$x]"}, "", "", "3", 0, ""},
        {{"-w", "[`7 0 / $x =`][$x]"}, "", "", "0", 0, ""},
        {{"-w", "[`7.0 2 / $x =`][$x][$x%.2f]"}, "", "", "3.500000" "3.50", 0, ""},
        {{"-w", "[`5 - $x =`][$x]"}, "", "", "-5", 0, ""},
        {{"-w", "[`2 3 4 * + $x=`][$x]"}, "", "", "14", 0, ""},
        {{"-w", "[`2147483647 1 + $x =`][$x]"}, "", "", "-2147483648", 0, ""},
        {{"-w", "[`0 2147483648 - 1 - / $x =`][$x]"}, "", "", "0", 0, ""},
        {{"-w", "[`6 $y = $y 7 * $z =`][$z]"}, "", "", "42", 0, ""},
        // a variable read from the data file takes part
        {{"/var/d", "-w", "[$n=@0%d#2][`$n 10 * $n =`][$n]"}, std::string("\x05\x00", 2), "", "50", 0, ""},
        // a variable the calculator made by naming it prints nothing (type 0)
        {{"-w", "[`$u`][$u]."}, "", "", ".", 0, ""},
        // errors: an operator with nothing pushed, a fifth value, a character outside the
        // language, '=' after a number, the text ending inside, a token of 16 characters
        {{"-w", "[`+`]"}, "", "", "", -1, ""},
        {{"-w", "[`1 2 3 4 5 + + + + $x =`]"}, "", "", "", -1, ""},
        {{"-w", "[`1 ! 2`]"}, "", "", "", -1, ""},
        {{"-w", "[`1 2 =`]"}, "", "", "", -1, ""},
        {{"-w", "[`1 2"}, "", "", "", -1, ""},
        {{"-w", "[`1234567890123456 $x =`]"}, "", "", "", -1, ""},
        {{"-w", "[`123456789012345 $x =`][$x]"}, "", "", "2147483647", 0, ""},
    });
}

TEST_F(utils_fixture, wrapr_variables_are_assigned_printed_and_kept_with_their_type_and_size) {
    run_cases({
        {{"/var/d", "-w", "[$v=@0%d#2][$v] [$v%05d]"}, "\xff\xff", "", "-1 -0001", 0, ""},
        // the same letter and size: replaced
        {{"/var/d", "-w", "[$v=@0%d#1][$v=@1%d#1][$v]"}, "\x03\x04", "", "4", 0, ""},
        // another letter or size: an error
        {{"/var/d", "-w", "[$v=@0%d#1][$v=@0%x#1]"}, "\x03\x04", "", "", -1, ""},
        {{"/var/d", "-w", "[$v=@0%d#1][$v=@0%d#2]"}, "\x03\x04", "", "", -1, ""},
        // names compared whole: a beginning or a continuation of a name is another one
        {{"/var/d", "-f", "/var/t"}, "\x03\x04", "", "433", 0, "", "[$ab=@0%d#1][$a=@1%d#1][$abc=@0%d#1]\n[$a][$ab][$abc]\n"},
        {{"-w", "[$nope]"}, "", "", "", -1, ""},
        // a name holds only in its block
        {{"/var/d", "-w", "[$v=@0%d#1][@0%d#1]"}, "\x03", "", "3", 0, ""},
        {{"/var/d", "-w", "[$v=][@0%d#1]"}, "\x03", "", "3", 0, ""},
    });
}

TEST_F(utils_fixture, wrapr_escapes_plain_characters_and_blocks) {
    run_cases({
        {{"-w", "a\\tb\\x41\\x4g\\101\\19\\\\~\\~[\\\"\\?"}, "", "", "a\tbA\x04g" "\x08" "1\x11\\\\[\"?", 0, ""},
        // an unknown escape gives a zero byte, then the character as text
        {{"-w", "\\q\\["}, "", "", std::string("\0q\0", 3), -1, ""},
        {{"-w", "\\x"}, "", "", std::string("\0", 1), 0, ""},
        {{"-w", "end\\"}, "", "", "end", 0, ""},
        {{"-w", "x\\7"}, "", "", "x\x07", 0, ""},
        // CR and LF of the text are dropped
        {{"-w", "a\r\nb"}, "", "", "ab", 0, ""},
        // ']' right after '[' does not close the block
        {{"-w", "[]x"}, "", "", "", -1, ""},
        {{"-w", "[]@0]x"}, "", "", "x", 0, ""},
        {{"-w", "[junk]x"}, "", "", "", -1, ""},
    });
}

TEST_F(utils_fixture, wrapr_prints_messages_of_the_language_file) {
    static run_result r[9];
    utils_run([] {
        for (const char *d : {"/usr/share", "/usr/share/locale", "/usr/share/locale/l1", "/usr/share/locale/l2"})
            ASSERT_EQ(korvex::mkdir(d, 0), 0) << d;
        put_file("/usr/share/locale/l1/msr.m", "1:Hello\n2:World\n 12:Loop_test\n12:second\nx:bad\n13:never\n");
        put_file("/usr/share/locale/l2/msr.m", "12:Schleife\n");
        put_file("/var/d", "\x02");
        r[0] = run({"wrapr", "-w", "<[/l1.12]>"});
        r[1] = run({"wrapr", "-w", "<[/l1.13][/l1.99]>"});
        r[2] = run({"wrapr", "-w", "[/l1.0]"});
        r[3] = run({"wrapr", "-w", "[/l9.1]"});
        r[4] = run({"wrapr", "-l", "l2", "-w", "[/l1.12]"});
        r[5] = run({"wrapr", "/var/d", "-w", "[$n=@0%d#1][/l1.$n]"});
        r[6] = run({"wrapr", "-w", "[/l1.$none]"});
        r[7] = run({"wrapr", "-w", "[/l1234567.1]"});
        r[8] = run({"wrapr", "-w", "[/l1.1 /l1.2]"});
    });
    EXPECT_EQ(r[0].out, "<Loop_test>");
    EXPECT_EQ(r[1].out, "<>");  // 13 comes after an entry that does not scan
    EXPECT_EQ(r[1].status, 0);
    EXPECT_EQ(r[2].status, 255);
    EXPECT_EQ(r[3].status, 255);
    EXPECT_EQ(r[4].out, "Schleife");
    EXPECT_EQ(r[5].out, "World");
    EXPECT_EQ(r[6].status, 255);
    EXPECT_EQ(r[7].status, 255);  // a language name of 8 characters
    EXPECT_EQ(r[8].out, "HelloWorld");
}

TEST_F(utils_fixture, wrapr_template_file_lines_share_variables_count_non_empty_lines_and_stop_at_64_characters) {
    static run_result vars, error, long_line, before;
    utils_run([] {
        put_file("/var/d", std::string("\x07\x00", 2));
        put_file("/var/t1", "[$v=@0%d#2]\n\n[`$v 1 + $v =`]\r\n[$v]\\r\\n\n");
        vars = run({"wrapr", "/var/d", "-f", "/var/t1"});
        put_file("/var/t2", "a\n\n\nb\n\nc[$missing]\nd\n");
        error = run({"wrapr", "-f", "/var/t2"});
        put_file("/var/t3", "one\n" + std::string(64, 'x') + "\ntwo\n");
        long_line = run({"wrapr", "-f", "/var/t3"});
        put_file("/var/t4", "one\n" + std::string(63, 'x') + "\ntwo\n");
        before = run({"wrapr", "-f", "/var/t4"});
    });
    EXPECT_EQ(vars.out, "8\r\n");
    EXPECT_EQ(vars.status, 0);
    EXPECT_EQ(error.out, "abc");
    EXPECT_EQ(error.err, "error at line 3 pos 3\r\n");  // at the '$' of c[$missing]
    EXPECT_EQ(error.status, 255);
    EXPECT_EQ(long_line.out, "one");
    EXPECT_EQ(long_line.status, 0);
    EXPECT_EQ(before.out, "one" + std::string(63, 'x') + "two");
}

TEST_F(utils_fixture, wrapr_items_past_their_limits_are_errors_and_options_fail_without_a_message) {
    std::string token15 = "[`1 $" + std::string(14, 'n') + " =`]ok\n";
    std::string token16 = "[`1 $" + std::string(15, 'n') + " =`]ok\n";
    std::string name15 = "[$" + std::string(15, 'n') + "=@0%d#1][$" + std::string(15, 'n') + "]\n";
    std::string name16 = "[$" + std::string(16, 'n') + "=@0%d#1]\n";
    run_cases({
        {{"/var/d", "-w", "[@0%-005.1d#4]"}, std::string("\1\0\0\0", 4), "", "", -1, ""},  // 8 characters
        {{"/var/d", "-w", "[@0%-5.1d#4]"}, std::string("\1\0\0\0", 4), "", host_printf("%-5.1d", 1), 0, ""},
        {{"/var/d", "-w", "[@0%d#00000004]"}, std::string("\1\0\0\0", 4), "", "", -1, ""},
        {{"/var/d", "-w", "[@0%d#0000004]"}, std::string("\1\0\0\0", 4), "", "1", 0, ""},
        {{"/var/d", "-w", "[@00000000%d#1]"}, std::string("\1\0\0\0", 4), "", "", -1, ""},
        {{"-f", "/var/t"}, "", "", "ok", 0, "", token15},
        {{"-f", "/var/t"}, "", "", "", -1, "error at line 1 pos 20\r\n", token16},
        {{"/var/d", "-f", "/var/t"}, "\x09", "", "9", 0, "", name15},
        {{"/var/d", "-f", "/var/t"}, "\x09", "", "", -1, "error at line 1 pos 18\r\n", name16},
        {{"/var/d", "-w", "[@0%.61f#4]"}, std::string(4, '\0'), "", host_printf("%.61f", 0.0), 0, ""},
        {{"/var/d", "-w", "[@0%.62f#4]"}, std::string(4, '\0'), "", "", -1, ""},
        {{"-w", "x['/nope']"}, "", "", "x", -1, ""},
        {{"-w"}, "", "", "", -1, ""},
        {{"-w", "-q"}, "", "", "", -1, ""},
        {{"/nope", "-w", "x"}, "", "", "", -1, ""},
        {{"-f", "/nope", "-w", "x"}, "", "", "", -1, ""},
        {{"-l", "-w", "x"}, "", "", "x", 0, ""},
        {{"-f", "-w", "y"}, "", "", "y", 0, ""},  // -w goes first
        {{"-q", "x"}, "", "", "", -1, ""},         // a data file that does not open
    });
}

}  // namespace
}  // namespace korvex
