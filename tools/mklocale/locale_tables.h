// locale_tables.h - the two kinds of table mklocale reads: the file table (which files the
// language folders hold and how each is made) and the text tables (one per language).
//
// A text table holds one text a key, a text being one line or a block of lines:
//
//     # a comment (a '#' in the first column)
//     msg.low_battery     Battery low: charge the battery.
//     sbar.titles
//         "  CONTINUITY  "
//         "  RESISTANCE  "
//
// A key stands in the first column; its text follows on the same line, or, when nothing
// follows, on the indented lines below it (a block, one line of text each). A text in double
// quotes is taken between them as it stands (blanks kept); otherwise the blanks around it go.
// Texts are UTF-8.
//
// Errors are thrown as locale_error with the place ("de.tab:12: ...").
#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

struct locale_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "FILE:LINE: what"
[[noreturn]] void locale_fail(const std::string &file, int line, const std::string &what);

// The whole file as text; throws "FILE: cannot read ..." when it cannot be read.
std::string locale_read_file(const std::string &path, const std::string &shown_as);

// One line of the file table, split into words (blanks separate them; double quotes keep
// blanks inside a word and are removed). An indented line continues the line above it.
struct table_line {
    std::vector<std::string> words;
    int line;
};
// The file table's lines that are not blank or comments.
std::vector<table_line> locale_read_file_table(const std::string &path,
                                               const std::string &shown_as);

struct text_entry {
    std::vector<std::string> lines;
    int line = 0;       // where its key stands
    bool used = false;  // a file of the tree was made from it
};

struct text_table {
    std::string name;   // as shown in messages: "de.tab"
    std::map<std::string, text_entry> texts;

    bool has(const std::string &key) const { return texts.count(key) != 0; }
    // The text of a key (marked used); throws when the table has none.
    text_entry &get(const std::string &key, const std::string &needed_at);
    // The one-line text of a key; a block of more than one line throws.
    std::string line(const std::string &key, const std::string &needed_at);
    // "de.tab:12" of a key's text.
    std::string where(const std::string &key) const;
};

text_table locale_read_text_table(const std::string &path, const std::string &shown_as);

// text with every "{n}" replaced by n.
std::string locale_fill(const std::string &text, const std::string &n);
