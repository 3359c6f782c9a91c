// fmt_value.cpp - the value formatters (fmt_value.h).
//
// One range search serves the five auto-ranging formatters: from the first row upwards, the
// first row whose upper bound lies above the magnitude is used, unless the previous row is the
// next one up and the magnitude has not fallen below this row's lower bound (the value stays
// in the previous row). Reaching the table's last row, or a non-zero last row, without a fit
// is over range: the row's upper bound over its divisor is printed with its overflow format
// and the previous row is returned, so over range never changes the remembered row.
//
// Every text goes through the firmware's snprintf with the buffer's bound.
#include <cmath>
#include "gui/fmt_value.h"
#include "ulib/format.h"

namespace korvex {

namespace {

// Where the search ends: the row used and whether the value was over range there.
struct fmt_pick {
    int32_t row;   // the row printed from
    bool over;
};

float magnitude(float value) { return (float)std::fabs((double)value); }

int32_t at_least_0(int32_t row) { return row < 0 ? 0 : row; }

// The range search over rows [first, count); first, previous and last are clamped by the
// caller. A previous row outside the table never takes part in the hysteresis.
fmt_pick search(const fmt_range *rows, int32_t count, float mag, int32_t first,
                int32_t previous, int32_t last) {
    for (int32_t i = first;; i++) {
        if (mag < rows[i].upper) {
            bool stays = previous == i + 1 && previous < count && !(mag < rows[i].lower);
            return {stays ? previous : i, false};
        }
        if (i == count - 1 || (last != 0 && i == last))
            return {i, true};
    }
}

// Prints the value (or the over-range bound) of the picked row into text.
void print_pick(char *text, const fmt_range &r, const fmt_pick &p, float shown) {
    if (p.over)
        snprintf(text, FMT_TEXT_SIZE, r.overflow_format, (double)(r.upper / r.divisor));
    else
        snprintf(text, FMT_TEXT_SIZE, r.value_format, (double)(shown / r.divisor));
}

void put_texts(char *text, const char *t, char *unit, const char *u) {
    snprintf(text, FMT_TEXT_SIZE, "%s", t);
    snprintf(unit, FMT_TEXT_SIZE, "%s", u);
}

// The common part of the auto-ranging formatters: clamps, searches, prints the value and the
// unit ("%c" prefix then `symbol`) and returns the row the caller keeps.
int32_t ranged(const fmt_range *rows, int32_t count, char *text, char *unit, const char *symbol,
               float value, float shown, int32_t first, int32_t previous, int32_t last) {
    previous = at_least_0(previous);
    first = at_least_0(first);
    last = at_least_0(last);
    if (first >= count)
        first = 0;
    fmt_pick p = search(rows, count, magnitude(value), first, previous, last);
    print_pick(text, rows[p.row], p, shown);
    snprintf(unit, FMT_TEXT_SIZE, "%c%s", rows[p.row].prefix, symbol);
    return p.over ? previous : p.row;
}

}  // namespace

int32_t fmt_volts(char *text, char *unit, float value, int32_t first, int32_t previous,
                  int32_t last, int16_t code) {
    if (first == FMT_NO_VALUE) {
        put_texts(text, " ---.-", unit, " V ");
        return 0;
    }
    if (first == FMT_UNAVAILABLE) {
        put_texts(text, " @@X@@", unit, " V ");
        return 0;
    }
    if (first == FMT_BELOW_5V) {
        if (magnitude(value) < 5.0f) {
            put_texts(text, " < 5.0", unit, " V ");
            return 0;
        }
        first = 5;
    }
    if (last > 0 && last < first)
        first = last;
    const char *symbol = code == FMT_CODE_DC ? "V0" : code == FMT_CODE_AC ? "V1" : "V";
    return ranged(fmt_volt_ranges.rows, fmt_volt_ranges.count, text, unit, symbol, value, value,
                  first, previous, last);
}

int32_t fmt_amps(char *text, char *unit, float value, int32_t first, int32_t previous) {
    if (first == FMT_NO_VALUE) {
        put_texts(text, " ---.-", unit, " A");
        return 0;
    }
    if (first == FMT_UNAVAILABLE) {
        put_texts(text, " @@X@@", unit, " A");
        return 0;
    }
    return ranged(fmt_amp_ranges.rows, fmt_amp_ranges.count, text, unit, "A", value,
                  magnitude(value), first, previous, 0);
}

int32_t fmt_ohms(char *text, char *unit, float value, int32_t first, int32_t previous,
                 int32_t last) {
    if (first == FMT_NO_VALUE) {
        put_texts(text, " ---.-", unit, " ~");
        return 0;
    }
    return ranged(fmt_ohm_ranges.rows, fmt_ohm_ranges.count, text, unit, "~", value, value,
                  first, previous, last);
}

int32_t fmt_watts(char *text, char *unit, float value, int32_t previous) {
    if (previous == FMT_NO_VALUE) {
        put_texts(text, " ---.-", unit, " W");
        return 0;
    }
    return ranged(fmt_watt_ranges.rows, fmt_watt_ranges.count, text, unit, "W", value, value, 0,
                  previous, 0);
}

int32_t fmt_ohms_ol(char *text, float value, int32_t previous) {
    float mag = magnitude(value);
    if (mag == 0.0f) {
        snprintf(text, FMT_TEXT_SIZE, "%s", "  0.0  ~");
        return 0;
    }
    previous = at_least_0(previous);
    const fmt_range *rows = fmt_ohm_ol_ranges.rows;
    fmt_pick p = search(rows, fmt_ohm_ol_ranges.count, mag, 0, previous, 0);
    if (p.over) {
        snprintf(text, FMT_TEXT_SIZE, "%s", "> OL ");
        return previous;
    }
    print_pick(text, rows[p.row], p, mag);
    return p.row;
}

int32_t fmt_ohms_capped(char *text, char *unit, float value, float cap) {
    if (magnitude(value) < cap)
        snprintf(text, FMT_TEXT_SIZE, "%6.3f", (double)value);
    else
        snprintf(text, FMT_TEXT_SIZE, ">%5.2f", (double)cap);
    snprintf(unit, FMT_TEXT_SIZE, "%s", "~");
    return 0;
}

void fmt_ratio(char *text, char *unit, float value, int32_t code) {
    if (code == FMT_NO_VALUE)
        snprintf(text, FMT_TEXT_SIZE, "%s", " --.--");
    else
        snprintf(text, FMT_TEXT_SIZE, "  %04.2f ", (double)value);
    snprintf(unit, FMT_TEXT_SIZE, "%s", " /");
}

float fmt_ohm_count_limit(int32_t row, int32_t counts) {
    if (row < 0 || row >= fmt_ohm_ranges.count)
        row = 0;
    const fmt_range &r = fmt_ohm_ranges.rows[row];
    float per_count = (float)counts / -3900.0f;
    return (r.upper / r.divisor) * per_count;
}

float fmt_ohm_limit3(int32_t row) { return fmt_ohm_count_limit(row, 3); }

}  // namespace korvex
