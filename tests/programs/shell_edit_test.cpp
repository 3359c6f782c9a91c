// The shell's line editor as a table: the bytes typed (or read from a script), the result, the
// line and what the terminal was shown.
#include <gtest/gtest.h>
#include <string>
#include "programs/lsh/lsh.h"

namespace korvex {
namespace {

struct edit_run {
    int result;
    std::string line;
    std::string echo;
};

// Feeds the bytes one at a time until the editor gives something else than LSH_EDIT_MORE.
edit_run feed(const std::string &bytes, bool script) {
    char buf[LSH_LINE_SIZE];
    lsh_edit e{buf, LSH_LINE_SIZE, 0, script};
    edit_run r{LSH_EDIT_MORE, "", ""};
    for (char c : bytes) {
        char echo[LSH_ECHO_MAX] = "?";
        r.result = lsh_edit_char(&e, (unsigned char)c, echo);
        r.echo += echo;
        if (r.result != LSH_EDIT_MORE)
            break;
    }
    if (r.result >= 0)
        r.line = buf;
    return r;
}

std::string chars(int n) {
    std::string s;
    for (int i = 0; i < n; i++)
        s += (char)('a' + i % 26);
    return s;
}

TEST(shell_edit, typed_lines_are_echoed_and_edited_as_they_come) {
    struct {
        std::string typed;
        int result;
        std::string line, echo;
    } cases[] = {
        {"ls\r", 2, "ls", "ls\r\n"},
        {"\nls\r", 2, "ls", "ls\r\n"},            // the LF of a CR LF ends up here: dropped
        {"a\bb\r", 1, "b", "a\b \bb\r\n"},
        {"a\x7f\r", 0, "", "a\b \b\r\n"},
        {"\b\x7fx\r", 1, "x", "x\r\n"},           // nothing to rub out: nothing echoed
        {"l\x80\x01\xffs\x1b\r", 2, "ls", "ls\r\n"},  // other bytes: not stored, not echoed
        {std::string("ab\0c", 4), 2, "ab", "ab"},  // NUL ends the line silently
        {"ab\x18", LSH_EDIT_QUIT, "", "ab\r\n"},  // ctrl-x
        {"\r", 0, "", "\r\n"},
        {chars(48) + "\r", 48, chars(48), chars(48) + "\r\n"},  // 48 is a length like any other
        {chars(63) + "\r", 63, chars(63), chars(63) + "\r\n"},
        {chars(64) + "\r", LSH_LINE_TOO_LONG, "", chars(64)},  // the 64th is echoed, then dropped
        {"ab", LSH_EDIT_MORE, "", "ab"},
    };
    for (auto &c : cases) {
        edit_run r = feed(c.typed, false);
        EXPECT_EQ(r.result, c.result) << c.typed;
        EXPECT_EQ(r.line, c.line) << c.typed;
        EXPECT_EQ(r.echo, c.echo) << c.typed;
    }
}

TEST(shell_edit, script_lines_end_at_lf_cr_or_nul_and_nothing_is_echoed) {
    struct {
        std::string read;
        int result;
        std::string line;
    } cases[] = {
        {"ls\n", 2, "ls"},
        {"ls\r", 2, "ls"},
        {std::string("ls\0", 3), 2, "ls"},
        {"\n", 0, ""},
        {"a\bb\n", 2, "ab"},  // no editing: BS and DEL are dropped
        {"a\x7f\tb\n", 2, "ab"},
        {"a\x18", LSH_EDIT_QUIT, ""},
        {chars(48) + "\n", 48, chars(48)},
        {chars(64) + "\n", LSH_LINE_TOO_LONG, ""},
    };
    for (auto &c : cases) {
        edit_run r = feed(c.read, true);
        EXPECT_EQ(r.result, c.result) << c.read;
        EXPECT_EQ(r.line, c.line) << c.read;
        EXPECT_EQ(r.echo, "") << c.read;
    }
}

}  // namespace
}  // namespace korvex
