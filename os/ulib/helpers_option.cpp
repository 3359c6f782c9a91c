// The option scanner: "-a 12 -b 7" piece by piece, in place.
//
// The walk is bounded by the remaining count taken from the text's length when it starts, never
// by what the characters say, so a dash or a letter at the very end cannot carry it past the
// text's zero.

#include <cstring>

#include "ulib/helpers.h"

namespace korvex {

namespace {

// Moves past the current character, optionally writing a zero over it.
void option_step(option_state *st, bool clear)
{
    if (clear)
        *st->pos = '\0';
    st->pos++;
    st->remaining--;
    st->offset++;
}

bool option_is_letter(char c, const char *letters)
{
    return c != '\0' && strchr(letters, c) != nullptr;
}

} // namespace

option_state *scan_option(option_state *st, char *text, const char *letters)
{
    if (st == nullptr || letters == nullptr)
        return nullptr;
    if (text != nullptr) {
        st->remaining = int32_t(strlen(text));
        st->pos = text;
    }
    st->letter = 0;
    st->value = nullptr;
    st->offset = 0;
    while (st->remaining > 0) {
        char c = *st->pos;
        if (st->letter == 0 && c == '-') {
            option_step(st, true);
            if (st->remaining == 0 || !option_is_letter(*st->pos, letters))
                return nullptr;
            st->letter = uint8_t(*st->pos);
            option_step(st, true);
            if (st->remaining == 0)
                return st;
            option_step(st, false);   // the separator after the letter
            continue;
        }
        if (st->letter != 0 && c != ' ') {
            st->value = st->pos;
            while (st->remaining > 0 && *st->pos != ' ' && *st->pos != '\n')
                option_step(st, false);
            if (st->remaining > 0)
                option_step(st, true);
            return st;
        }
        option_step(st, false);
    }
    return st->letter != 0 ? st : nullptr;   // a letter whose text ended before any value
}

} // namespace korvex
