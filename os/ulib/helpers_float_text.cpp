// Single-precision numbers as text for the parameter tools.
//
// Both formatters walk the magnitude with a running scale, in float arithmetic: digit =
// magnitude / scale truncated, magnitude -= digit x scale, scale /= 10. A magnitude of 1 or more
// starts at 1e10, a smaller one at 0.1. Eleven digits are written (a budget of 1024 halved per
// digit); leading zeros are skipped, and a quotient of 128 or more (or NaN) ends the walk.
// The steps are numbered from 1, skipped ones included; the SI form groups by the step number.

#include <cmath>
#include <cstring>

#include "ulib/helpers.h"

namespace korvex {

namespace {

// "pppnnnuuummm   KKKMMMGGGPPP": the prefix of 10^p is at 12 + p.
constexpr char SI_PREFIXES[] = "pppnnnuuummm   KKKMMMGGGPPP";

// The walk, shared by both forms.
struct float_walk {
    float mag;
    float scale;
    bool big;   // magnitude of 1 or more: the walk starts at 1e10
    int step;
};

float_walk float_walk_start(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    int exp2 = int((bits >> 23) & 0xFF) - 127;
    bool big = exp2 >= 0;
    return float_walk{std::fabs(value), big ? 1e10f : 0.1f, big, 0};
}

// The next step's digit, or -1 when the walk ends. Does not move on: float_walk_take does.
int float_walk_digit(float_walk *w)
{
    w->step++;
    float q = w->mag / w->scale;
    if (!(q < 128.0f))
        return -1;
    return q > 0.0f ? int(q) : 0;   // a remainder a hair below zero reads as 0
}

void float_walk_take(float_walk *w, int digit)
{
    w->mag -= float(digit) * w->scale;
    w->scale /= 10.0f;
}

char float_sign(float value)
{
    return std::signbit(value) ? '-' : '+';
}

} // namespace

char *float_to_exp_text(char *buf, float value)
{
    char *p = buf;
    *p++ = float_sign(value);
    float_walk w = float_walk_start(value);
    bool written = !w.big;   // something beyond the sign: the "0" of a magnitude below 1
    if (!w.big)
        *p++ = '0';
    bool point = false;
    for (unsigned budget = 1024; budget != 0;) {
        int digit = float_walk_digit(&w);
        if (digit < 0)
            break;
        if (digit == 0 && !written && w.mag != 0.0f) {
            float_walk_take(&w, 0);
            continue;
        }
        if (w.scale < 1.0f && !point) {
            *p++ = '.';
            point = true;
        }
        *p++ = char('0' + digit);
        written = true;
        budget >>= 1;
        float_walk_take(&w, digit);
    }
    memcpy(p, w.big ? "e+00" : "e-00", 5);
    return buf;
}

char *float_to_si_text(char *buf, float value, char *prefix)
{
    char *p = buf;
    *p++ = float_sign(value);
    float_walk w = float_walk_start(value);
    if (w.mag == 0.0f) {   // either zero, whatever its sign
        memcpy(p, "0.0", 4);
        if (prefix != nullptr)
            *prefix = ' ';
        return buf;
    }
    int mark = 0;   // the first step divisible by 3 after the first digit; 0 until then
    for (unsigned budget = 1024; budget != 0;) {
        int digit = float_walk_digit(&w);
        if (digit < 0)
            break;
        if (digit == 0 && mark == 0) {
            float_walk_take(&w, 0);
            continue;
        }
        if (w.big && w.step == mark)
            *p++ = '.';
        *p++ = char('0' + digit);
        if (mark == 0)
            mark = (w.step / 3 + 1) * 3;
        else if (!w.big && w.step == mark)
            *p++ = '.';
        budget >>= 1;
        float_walk_take(&w, digit);
    }
    *p = '\0';
    int limited = mark < 12 ? mark : 12;
    int power = w.big ? 12 - limited : -limited;
    if (prefix != nullptr)
        *prefix = SI_PREFIXES[12 + power];
    return buf;
}

} // namespace korvex
