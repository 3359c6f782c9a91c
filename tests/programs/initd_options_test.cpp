// initd's command line as a table: option letters take the next plain word in the order t,
// i, o; a plain word with nothing pending is the script; a word after -s or -e is dropped.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include "programs/initd/initd.h"

namespace korvex {
namespace {

std::string scan(const std::string &line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    initd_options o;
    initd_scan((int)words.size(), argv.data(), &o);
    auto text = [](const char *s) { return s ? std::string(s) : std::string("-"); };
    return "wait " + std::to_string(o.wait_count) + " in " + text(o.input) + " out " + text(o.output) +
           " script " + text(o.script) + (o.silent ? " silent" : "");
}

TEST(initd_options, letters_take_the_next_plain_word_and_are_then_cleared) {
    struct {
        const char *line, *want;
    } cases[] = {
        {"initd -i /dev/ttys0 -o /dev/ttys0", "wait 0 in /dev/ttys0 out /dev/ttys0 script -"},
        {"initd -t 5000 -i a -o b", "wait 500 in a out b script -"},
        {"initd -t 5 -i a -o b", "wait 0 in a out b script -"},
        {"initd -t 5009 -i a -o b", "wait 500 in a out b script -"},
        {"initd -io /dev/con x", "wait 0 in /dev/con out - script x"},
        {"initd -ti 300 a", "wait 30 in - out - script a"},
        {"initd -i a -o b /s1 /s2", "wait 0 in a out b script /s2"},  // the last one counts
        {"initd -i a -o b -s", "wait 0 in a out b script - silent"},
        {"initd -i a -o b -s c", "wait 0 in a out b script -"},  // -s followed by a word: dropped
        {"initd -s -i a -o b", "wait 0 in a out b script -"},
        {"initd -i a -o b -e c", "wait 0 in a out b script -"},
        {"initd -x -i a -zq -o b", "wait 0 in a out b script -"},  // other letters are ignored
        {"initd -t -i 7", "wait 0 in - out - script -"},            // -t takes 7 first
        {"initd", "wait 0 in - out - script -"},
    };
    for (auto &c : cases)
        EXPECT_EQ(scan(c.line), c.want) << c.line;
}

}  // namespace
}  // namespace korvex
