// The shell's scanner as a table: a line and the shell's arguments, and the commands it gives.
// Each command reads as its words in brackets, then "<in", ">out", "&", "too-many" when
// given, and its separator (";", "|", "\n" or "end").
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "programs/lsh/lsh.h"

namespace korvex {
namespace {

std::string describe(const lsh_command &c) {
    std::string s;
    for (int i = 0; i < c.count; i++)
        s += "[" + std::string(c.words[i]) + "]";
    if (c.input)
        s += " <" + std::string(c.input);
    if (c.output)
        s += " >" + std::string(c.output);
    if (c.background)
        s += " &";
    if (c.too_many)
        s += " too-many";
    s += c.separator == 0 ? " end" : c.separator == '\n' ? " \\n" : " " + std::string(1, c.separator);
    return s;
}

std::vector<std::string> scan(const std::string &line, std::vector<const char *> args = {"/usr/sbin/lsh"}) {
    char buf[LSH_LINE_SIZE * 2] = {};
    line.copy(buf, sizeof buf - 1);
    lsh_scan s;
    lsh_scan_start(&s, buf, (int)args.size(), (char **)args.data());
    std::vector<std::string> out;
    lsh_command c;
    while (lsh_scan_next(&s, &c)) {
        out.push_back(describe(c));
        EXPECT_EQ(c.words[c.count], nullptr) << "the entry after the last word";
    }
    EXPECT_FALSE(lsh_scan_next(&s, &c)) << "once ended, the line stays ended";
    return out;
}

using V = std::vector<std::string>;

TEST(shell_scan, words_quotes_and_comments_split_as_the_command_language_says) {
    struct {
        const char *line;
        V want;
    } cases[] = {
        {"ls", {"[ls] end"}},
        {"  ls   -l  ", {"[ls][-l] end"}},
        {"echo 'a b' c", {"[echo][a b][c] end"}},
        {"echo \"a b\" c", {"[echo][\"a][b\"][c] end"}},  // double quotes are ordinary
        {"a'b c'd", {"[a][b c][d] end"}},  // text at a quote is a word of its own
        {"'' x", {"[x] end"}},
        {"echo 'a <b> $c #d' e", {"[echo][a <b> $c #d][e] end"}},
        {"x 'unclosed words", {"[x] end"}},  // an unclosed quote's word is dropped
        {"ls #x", V{}},                     // a comment drops its command's words
        {"#ls", V{}},
        {"ls #x; pwd", V{}},                // and ends the line
        {"ls a#b", {"[ls][a#b] end"}},      // '#' inside a word is ordinary
        {"ls 'a'#b", V{}},                   // after a closing quote it starts a comment
        {"ls;#b", {"[ls] ;", "[#b] end"}},  // after ';' it is ordinary
        {"ls < #in", {"[ls] <#in end"}},    // and after '<'
        {"a!b", {"[a!b] end"}},
    };
    for (auto &c : cases)
        EXPECT_EQ(scan(c.line), c.want) << c.line;
}

TEST(shell_scan, separators_end_commands_and_an_empty_command_ends_the_line) {
    struct {
        const char *line;
        V want;
    } cases[] = {
        {"ls;pwd", {"[ls] ;", "[pwd] end"}},
        {"ls;;pwd", {"[ls] ;"}},      // the empty command ends the line: pwd does not run
        {"ls; ;pwd", {"[ls] ;"}},
        {";ls", V{}},
        {"ls | more", {"[ls] |", "[more] end"}},
        {"a|b|c", {"[a] |", "[b] |", "[c] end"}},
        {"a\nb", {"[a] \\n", "[b] end"}},
        {"x ';' y", {"[x] ;"}},        // ';' keeps its meaning inside quotes
        {"ls;", {"[ls] ;"}},
        {"", V{}},
    };
    for (auto &c : cases)
        EXPECT_EQ(scan(c.line), c.want) << c.line;
}

TEST(shell_scan, redirections_take_the_next_word_as_their_path) {
    struct {
        const char *line;
        V want;
    } cases[] = {
        {"cat < /xm", {"[cat] </xm end"}},
        {"cat </xm", {"[cat] </xm end"}},
        {"cat</xm", {"[cat] </xm end"}},
        {"ls > /x", {"[ls] >/x end"}},
        {"ls >/x -l", {"[ls][-l] >/x end"}},
        {"cat <in >out", {"[cat] <in >out end"}},
        {"cat <in>out", {"[cat] <in >out end"}},  // a path ends at the next redirection
        {"cat < a | t_wrap", {"[cat] <a |", "[t_wrap] end"}},
        {"> x", V{}},             // only a redirection: the line ends
        {"> x; ls", V{}},
        {"ls >", {"[ls] end"}},   // a redirection without its path
    };
    for (auto &c : cases)
        EXPECT_EQ(scan(c.line), c.want) << c.line;
}

TEST(shell_scan, argument_references_give_the_shells_words_from_the_second_on) {
    std::vector<const char *> script{"/usr/sbin/lsh", "/s", "a", "b"};
    struct {
        const char *line;
        V want;
    } cases[] = {
        {"t $1 $2 $3 $0", {"[t][a][b][/s] end"}},  // $3 is past the arguments: no word
        {"t $1;t $2", {"[t][a] ;", "[t][b] end"}},
        {"t $x", {"[t][/s] end"}},                 // no digits reads as 0
        {"t $", {"[t] end"}},
        {"t a$1", {"[t][a][a] end"}},
        {"t $1>o", {"[t][a] >o end"}},
        {"t $25", {"[t] end"}},
        {"t $99999999999", {"[t] end"}},
        {"$3", V{}},                               // no word at all: nothing to run
        {"t '$1'", {"[t][$1] end"}},
    };
    for (auto &c : cases)
        EXPECT_EQ(scan(c.line, script), c.want) << c.line;
}

TEST(shell_scan, an_ampersand_marks_its_command_for_the_background_and_ends_its_word) {
    struct {
        const char *line;
        V want;
    } cases[] = {
        {"bootloader &", {"[bootloader] & end"}},
        {"sleep 5&", {"[sleep][5] & end"}},
        {"x&y z", {"[x][z] & end"}},
        {"a & ; b", {"[a] & ;", "[b] end"}},  // the mark holds for its own command only
        {"a '&' b", {"[a][b] & end"}},      // also inside quotes
        {"a #&", V{}},
    };
    for (auto &c : cases)
        EXPECT_EQ(scan(c.line), c.want) << c.line;
}

TEST(shell_scan, a_command_keeps_19_words_and_says_when_more_were_given) {
    EXPECT_EQ(scan("a b c d e f g h i j k l m n o p q r s"), V{"[a][b][c][d][e][f][g][h][i][j][k][l][m][n][o][p][q][r][s] end"});
    EXPECT_EQ(scan("a b c d e f g h i j k l m n o p q r s t; x"),
              (V{"[a][b][c][d][e][f][g][h][i][j][k][l][m][n][o][p][q][r][s] too-many ;", "[x] end"}));
}

TEST(shell_scan, the_search_tries_the_word_then_each_directory_of_the_list) {
    char buf[LSH_PATH_SIZE];
    struct {
        const char *name;
        int i;
        int want;
        const char *path;
    } cases[] = {
        {"ls", 0, 1, "ls"},
        {"ls", 1, 1, "/usr/sbin/ls"},
        {"ls", 2, 1, "/usr/sbin/sh/ls"},
        {"ls", 3, 1, "//ls"},
        {"ls", 4, -1, ""},
        {"/bin/x", 1, 1, "/usr/sbin/bin/x"},
        {"mgr/mgrd", 2, 1, "/usr/sbin/sh/mgr/mgrd"},
        {"a123456789b123456789c123456789d123456789e123456789f12", 1, 1,
         "/usr/sbin/a123456789b123456789c123456789d123456789e123456789f12"},
        {"a123456789b123456789c123456789d123456789e123456789f123", 1, 0, ""},  // 64: no room
        {"a123456789b123456789c123456789d123456789e123456789f123", 3, 1,
         "//a123456789b123456789c123456789d123456789e123456789f123"},
    };
    for (auto &c : cases) {
        buf[0] = 0;
        EXPECT_EQ(lsh_search_path(c.name, c.i, buf), c.want) << c.name << " " << c.i;
        if (c.want == 1) {
            EXPECT_STREQ(buf, c.path);
        }
    }
}

}  // namespace
}  // namespace korvex
