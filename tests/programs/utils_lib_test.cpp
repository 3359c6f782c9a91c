// The library pieces the programs parse with: sscanf (beside the host's C library) and the
// option parser with its diagnostics.
#include <cstdio>
#include <string>
#include <vector>
#include "ulib/format.h"
#include "ulib/getopt.h"
#include "utils_test_util.h"

namespace korvex {
namespace {

// ---------------------------------------------------------------- sscanf

TEST(utils_sscanf, reads_integers_as_the_host_c_library_does) {
    // Each case runs through this library's sscanf and the host's ::sscanf, and the test only
    // checks that the two agree, never fixed values.
    struct {
        const char *text, *format;
    } cases[] = {
        {"99", "%2d%2d%2d%2d%d"},
        {"031512302025", "%2d%2d%2d%2d%d"},
        {"0315123022", "%2d%2d%2d%2d%d"},
        {"03151230", "%2d%2d%2d%2d%d"},
        {"", "%d"},
        {"   ", "%d"},
        {"x", "%d"},
        {"12:30", "%d:%d:%d"},
        {"12:30", "%d:%d"},
        {"12:", "%d:%d"},
        {"2024.3.5-12:30:00", "%d:%d:%d"},
        {"2024.3.5-12:30:00", "%d.%d-%d:%d:%d"},
        {"2024.3.5-12:30:00", "%d.%d.%d-%d:%d:%d"},
        {"2024.3.5-12:30", "%d.%d.%d-%d:%d:%d"},
        {"  -42 +7", "%d%d"},
        {"-", "%d"},
        {"-x", "%d"},
        {"1 2", "%d %d"},
        {"1 2", "%d,%d"},
        {"1,  2", "%d , %d"},
        {"100%", "%d%%"},
        {"12 34", "%*d%d"},
        {"12", "%*d%d"},
        {"ff 10", "%x%u"},
        {"4294967295", "%u"},
        {"123456", "%3d%3d"},
        {"-12345", "%3d%d"},
    };
    for (auto &c : cases) {
        // Every slot starts at -1, so a conversion that is skipped, suppressed by %* or never
        // reached reads -1 on both sides; six slots cover the longest format here, which has six
        // conversions.
        int mine[6] = {-1, -1, -1, -1, -1, -1}, host[6] = {-1, -1, -1, -1, -1, -1};
        // Unqualified, this call finds the sscanf declared for this namespace, while ::sscanf on
        // the next line is the host's.
        int n_mine = sscanf(c.text, c.format, &mine[0], &mine[1], &mine[2], &mine[3], &mine[4], &mine[5]);
        int n_host = ::sscanf(c.text, c.format, &host[0], &host[1], &host[2], &host[3], &host[4], &host[5]);
        // The count is compared first: an empty or all-blank text ends before any conversion, so
        // both sides must give -1 (EOF), not 0.
        EXPECT_EQ(n_mine, n_host) << '"' << c.text << "\" by " << c.format;
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(mine[i], host[i]) << '"' << c.text << "\" by " << c.format << " value " << i;
    }
}

TEST(utils_sscanf, reads_words_and_characters_as_the_host_c_library_does) {
    struct {
        const char *text, *format;
    } cases[] = {
        {"abc def", "%s %s"}, {"abc", "%2s%s"}, {"  abc", "%s"}, {"a b", "%c%c"},   {"a b", "%c %c"},
        {"abcd", "%3c%c"},    {"", "%s"},       {"x=ab", "x=%s"},
    };
    for (auto &c : cases) {
        // Buffers start zeroed and are compared over all 8 bytes, so unterminated %c results and
        // any stray bytes must match too; "a b" by "%c%c" stores 'a' and then the blank, since %c
        // skips no white space.
        char mine[2][8] = {}, host[2][8] = {};
        int n_mine = sscanf(c.text, c.format, mine[0], mine[1]);
        int n_host = ::sscanf(c.text, c.format, host[0], host[1]);
        EXPECT_EQ(n_mine, n_host) << '"' << c.text << "\" by " << c.format;
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(std::string(mine[i], 8), std::string(host[i], 8)) << '"' << c.text << "\" by " << c.format;
    }
}

// The C standard's rule, where the host's library stores the characters there are.
TEST(utils_sscanf, a_character_conversion_needs_all_its_characters) {
    char two[4] = {};
    // Only two characters remain for %3c, so the input ends inside the first conversion with
    // nothing assigned, and the result is -1.
    EXPECT_EQ(sscanf("ab", "%3c", two), -1);
    // %c takes 'x' first, then %3c finds just "ab", so the count stops at 1.
    EXPECT_EQ(sscanf("xab", "%c%3c", two, two + 1), 1);
}

TEST(utils_sscanf, keeps_a_number_beyond_its_type_at_the_nearest_limit) {
    int d = 0;
    unsigned u = 0;
    // Both conversions count even though both values overflow their types.
    EXPECT_EQ(sscanf("99999999999 -99999999999", "%d%u", &d, &u), 2);
    EXPECT_EQ(d, 2147483647);
    EXPECT_EQ(sscanf("-99999999999", "%d", &d), 1);
    // The minimum is spelled as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int.
    EXPECT_EQ(d, -2147483647 - 1);
    EXPECT_EQ(sscanf("99999999999", "%u", &u), 1);
    EXPECT_EQ(u, 4294967295u);
}

TEST(utils_sscanf, stops_at_a_conversion_it_does_not_know) {
    int a = 0, b = 0;
    const char *format = "%d %f %d";  // %f is not offered
    // Parsing ends at %f: a gets 1, "2.5" is never read, and b keeps its 0 although "3" follows.
    EXPECT_EQ(sscanf("1 2.5 3", format, &a, &b), 1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
}

// ---------------------------------------------------------------- the option parser

std::string s_trace;  // "letter[=value] ..." then "| index"

// Records each getopt_r result against the spec "abc:", where only c takes a value, and returns 0
// so call_main reports status 0.
int trace_options(int argc, char *argv[]) {
    // A fresh local state per call; after the loop its index names the first word not taken as an
    // option.
    getopt_state g;
    s_trace.clear();
    for (int c; (c = getopt_r(&g, argc, argv, "abc:")) != -1;) {
        s_trace += (char)c;
        // On '?' the offending letter is in g.letter and goes into the trace in parentheses.
        if (c == '?')
            s_trace += std::string("(") + (char)g.letter + ")";
        if (g.value)
            s_trace += std::string("=") + g.value;
        s_trace += " ";
    }
    // For {"p","-ab","-c","val","rest"} this appends "| 4", the index of "rest".
    s_trace += "| " + std::to_string(g.index);
    return 0;
}

// A lone "-" ends the options and stays as an operand (index 2), "--" is consumed (index 3), and
// -c takes the next word even when it begins with "-".
TEST_F(utils_fixture, the_option_parser_reads_groups_values_and_the_end_of_the_options) {
    struct {
        std::vector<const char *> argv;
        const char *trace;
        const char *err;
    } cases[] = {
        {{"p", "-ab", "-c", "val", "rest"}, "a b c=val | 4", ""},
        {{"p", "-cval", "rest"}, "c=val | 2", ""},
        {{"p", "-ac", "val"}, "a c=val | 3", ""},
        {{"p", "-c", "-a"}, "c=-a | 3", ""},
        {{"p", "-bca"}, "b c=a | 2", ""},
        {{"p", "x", "-a"}, "| 1", ""},
        {{"p", "-a", "-", "-b"}, "a | 2", ""},
        {{"p", "-a", "--", "-b"}, "a | 3", ""},
        {{"p"}, "| 1", ""},
        {{"p", "-c"}, "?(c) | 2", "p: option requires an argument -- c\r\n"},
        {{"p", "-xa", "y"}, "?(x) a | 2", "p: invalid option -- x\r\n"},
        {{"p", "-a:"}, "a ?(:) | 2", "p: invalid option -- :\r\n"},
    };
    // Static because utils_run takes a plain function pointer, so the lambda cannot capture;
    // cleared because statics keep values from earlier runs.
    static std::vector<std::vector<const char *>> lines;
    static std::vector<std::string> traces, errs;
    lines.clear();
    traces.clear();
    errs.clear();
    for (auto &c : cases)
        lines.push_back(c.argv);
    utils_run([] {
        for (auto &l : lines) {
            // call_main runs trace_options in the calling process and returns what went to
            // /var/err; s_trace is copied at once because the next call clears it.
            errs.push_back(call_main(trace_options, l).err);
            traces.push_back(s_trace);
        }
    });
    // Guards the index loop below if the run stopped early.
    ASSERT_EQ(traces.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < traces.size(); i++) {
        EXPECT_EQ(traces[i], cases[i].trace) << i;
        EXPECT_EQ(errs[i], cases[i].err) << i;
    }
}

}  // namespace
}  // namespace korvex
