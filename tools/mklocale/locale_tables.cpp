// locale_tables.cpp - reading the file table and the text tables (locale_tables.h).
#include "locale_tables.h"
#include <cctype>
#include <fstream>
#include <sstream>

void locale_fail(const std::string &file, int line, const std::string &what) {
    // Callers need nothing after a call: the function always throws.
    throw locale_error(file + ":" + std::to_string(line) + ": " + what);
}

std::string locale_read_file(const std::string &path, const std::string &shown_as) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // An empty file also throws here, because inserting no characters from the buffer sets
    // failbit.
    if (!in || !(s << in.rdbuf()))
        throw locale_error(shown_as + ": cannot read " + path);
    return s.str();
}

namespace {

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        // The trailing CR is dropped so that files with CR LF endings read like LF ones.
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
    }
    return out;
}

std::string trimmed(const std::string &s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    // An all-blank string has no first non-blank and gives "".
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A text as written after its key or on a block line: quoted, or trimmed.
std::string text_value(const std::string &raw) {
    std::string t = trimmed(raw);
    // Quotes are stripped only when both ends have one; a lone quote stays part of the text.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        return t.substr(1, t.size() - 2);
    return t;
}

// The cast keeps isalnum defined for UTF-8 bytes above 0x7F, which are negative as plain char.
bool key_char(char c) { return isalnum((unsigned char)c) || c == '.' || c == '_' || c == '-'; }

std::vector<std::string> words_of(const std::string &l, const std::string &file, int n) {
    std::vector<std::string> words;
    std::string w;
    bool quoted = false, in_word = false;
    for (char c : l) {
        if (c == '"') {
            // A quote marks a word as begun, so "" yields an empty word, and x"y z" yields the one
            // word xy z.
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word)
                words.push_back(w);
            w.clear();
            in_word = false;
        } else {
            w += c;
            in_word = true;
        }
    }
    if (quoted)
        locale_fail(file, n, "a double quote is not closed");
    if (in_word)
        words.push_back(w);
    return words;
}

}  // namespace

std::vector<table_line> locale_read_file_table(const std::string &path,
                                               const std::string &shown_as) {
    std::vector<table_line> out;
    std::vector<std::string> lines = lines_of(locale_read_file(path, shown_as));
    for (size_t i = 0; i < lines.size(); i++) {
        std::string t = trimmed(lines[i]);
        if (t.empty() || t[0] == '#')
            continue;
        std::vector<std::string> words = words_of(t, shown_as, (int)i + 1);
        // The raw line, not the trimmed one, shows indentation; its words extend the previous
        // entry, which keeps the line number where it began.
        bool more = lines[i][0] == ' ' || lines[i][0] == '\t';
        if (more && out.empty())
            locale_fail(shown_as, (int)i + 1, "an indented line continues no line");
        if (more)
            out.back().words.insert(out.back().words.end(), words.begin(), words.end());
        else
            out.push_back({words, (int)i + 1});
    }
    return out;
}

text_table locale_read_text_table(const std::string &path, const std::string &shown_as) {
    text_table t;
    t.name = shown_as;
    std::vector<std::string> lines = lines_of(locale_read_file(path, shown_as));
    // A pointer into the map stays valid while later keys are inserted, since std::map never moves
    // its elements.
    text_entry *block = nullptr;
    std::string block_key;
    auto close_block = [&]() {
        if (block && block->lines.empty())
            locale_fail(shown_as, block->line, "no text for \"" + block_key + "\"");
        block = nullptr;
    };
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &l = lines[i];
        int n = (int)i + 1;
        if (trimmed(l).empty())
            continue;
        // Indented lines are checked before comments, so an indented '#' line is block text; blank
        // lines are skipped earlier and do not end a block.
        if (l[0] == ' ' || l[0] == '\t') {
            if (!block)
                locale_fail(shown_as, n, "an indented line belongs to no key");
            block->lines.push_back(text_value(l));
            continue;
        }
        // Any unindented line, comment or key, ends the open block, so a key with neither text nor
        // indented lines fails at its own line.
        close_block();
        if (l[0] == '#')
            continue;
        size_t end = 0;
        while (end < l.size() && key_char(l[end]))
            end++;
        // The key must run to a blank or the line's end: "msg:x" fails.
        if (end == 0 || (end < l.size() && l[end] != ' ' && l[end] != '\t'))
            locale_fail(shown_as, n, "a key (letters, digits, '.', '_', '-') must begin the line");
        std::string key = l.substr(0, end);
        if (t.has(key))
            locale_fail(shown_as, n, "\"" + key + "\" has a text already at line " +
                                         std::to_string(t.texts[key].line));
        text_entry &e = t.texts[key];
        e.line = n;
        std::string rest = trimmed(l.substr(end));
        if (rest.empty()) {
            block = &e;
            block_key = key;
        } else {
            e.lines.push_back(text_value(rest));
        }
    }
    close_block();
    return t;
}

text_entry &text_table::get(const std::string &key, const std::string &needed_at) {
    auto e = texts.find(key);
    if (e == texts.end())
        throw locale_error(name + ": no text \"" + key + "\" (" + needed_at + " needs it)");
    // The used flag lets a later check find texts that no file took.
    e->second.used = true;
    return e->second;
}

std::string text_table::line(const std::string &key, const std::string &needed_at) {
    text_entry &e = get(key, needed_at);
    // A block of exactly one line is accepted like an inline text.
    if (e.lines.size() != 1)
        locale_fail(name, e.line, "\"" + key + "\" must be one line");
    return e.lines[0];
}

std::string text_table::where(const std::string &key) const {
    auto e = texts.find(key);
    return name + ":" + std::to_string(e == texts.end() ? 0 : e->second.line);
}

std::string locale_fill(const std::string &text, const std::string &n) {
    std::string out = text;
    // Every occurrence is replaced: "Error {n}" with "12" becomes "Error 12".
    for (size_t at; (at = out.find("{n}")) != std::string::npos;)
        out.replace(at, 3, n);
    return out;
}
