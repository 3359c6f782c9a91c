// lsh_scan.cpp - the shell's scanner: a line cut in place into commands and their words.
//
// The line is walked once, left to right. A word runs from where the last cut left off to the
// next cut; cutting writes a NUL over the character that ends it (a space, a quote, '<', '>',
// '$', '&' or the separator), so the words are strings inside the line. What a word becomes
// when it ends depends on the state the scanner is in:
//
//   words, quoted   a word of the command       input, output   the '<' or '>' path
//   argref          the shell's argument N + 1  comment         the end of the line
//
// ';', '|' and LF end a command in every state (inside quotes too); '&' marks the command for
// the background, also inside quotes. A '#' is a comment at the start of the line and at the
// start of a word that follows a space or a closing quote; elsewhere it is an ordinary
// character.
//
//   "echo 'a b' c"    -> echo | a b | c
//   "cat <in >out"    -> cat, input "in", output "out"
//   "ls #x"           -> the line ends, nothing runs
//   "ls;;pwd"         -> ls; then the empty command ends the line: pwd does not run
#include <cstring>
#include "programs/lsh/lsh.h"

namespace korvex {

constexpr int ARGREF_LIMIT = LSH_WORD_MAX;  // N + 1 above this gives no word

static void command_clear(lsh_command *cmd) {
    memset(cmd, 0, sizeof *cmd);
}

static void command_add(lsh_command *cmd, char *word) {
    if (cmd->count >= LSH_WORD_MAX) {
        cmd->too_many = true;
        return;
    }
    cmd->words[cmd->count++] = word;
}

// $N: the shell's argument N + 1, where N is the word's leading decimal digits (none: 0).
static void command_add_argref(const lsh_scan *s, lsh_command *cmd, const char *text) {
    int n = 0;
    for (const char *p = text; *p >= '0' && *p <= '9' && n <= ARGREF_LIMIT; p++)
        n = n * 10 + (*p - '0');
    int index = n + 1;
    if (index < s->argc && index <= ARGREF_LIMIT && s->argv[index])
        command_add(cmd, s->argv[index]);
}

// The current word (already cut, so a string) ends in the current state; an empty word gives
// nothing and leaves the state as it is. A comment's word is never taken (the caller ends the
// line instead).
static void word_finish(lsh_scan *s, lsh_command *cmd) {
    char *w = s->word;
    if (!*w)
        return;
    switch (s->state) {
    case lsh_parse_state::words:
    case lsh_parse_state::quoted:
        command_add(cmd, w);
        break;
    case lsh_parse_state::input:
        cmd->input = w;
        s->state = lsh_parse_state::words;
        break;
    case lsh_parse_state::output:
        cmd->output = w;
        s->state = lsh_parse_state::words;
        break;
    case lsh_parse_state::argref:
        command_add_argref(s, cmd, w);
        s->state = lsh_parse_state::words;
        break;
    case lsh_parse_state::comment:
        break;
    }
}

// The next word starts behind position p; when the state is then words (after a space, a
// closing quote or a complete path), a '#' there opens a comment.
static void word_start(lsh_scan *s, char *p) {
    s->word = p + 1;
    if (s->state == lsh_parse_state::words && p[1] == '#')
        s->state = lsh_parse_state::comment;
}

void lsh_scan_start(lsh_scan *s, char *line, int argc, char **argv) {
    s->pos = line;
    s->word = line;
    s->state = line[0] == '#' ? lsh_parse_state::comment : lsh_parse_state::words;
    s->quote = ' ';
    s->ended = false;
    s->argc = argc;
    s->argv = argv;
}

static bool is_separator(char c) { return c == ';' || c == '|' || c == '\n' || c == 0; }

// A space outside quotes, or a single quote anywhere, in state words or quoted: the word
// before it is complete (the text before an opening quote, or the quoted text) and a quote
// opens or closes.
static void scan_quote_or_space(lsh_scan *s, lsh_command *cmd, char *p) {
    bool quote = *p == '\'';
    *p = 0;
    if (*s->word)
        command_add(cmd, s->word);
    if (quote) {
        bool opening = s->state != lsh_parse_state::quoted;
        s->quote = opening ? '\'' : ' ';
        s->state = opening ? lsh_parse_state::quoted : lsh_parse_state::words;
    }
    word_start(s, p);
}

// The command ends at separator p: its last word by the state (an unclosed quote's word is
// dropped). true when the command is to be run; false when the line ends here instead (a
// comment, an empty command, only a redirection).
static bool scan_command_end(lsh_scan *s, lsh_command *cmd, char *p) {
    cmd->separator = *p;
    *p = 0;
    bool run = true;
    if (s->state == lsh_parse_state::comment && *s->word)
        run = false;
    else if (s->state != lsh_parse_state::quoted)
        word_finish(s, cmd);
    if (cmd->count == 0)
        run = false;
    s->pos = p + 1;
    s->word = p + 1;
    s->state = lsh_parse_state::words;
    s->quote = ' ';
    s->ended = !run || cmd->separator == 0;
    return run;
}

bool lsh_scan_next(lsh_scan *s, lsh_command *cmd) {
    command_clear(cmd);
    if (s->ended)
        return false;
    for (char *p = s->pos;; p++) {
        char c = *p;
        lsh_parse_state st = s->state;
        bool plain = st == lsh_parse_state::words || st == lsh_parse_state::quoted;
        if (plain && (c == s->quote || c == '\'')) {
            scan_quote_or_space(s, cmd, p);
        } else if (c == ' ' && (st == lsh_parse_state::input || st == lsh_parse_state::output ||
                                st == lsh_parse_state::argref)) {
            *p = 0;
            word_finish(s, cmd);
            word_start(s, p);
        } else if ((c == '<' || c == '>' || c == '$') && st != lsh_parse_state::comment &&
                   st != lsh_parse_state::quoted) {
            *p = 0;
            word_finish(s, cmd);
            s->state = c == '<' ? lsh_parse_state::input
                     : c == '>' ? lsh_parse_state::output : lsh_parse_state::argref;
            s->word = p + 1;
        } else if (is_separator(c)) {
            if (scan_command_end(s, cmd, p))
                return true;
            command_clear(cmd);
            return false;
        } else if (c == '&' && st != lsh_parse_state::comment) {
            cmd->background = true;
            *p = 0;
        }
    }
}

}  // namespace korvex
