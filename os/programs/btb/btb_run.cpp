// btb_run.cpp - the command interpreter: "section.param" reads a field, "section.param=value"
// writes one; ';', CR or LF ends a command.
//
// Three states, section name, parameter name and value, each collecting characters with the
// spaces dropped. The echo comes as the command goes: the section name and its dot at the dot,
// the parameter name at its terminator or '=', the value at its terminator; what went wrong
// follows on standard error from btb_main. Commands from a descriptor are carried out as their
// terminators arrive, so btb can serve a console dialogue line by line.
#include "programs/btb/btb.h"
#include <cstring>
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr char TEXT_ENDED[] = "";  // a command text whose end has been given

int btb_next_char(int cmd, const char **text) {
    int c;
    if (*text) {
        if (*text == TEXT_ENDED)
            return -1;
        c = (uint8_t) * *text;
        if (c == 0 || c == '\n') {
            *text = TEXT_ENDED;
            return '\n';
        }
        (*text)++;
    } else {
        uint8_t b;
        if (read(cmd, &b, 1) != 1)
            return -1;
        c = b;
    }
    return c == 0 || c >= 0x80 ? -1 : c;
}

enum class btb_state { section, param, value };

// A name or value being collected.
struct btb_word {
    char text[BTB_NAME_MAX + 1];
    int len;
};

// Adds c; false at the 32nd character.
static bool word_add(btb_word *w, int c) {
    if (w->len == BTB_NAME_MAX)
        return false;
    w->text[w->len++] = (char)c;
    w->text[w->len] = 0;
    return true;
}

static void word_clear(btb_word *w) {
    w->len = 0;
    w->text[0] = 0;
}

static bool is_terminator(int c) { return c == ';' || c == '\r' || c == '\n'; }

// The interpreter's state between characters.
struct btb_session {
    int filter;
    int *data;
    btb_state state;
    btb_word word;
    int32_t section;  // filter position of the current section's lines
    int32_t base;
    btb_param param;
};

// At the dot after a section name.
static int session_section(btb_session *s) {
    printf("%s.", s->word.text);
    int r = btb_find_section(s->filter, s->word.text, s->data, &s->base);
    if (r == BTB_FILTER_BAD)
        return BTB_ERROR;
    if (r < 0)
        return BTB_NO_SECTION;
    s->section = r;
    s->state = btb_state::param;
    return BTB_DONE;
}

// At the terminator or '=' after a parameter name: the field found and its data positioned,
// then read, or the value awaited.
static int session_param(btb_session *s, int c) {
    printf("%s", s->word.text);
    int r = btb_find_param(s->filter, s->section, s->word.text, &s->param);
    if (r == BTB_FILTER_BAD)
        return BTB_ERROR;
    if (r < 0)
        return BTB_NO_PARAM;
    int64_t at = (int64_t)s->base + s->param.offset;
    if (*s->data < 0 || at < 0 || at > INT32_MAX || lseek(*s->data, (int)at, 0) != at)
        return BTB_ERROR;
    if (c == '=') {
        printf("=");
        s->state = btb_state::value;
        return BTB_DONE;
    }
    s->state = btb_state::section;
    return btb_field_read(*s->data, &s->param);
}

// At the terminator after a value.
static int session_value(btb_session *s) {
    printf("%s\r\n", s->word.text);
    s->state = btb_state::section;
    return btb_field_write(*s->data, &s->param, s->word.text);
}

// One command character (spaces already dropped).
static int session_step(btb_session *s, int c) {
    bool ends = false;
    if (s->state == btb_state::section) {
        if (c == '\r' || c == '\n')
            return BTB_DONE;
        ends = c == '.';
    } else if (s->state == btb_state::param) {
        ends = c == '=' || is_terminator(c);
    } else {
        ends = is_terminator(c);
    }
    if (!ends)
        return word_add(&s->word, c) ? BTB_DONE : BTB_ERROR;
    int r = s->state == btb_state::section ? session_section(s)
            : s->state == btb_state::param ? session_param(s, c)
                                           : session_value(s);
    word_clear(&s->word);
    return r;
}

int btb_run(int cmd, int filter, int *data, const char *text) {
    btb_session s{};
    s.filter = filter;
    s.data = data;
    s.state = btb_state::section;
    lseek(cmd, 0, 0);  // a console or pipe has no start: the result does not matter
    for (;;) {
        int c = btb_next_char(cmd, &text);
        if (c < 0 || c == BTB_CANCEL)
            return BTB_DONE;
        if (c == ' ')
            continue;
        int r = session_step(&s, c);
        if (r != BTB_DONE)
            return r;
    }
}

}  // namespace korvex
